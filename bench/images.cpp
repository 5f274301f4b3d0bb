// Benchmark inputs.
#include "bench/images.h"

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>

namespace bench {
namespace {

// A xorshift generator: the three shifts stir the 64-bit state in place and next() hands out 32
// bits taken from above the lowest 11. A zero state would stay zero for ever, but the callers XOR
// a 32-bit seed into a constant with bits set in its upper half, so no seed can produce it.
struct Rng {
  uint64_t s;
  unsigned next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return unsigned(s >> 11);
  }
};

// Limits before the cast, because converting an out-of-range double to unsigned char is undefined.
// The fraction is dropped, so 254.9 gives 254.
unsigned char clamp8(double v) { return static_cast<unsigned char>(std::min(255.0, std::max(0.0, v))); }

}  // namespace

Image photo_like(unsigned w, unsigned h, unsigned seed) {
  Image img{"photo " + std::to_string(w) + "x" + std::to_string(h), w, h, {}};
  img.rgba.resize(size_t(w) * h * 4);
  Rng rng{0x9E3779B97F4A7C15ull ^ seed};
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      double u = double(x) / w, v = double(y) / h;
      // Stays within 0 to 1, since the sine-cosine product lies between -1 and 1.
      double base = 0.5 + 0.5 * std::sin(6.0 * u + 3.0 * v) * std::cos(4.0 * v - 2.0 * u);
      unsigned char* p = &img.rgba[(size_t(y) * w + x) * 4];
      // One draw from -3 to 3 shared by the three colours, so it shifts brightness more than hue.
      // The cast to int keeps the subtraction signed.
      int noise = int(rng.next() % 7) - 3;
      p[0] = clamp8(255 * base * (0.6 + 0.4 * u) + noise);
      p[1] = clamp8(200 * (1 - base) * v + 40 + noise);
      p[2] = clamp8(255 * (0.3 + 0.7 * (1 - u) * base) + noise);
      p[3] = 255;
    }
  }
  return img;
}

Image ui_like(unsigned w, unsigned h, unsigned seed) {
  Image img{"ui " + std::to_string(w) + "x" + std::to_string(h), w, h, {}};
  img.rgba.assign(size_t(w) * h * 4, 0);
  Rng rng{0xD1B54A32D192ED03ull ^ seed};
  // Paints the half-open rectangle [x0, x1) by [y0, y1), cut off at the right and bottom edges. It
  // overwrites all four channels and does no blending, so later calls win.
  auto fill = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1, unsigned char r, unsigned char g,
                  unsigned char b, unsigned char a) {
    for (unsigned y = y0; y < std::min(y1, h); ++y)
      for (unsigned x = x0; x < std::min(x1, w); ++x) {
        unsigned char* p = &img.rgba[(size_t(y) * w + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
      }
  };
  fill(0, 0, w, h, 242, 242, 247, 255);
  fill(0, 0, w, std::max(1u, h / 10), 30, 90, 200, 255);
  for (unsigned i = 0; i < 12; ++i) {
    // Both sizes must be nonzero here, as they are divisors. The order of draws fixes the picture
    // for a given seed and size.
    unsigned x0 = rng.next() % w, y0 = rng.next() % h;
    // With w = 300 a panel is 8 to 108 pixels wide; the + 1 keeps the divisor above zero for tiny
    // images.
    unsigned x1 = x0 + 8 + rng.next() % (w / 3 + 1), y1 = y0 + 8 + rng.next() % (h / 4 + 1);
    unsigned char shade = static_cast<unsigned char>(rng.next());
    // Drawn before the panel, which then covers all but a 3-pixel strip at the right and bottom,
    // stored with alpha 60.
    fill(x0 + 3, y0 + 3, x1 + 3, y1 + 3, 0, 0, 0, 60);  // shadow
    fill(x0, y0, x1, y1, shade, static_cast<unsigned char>(255 - shade), 180, 255);
    fill(x0, y0, x1, y0 + 1, 20, 20, 20, 255);  // border
    // Text-like strokes: short dark runs on regular baselines.
    for (unsigned ty = y0 + 6; ty + 2 < y1; ty += 9)
      for (unsigned tx = x0 + 4; tx + 2 < x1; tx += 3 + rng.next() % 5)
        if (rng.next() % 3) fill(tx, ty, tx + 2, ty + 6, 40, 40, 40, 255);
  }
  return img;
}

Image icon_like(unsigned w, unsigned h, unsigned seed) {
  Image img{"icon " + std::to_string(w) + "x" + std::to_string(h), w, h, {}};
  img.rgba.assign(size_t(w) * h * 4, 0);
  Rng rng{0xA0761D6478BD642Full ^ seed};
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  const double radius = std::min(w, h) * 0.46, corner = radius * 0.35;
  const unsigned hue = rng.next() % 3;
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      // Distance outside a rounded square; the last pixel of edge fades out.
      const double dx = std::max(0.0, std::fabs(x - cx) - (radius - corner));
      const double dy = std::max(0.0, std::fabs(y - cy) - (radius - corner));
      // Negative inside the shape, zero on its outline, positive beyond it, in pixels.
      const double outside = std::sqrt(dx * dx + dy * dy) - corner;
      // Full half a pixel inside the outline, 0.5 on it, and zero half a pixel outside.
      const double coverage = std::min(1.0, std::max(0.0, 0.5 - outside));
      // Skipped pixels keep the transparent black from assign().
      if (coverage <= 0) continue;
      const double shade = 0.55 + 0.45 * (1.0 - double(y) / h);
      // A cross through the centre whose arms run out to the shape's edge.
      const bool glyph = std::fabs(x - cx) < radius * 0.18 || std::fabs(y - cy) < radius * 0.18;
      unsigned char* p = &img.rgba[(size_t(y) * w + x) * 4];
      const double c[3] = {hue == 0 ? 230.0 : 60.0, hue == 1 ? 200.0 : 90.0, hue == 2 ? 240.0 : 120.0};
      for (int k = 0; k < 3; ++k) p[k] = glyph ? 250 : clamp8(c[k] * shade);
      // Only alpha carries the coverage; the colours are not multiplied by it.
      p[3] = clamp8(255 * coverage);
    }
  }
  return img;
}

