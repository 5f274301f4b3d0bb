// Writes the picture of the README's dithering section: dark, slow gradients
// (where RGB565 bands show most) reduced four ways and rendered as a panel
// that repeats the high bits shows them, enlarged 3 x so the patterns can be
// seen. Top left the service's diffusion, top right the nearest level, bottom
// left the ordered dither, bottom right Floyd-Steinberg. Everything goes
// through the public calls: the library's PNG encoder (RGB, so the dithers
// see every pixel), daxo_convert with each dither mode, daxo_render_rgba.
// Usage: make_dither_picture OUT.png
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "codec/encoder.h"
#include "codec/errors.h"
#include "convert/daxo_options.h"
#include "convert/png2daxo.h"
#include "convert/settings.h"

namespace {

constexpr unsigned kW = 168, kH = 96, kScale = 3, kGap = 6;

// Two slow ramps, integers only: a grey one above (a tint shows at once on
// grey) and a dusk blue one with a warmer glow toward the bottom below.
std::vector<unsigned char> gradient() {
  std::vector<unsigned char> rgb;
  for (unsigned y = 0; y < kH; ++y) {
    for (unsigned x = 0; x < kW; ++x) {
      if (y < kH / 2) {
        const unsigned char v = static_cast<unsigned char>(16 + 72 * x / (kW - 1));
        rgb.insert(rgb.end(), {v, v, v});
        continue;
      }
      const unsigned yy = y - kH / 2, hh = kH / 2;
      rgb.push_back(static_cast<unsigned char>(18 + 46 * x / (kW - 1) + 30 * yy / (hh - 1)));
      rgb.push_back(static_cast<unsigned char>(22 + 40 * x / (kW - 1) + 10 * yy / (hh - 1)));
      rgb.push_back(static_cast<unsigned char>(40 + 60 * x / (kW - 1)));
    }
  }
  return rgb;
}

// The gradient through daxo_convert as raw RGB565 with one dither mode, and
// back through daxo_render_rgba as a repeating panel shows it. Null on
// failure.
unsigned char* displayed(const unsigned char* png, unsigned size, int32_t dither) {
  daxo_options options;
  daxo_options_init(&options);
  options.compressed = 0;
  options.dither = dither;
  options.expand = DAXO_EXPAND_REPLICATE;
  unsigned char* raw = nullptr;
  size_t length = 0;
  unsigned char* rgba = nullptr;
  uint32_t w = 0, h = 0;
  if (daxo_convert(png, size, &options, &raw, &length) == 0 &&
      daxo_render_rgba(raw, length, &options, nullptr, 0, &rgba, &w, &h) == 0 && (w != kW || h != kH))
    free_daxo(&rgba);
  free_daxo(&raw);
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_dither_picture OUT.png\n");
    return 2;
  }
  const std::vector<unsigned char> rgb = gradient();
  inital_parameter();  // PNG form: self_png_ec stays 0
  unsigned char* source = nullptr;
  unsigned source_size = 0;
  LodePNGState state;
  lodepng_state_init(&state);
  state.encoder_settings.auto_color = 0;  // RGB as given, never a palette
  for (LodePNGColorMode* mode : {&state.raw_mode, &state.image_info.color_mode}) {
    mode->color_type = LCT_RGB;
    mode->bit_depth = 8;
  }
  const unsigned encoded = lodepng_encode(&source, &source_size, rgb.data(), kW, kH, &state);
  lodepng_state_cleanup(&state);
  if (encoded) {
    std::fprintf(stderr, "make_dither_picture: the gradient could not be encoded\n");
    return 1;
  }
  const int32_t modes[4] = {DAXO_DITHER_SERVICE, DAXO_DITHER_NONE, DAXO_DITHER_ORDERED, DAXO_DITHER_FLOYD_STEINBERG};
  unsigned char* panels[4];
  bool converted = true;
  for (int m = 0; m < 4; ++m) converted = (panels[m] = displayed(source, source_size, modes[m])) != nullptr && converted;
  std::free(source);
  const unsigned pw = kW * kScale, ph = kH * kScale, w = 2 * pw + kGap, h = 2 * ph + kGap;
  std::vector<unsigned char> image(size_t(w) * h * 3, 255);
  for (int p = 0; converted && p < 4; ++p) {
    const unsigned left = (p % 2) * (pw + kGap), top = (p / 2) * (ph + kGap);
    for (unsigned y = 0; y < ph; ++y) {
      for (unsigned x = 0; x < pw; ++x) {
        const unsigned char* shown = panels[p] + (size_t(y / kScale) * kW + x / kScale) * 4;
        unsigned char* o = &image[(size_t(top + y) * w + left + x) * 3];
        o[0] = shown[0], o[1] = shown[1], o[2] = shown[2];
      }
    }
  }
  for (unsigned char*& panel : panels) free_daxo(&panel);
  if (!converted) {
    std::fprintf(stderr, "make_dither_picture: a conversion failed\n");
    return 1;
  }
  unsigned char* png = nullptr;
  unsigned size = 0;
  const unsigned error = lodepng_encode24(&png, &size, image.data(), w, h);
  bool ok = !error;
  if (ok) {
    FILE* f = std::fopen(argv[1], "wb");
    ok = f && std::fwrite(png, 1, size, f) == size;
    if (f) ok = (std::fclose(f) == 0) && ok;
  }
  if (!ok) std::fprintf(stderr, "make_dither_picture: %s: %s\n", argv[1], error ? lodepng_error_text(error) : "write failed");
  std::free(png);
  return ok ? 0 : 1;
}
