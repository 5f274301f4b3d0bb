// Test images made on the spot, in integers only, so every compiler, standard
// library and processor makes the same bytes: smooth gradients (where a
// display's lost low bits show as bands) and photo-like scenes (a sky
// gradient, clouds and ground of layered noise at five scales, a soft-edged
// sun and a hard horizon), RGB 8, row after row.
#ifndef DAXO_TESTS_SUPPORT_SYNTHETIC_IMAGES_H
#define DAXO_TESTS_SUPPORT_SYNTHETIC_IMAGES_H

#include <stdint.h>

#include <string>
#include <vector>

namespace synthetic {

struct Image {
  std::string name;
  unsigned width = 0, height = 0;
  std::vector<unsigned char> rgb;  // 3 bytes a pixel
};

inline unsigned char clamp8(int64_t v) { return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v); }

// a / b rounded half up, for a >= 0, b > 0.
inline int64_t round_div(int64_t a, int64_t b) { return (2 * a + b) / (2 * b); }

// A grey ramp from black to white, left to right.
inline Image grey_ramp(unsigned w, unsigned h) {
  Image im{"grey-ramp", w, h, {}};
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) im.rgb.push_back(clamp8(round_div(int64_t(255) * x, w - 1)));
  return im;
}

// A dusk sky: warm at the bottom left, deep blue at the top right.
inline Image dusk(unsigned w, unsigned h) {
  Image im{"dusk", w, h, {}};
  const int64_t d = int64_t(w - 1) * (h - 1);
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      const int64_t u = x, v = y, nu = int64_t(w - 1) - x, nv = int64_t(h - 1) - y;
      im.rgb.push_back(clamp8(40 + round_div(180 * nu * v, d)));
      im.rgb.push_back(clamp8(30 + round_div(90 * v, h - 1) + round_div(40 * nu, w - 1)));
      im.rgb.push_back(clamp8(90 + round_div(120 * u * nv, d) + round_div(30 * v, h - 1)));
    }
  }
  return im;
}

// A mixing hash of a lattice point, 0-255.
inline unsigned lattice(int64_t x, int64_t y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h & 255;
}

// Smooth noise: lattice values every `cell` pixels, blended with a smoothstep
// weight in 1/4096. Result -128 to 127.
inline int64_t value_noise(unsigned x, unsigned y, unsigned cell, uint32_t seed) {
  const int64_t ix = x / cell, iy = y / cell;
  const int64_t tx = int64_t(x % cell) * 4096 / cell, ty = int64_t(y % cell) * 4096 / cell;
  const int64_t sx = tx * tx * (3 * 4096 - 2 * tx) / (4096 * 4096), sy = ty * ty * (3 * 4096 - 2 * ty) / (4096 * 4096);
  const int64_t a = lattice(ix, iy, seed) * (4096 - sx) + lattice(ix + 1, iy, seed) * sx;
  const int64_t b = lattice(ix, iy + 1, seed) * (4096 - sx) + lattice(ix + 1, iy + 1, seed) * sx;
  return (a * (4096 - sy) + b * sy) / (4096 * 4096) - 128;
}

// Five scales from `cell` down, each half the size and half the weight of the
// one before, as in natural images. Result about -128 to 127.
inline int64_t layered_noise(unsigned x, unsigned y, unsigned cell, uint32_t seed) {
  int64_t sum = 0;
  for (int octave = 0; octave < 5 && cell > 1; ++octave, cell /= 2) sum += value_noise(x, y, cell, seed + octave) / (int64_t(1) << octave);
  return sum / 2;
}

inline Image photo(unsigned w, unsigned h, uint32_t seed) {
  Image im{"photo-" + std::to_string(seed), w, h, {}};
  const int64_t sun_x = 40 + lattice(1, 2, seed) % (w - 80), sun_y = h / 5 + lattice(3, 4, seed) % (h / 5);
  const int64_t r_in = int64_t(h) * h / 100, r_out = int64_t(h) * h / 64;  // squared radii
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      const int64_t horizon = int64_t(h) * 3 / 5 + layered_noise(x, 0, 64, seed + 20) / 3;
      int64_t r, g, b;
      if (int64_t(y) < horizon) {
        // Sky: pale at the horizon, deeper blue above, soft clouds.
        const int64_t up = int64_t(h) - y, cloud = layered_noise(x, y, 48, seed);
        const int64_t c = cloud > 0 ? cloud : 0;
        r = 70 + 80 * y / h + c;
        g = 110 + 60 * y / h + c;
        b = 200 - 20 * up / h + c / 2;
        const int64_t dx = x - sun_x, dy = y - sun_y, d2 = dx * dx + dy * dy;
        if (d2 < r_out) {
          const int64_t t = d2 <= r_in ? 256 : (r_out - d2) * 256 / (r_out - r_in);
          r += (250 - r) * t / 256;
          g += (225 - g) * t / 256;
          b += (160 - b) * t / 256;
        }
      } else {
        // Ground: green-brown, fine texture and broad patches.
        const int64_t patch = layered_noise(x, y, 32, seed + 10), grain = value_noise(x, y, 2, seed + 30) / 4;
        r = 80 + patch / 2 + grain;
        g = 95 + patch / 3 + grain;
        b = 45 + patch / 4 + grain / 2;
      }
      im.rgb.push_back(clamp8(r));
      im.rgb.push_back(clamp8(g));
      im.rgb.push_back(clamp8(b));
    }
  }
  return im;
}

// The gradients and photo-like scenes the colour tests measure.
inline std::vector<Image> gradients() { return {grey_ramp(512, 32), dusk(240, 96)}; }
inline std::vector<Image> photos() { return {photo(256, 192, 1), photo(256, 192, 2), photo(320, 200, 3)}; }

}  // namespace synthetic

#endif