Image palette_like(unsigned w, unsigned h, unsigned seed) {
  Image img{"palette " + std::to_string(w) + "x" + std::to_string(h), w, h, {}};
  img.rgba.resize(size_t(w) * h * 4);
  Rng rng{0xE7037ED1A0B428DBull ^ seed};
  unsigned char tile[4][3];
  for (auto& t : tile)
    for (auto& c : t) c = static_cast<unsigned char>(rng.next());
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      unsigned char* p = &img.rgba[(size_t(y) * w + x) * 4];
      // 48 bands of a vertical gradient, ordered-dither edges between them,
      // and 4 tile colours in a checker over the lower third: under 200 colours.
      const unsigned band = (y * 48 + ((x ^ y) & 3) * h / 16) / h;
      // The dither offset can push the last rows past the final band: with h = 480 and y = 479,
      // (22992 + 90) / 480 gives 48, which becomes 47. In row 9 the same offset mixes bands 0 and
      // 1.
      const unsigned b = band > 47 ? 47 : band;
      p[0] = static_cast<unsigned char>(20 + b * 3);
      p[1] = static_cast<unsigned char>(40 + b * 2);
      p[2] = static_cast<unsigned char>(120 + b * 2);
      // Odd cells of a 24-pixel checker take a tile colour and even ones keep the gradient. The
      // colour index moves on every 48 pixels.
      if (y > 2 * h / 3 && ((x / 24 + y / 24) & 1)) {
        const unsigned char* t = tile[(x / 48 + y / 48) & 3];
        p[0] = t[0], p[1] = t[1], p[2] = t[2];
      }
      p[3] = 255;
    }
  }
  return img;
}

std::vector<std::pair<std::string, std::vector<unsigned char>>> pngsuite_files(const std::string& dir) {
  return png_files(dir, true);
}

std::vector<std::pair<std::string, std::vector<unsigned char>>> png_files(const std::string& dir,
                                                                          bool valid_only) {
  std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
  DIR* d = opendir(dir.c_str());
  // A directory that can't be opened gives the same empty list as one without PNG files.
  if (!d) return files;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // The length test asks for at least one character before ".png" and keeps size() - 4 from
    // wrapping. The match is case-sensitive.
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".png") != 0 || (valid_only && name[0] == 'x')) continue;
    FILE* f = std::fopen((dir + "/" + name).c_str(), "rb");
    if (!f) continue;
    std::vector<unsigned char> data;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    files.emplace_back(name, std::move(data));
  }
  closedir(d);
  // readdir promises no order, so sorting keeps runs comparable. Names within a directory are
  // unique, so they alone decide it.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace bench
