// What each dither shows, measured against its source on smooth gradients and
// photo-like scenes, on both kinds of panel: the mean of display minus source
// per channel (a bias tints the picture) and the RMS of that difference after
// a 5 x 5 box blur (what the eye sees from a viewing distance, where the
// dither's fine pattern averages out and bands and tints remain).
//
// Goals held here: Floyd-Steinberg within half a level of no bias and at most
// half the blurred error of plain nearest levels; ordered dither within half
// a level of no bias. The service's diffusion (truncation toward a
// zero-filling panel) is measured the same way and held to nothing. Every
// figure is printed as a table in the test's output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "color/convert.h"
#include "color/dither.h"
#include "support/synthetic_images.h"

namespace {

using daxo::DitherMode;
using daxo::PanelExpand;

struct Figures {
  double mean[3];     // display minus source, in 8-bit levels
  double blurred[3];  // RMS of the 5 x 5 mean of display minus source
};

Figures measure(const synthetic::Image& im, const std::vector<uint16_t>& shown_values, PanelExpand expand) {
  const unsigned w = im.width, h = im.height;
  std::vector<int> diff(size_t(w) * h * 3);
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    unsigned char shown[3];
    daxo::panel_rgb(shown_values[i], expand, shown);
    for (int k = 0; k < 3; ++k) diff[3 * i + k] = int(shown[k]) - im.rgb[3 * i + k];
  }
  Figures f{};
  for (int k = 0; k < 3; ++k) {
    long sum = 0;
    for (size_t i = 0; i < size_t(w) * h; ++i) sum += diff[3 * i + k];
    f.mean[k] = double(sum) / (double(w) * h);
    // Every 5 x 5 window that lies inside the image.
    double squares = 0;
    size_t windows = 0;
    for (unsigned y = 2; y + 2 < h; ++y) {
      for (unsigned x = 2; x + 2 < w; ++x) {
        long s = 0;
        for (unsigned dy = 0; dy < 5; ++dy)
          for (unsigned dx = 0; dx < 5; ++dx) s += diff[3 * ((size_t(y) + dy - 2) * w + x + dx - 2) + k];
        const double m = s / 25.0;
        squares += m * m;
        ++windows;
      }
    }
    f.blurred[k] = std::sqrt(squares / double(windows));
  }
  return f;
}

std::vector<uint16_t> dither(const synthetic::Image& im, DitherMode mode, PanelExpand expand) {
  std::vector<uint16_t> out(size_t(im.width) * im.height);
  EXPECT_EQ(daxo::dither_rgb565(im.rgb.data(), 3, im.width, im.height, mode, expand, out.data()), 0u);
  return out;
}

// The service's diffusion, through the converter's RGB to RGB565 path (its
// values stored most significant byte first).
std::vector<uint16_t> service(const synthetic::Image& im) {
  LodePNGColorMode in, out;
  lodepng_color_mode_init(&in);
  lodepng_color_mode_init(&out);
  in.color_type = LCT_RGB;
  in.bit_depth = 8;
  out.color_type = LCT_RGB565;
  out.bit_depth = 16;
  std::vector<unsigned char> bytes(size_t(im.width) * im.height * 2);
  EXPECT_EQ(lodepng_convert(bytes.data(), im.rgb.data(), &out, &in, im.width, im.height), 0u);
  std::vector<uint16_t> values(size_t(im.width) * im.height);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  return values;
}

const char* name(PanelExpand e) { return e == PanelExpand::kReplicate ? "replicate" : "zero"; }

void print(const std::string& image, PanelExpand e, const char* mode, const Figures& f) {
  std::printf("  %-10s %-9s %-16s mean %+6.2f %+6.2f %+6.2f   blurred RMS %5.2f %5.2f %5.2f\n", image.c_str(),
              name(e), mode, f.mean[0], f.mean[1], f.mean[2], f.blurred[0], f.blurred[1], f.blurred[2]);
}

void check_all(const std::vector<synthetic::Image>& images) {
  for (const synthetic::Image& im : images) {
    for (PanelExpand e : {PanelExpand::kReplicate, PanelExpand::kZero}) {
      const Figures none = measure(im, dither(im, DitherMode::kNone, e), e);
      const Figures ordered = measure(im, dither(im, DitherMode::kOrdered, e), e);
      const Figures fs = measure(im, dither(im, DitherMode::kFloydSteinberg, e), e);
      const Figures svc = measure(im, service(im), e);
      print(im.name, e, "none", none);
      print(im.name, e, "ordered", ordered);
      print(im.name, e, "floyd-steinberg", fs);
      print(im.name, e, "service", svc);
      for (int k = 0; k < 3; ++k) {
        const std::string where = im.name + " " + name(e) + " channel " + std::to_string(k);
        EXPECT_LE(std::fabs(fs.mean[k]), 0.5) << where;
        EXPECT_LE(fs.blurred[k], 0.5 * none.blurred[k]) << where;
        EXPECT_LE(std::fabs(ordered.mean[k]), 0.5) << where;
      }
    }
  }
}

TEST(DitherQuality, GradientsUnbiasedAndSmooth) { check_all(synthetic::gradients()); }

TEST(DitherQuality, PhotosUnbiasedAndSmooth) { check_all(synthetic::photos()); }

}  // namespace
