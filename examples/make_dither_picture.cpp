// Writes the picture of the README's dithering section: dark, slow gradients
// (where RGB565 bands show most) reduced four ways and rendered as a
// panel that repeats the high bits shows it, enlarged 3 x so the patterns can
// be seen. Top left the service's diffusion, top right the nearest level,
// bottom left the ordered dither, bottom right Floyd-Steinberg.
// Usage: make_dither_picture OUT.png
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "codec/encoder.h"
#include "codec/errors.h"
#include "color/convert.h"
#include "color/dither.h"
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

// The service's own diffusion: the converter's RGB to RGB565 path, values
// stored most significant byte first.
std::vector<uint16_t> service(const std::vector<unsigned char>& rgb) {
  LodePNGColorMode in, out;
  lodepng_color_mode_init(&in);
  lodepng_color_mode_init(&out);
  in.color_type = LCT_RGB;
  in.bit_depth = 8;
  out.color_type = LCT_RGB565;
  out.bit_depth = 16;
  std::vector<unsigned char> bytes(size_t(kW) * kH * 2);
  std::vector<uint16_t> values(size_t(kW) * kH, 0);
  if (lodepng_convert(bytes.data(), rgb.data(), &out, &in, kW, kH) == 0)
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_dither_picture OUT.png\n");
    return 2;
  }
  const std::vector<unsigned char> rgb = gradient();
  std::vector<std::vector<uint16_t>> panels(4, std::vector<uint16_t>(size_t(kW) * kH));
  panels[0] = service(rgb);
  const daxo::DitherMode modes[3] = {daxo::DitherMode::kNone, daxo::DitherMode::kOrdered,
                                     daxo::DitherMode::kFloydSteinberg};
  for (int m = 0; m < 3; ++m) {
    if (daxo::dither_rgb565(rgb.data(), 3, kW, kH, modes[m], daxo::PanelExpand::kReplicate, panels[m + 1].data())) {
      std::fprintf(stderr, "make_dither_picture: out of memory\n");
      return 1;
    }
  }
  const unsigned pw = kW * kScale, ph = kH * kScale, w = 2 * pw + kGap, h = 2 * ph + kGap;
  std::vector<unsigned char> image(size_t(w) * h * 3, 255);
  for (int p = 0; p < 4; ++p) {
    const unsigned left = (p % 2) * (pw + kGap), top = (p / 2) * (ph + kGap);
    for (unsigned y = 0; y < ph; ++y) {
      for (unsigned x = 0; x < pw; ++x) {
        unsigned char* o = &image[(size_t(top + y) * w + left + x) * 3];
        daxo::panel_rgb(panels[p][size_t(y / kScale) * kW + x / kScale], daxo::PanelExpand::kReplicate, o);
      }
    }
  }
  inital_parameter();  // PNG form: self_png_ec stays 0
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
