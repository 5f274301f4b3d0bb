// The options that change pixels, through daxo_convert and daxo_render_rgba:
// alpha by content, background, premultiply, the greys, the dither modes
// and quantize, each against values worked out from libpng's decoding of
// the same PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/daxo_options.h"
#include "convert/png2daxo.h"
#include "options_support.h"
#include "support/png_builder.h"
#include "support/png_oracle.h"

namespace {

using options_test::Bytes;
using options_test::convert;
using options_test::Converted;
using options_test::defaults;
using options_test::render;
using options_test::Rendered;
using options_test::service;

// Samples go in one per channel, row by row, so an RGBA image needs w x h x 4 of them: 24 for 3 x
// 2. The other fields of the image keep the builder's defaults.
Bytes rgba_png(unsigned w, unsigned h, const std::vector<unsigned>& samples, unsigned type = 6) {
  png_builder::Image image;
  image.width = w;
  image.height = h;
  image.color_type = type;
  image.samples = samples;
  return png_builder::encode(image);
}

// Drops the four bytes in front of the pixel data, so comparisons see the payload alone. The
// output must hold at least four bytes, or the range would be invalid.
Bytes pixels_of(const Converted& c) { return Bytes(c.bytes.begin() + 4, c.bytes.end()); }

TEST(AlphaByContent, KeepsTheFormatWithoutAlphaWhenNoPixelIsTransparent) {
  const Bytes opaque_rgba = rgba_png(3, 2, std::vector<unsigned>(24, 255));
  png_builder::Image pal = png_builder::pattern(5, 4, 4, 3);
  // With each entry's alpha at 255, whatever indices the pattern uses, no pixel can come out
  // transparent.
  for (auto& e : pal.palette) e[3] = 255;
  const Bytes opaque_palette = png_builder::encode(pal);
  const Bytes transparent = png_builder::encode(png_builder::pattern(5, 4, 8, 6));
  const Bytes rgb = png_builder::encode(png_builder::pattern(5, 4, 8, 2));
  // `asked` goes into the options. `written` is the format the report must name, and also the one
  // requested from the service for the byte comparison.
  const struct {
    const char* label;
    const Bytes* input;
    const char* asked;
    const char* written;
  } kCases[] = {
      {"opaque RGBA, RGB565", &opaque_rgba, "RGB565", "RGB565"},
      {"opaque RGBA, RGB888", &opaque_rgba, "RGB888", "RGB888"},
      {"opaque RGBA, RGB565A", &opaque_rgba, "RGB565A", "RGB565"},
      {"opaque palette, RGB565", &opaque_palette, "RGB565", "RGB565"},
      {"transparent RGBA, RGB565", &transparent, "RGB565", "RGB565A"},
      {"transparent RGBA, RGB888A", &transparent, "RGB888A", "RGB888A"},
      {"RGB, RGB888A", &rgb, "RGB888A", "RGB888"},
  };
  for (const auto& c : kCases) {
    for (int32_t compressed : {0, 1}) {
      SCOPED_TRACE(std::string(c.label) + (compressed ? " packed" : " raw"));
      // Not forced, which leaves alpha by content free to add or drop the alpha channel; the
      // forced case follows the loop.
      daxo_options o = defaults(c.asked, 0, compressed);
      o.alpha = DAXO_ALPHA_BY_CONTENT;
      const Converted got = convert(*c.input, o);
      ASSERT_EQ(got.reason, 0u);
      EXPECT_STREQ(got.report.format, c.written);
      EXPECT_EQ(got.report.why, DAXO_WHY_ALPHA_BY_CONTENT);
      // The service is forced to the expected format here, so equal bytes show that the option
      // picks the format and changes nothing else in the output.
      EXPECT_EQ(got.bytes, service(*c.input, c.written, 1, compressed));
    }
  }
  // Forced, and the families without twins, are as the service makes them.
  daxo_options o = defaults("RGB565A", 1, 1);
  // The image is opaque, yet a forced RGB565A has to stay RGB565A instead of becoming RGB565 as in
  // the table above.
  o.alpha = DAXO_ALPHA_BY_CONTENT;
  EXPECT_EQ(convert(opaque_rgba, o).bytes, service(opaque_rgba, "RGB565A", 1, 1));
  o = defaults("RGB_GREY_A", 0, 0);
  o.alpha = DAXO_ALPHA_BY_CONTENT;
  EXPECT_EQ(convert(opaque_rgba, o).bytes, service(opaque_rgba, "RGB_GREY_A", 0, 0));
}

TEST(Background, FlattensAlphaAndWritesTheFormatWithoutIt) {
  const Bytes png = png_builder::encode(png_builder::pattern(7, 5, 8, 6));
  const png_oracle::Pixels px = png_oracle::decode_rgba8(png);
  ASSERT_TRUE(px.ok);
  // The same colour as 0x12C0FF below, split into red, green and blue for the per-channel sum.
  const unsigned bg[3] = {0x12, 0xC0, 0xFF};
  for (int32_t compressed : {0, 1}) {
    SCOPED_TRACE(compressed ? "container" : "raw");
    daxo_options o = defaults("RGB888", 0, compressed);
    o.has_background = 1;
    o.background = 0x12C0FF;
    const Converted got = convert(png, o);
    ASSERT_EQ(got.reason, 0u);
    EXPECT_STREQ(got.report.format, "RGB888");
    EXPECT_EQ(got.report.type_code, compressed ? 1u : 4u);
    // Rendering brings raw and container output to RGBA, so one loop can check both against the
    // decoded source.
    const Rendered shown = render(got.bytes, &o);
    ASSERT_EQ(shown.reason, 0u);
    ASSERT_EQ(shown.rgba.size(), px.rgba.size());
    // Each channel is blended in one division, and adding 127 before dividing by 255 rounds to
    // nearest. Source 100 with alpha 128 over 18 gives 12800 + 2286 = 15086, then 15213 / 255 =
    // 59. Alpha 0 gives exactly the background, alpha 255 exactly the source.
    for (size_t i = 0; i < px.rgba.size(); i += 4) {
      const unsigned a = px.rgba[i + 3];
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(shown.rgba[i + c], (px.rgba[i + c] * a + bg[c] * (255 - a) + 127) / 255) << "pixel " << i / 4;
      ASSERT_EQ(shown.rgba[i + 3], 255);
    }
  }
  // An opaque image is the service's, diffusion included.
  const Bytes rgb = png_builder::encode(png_builder::pattern(7, 5, 8, 2));
  // With no alpha there is nothing to blend, so asking for a white background must not change a
  // byte, nor switch off the service's own processing.
  for (const char* name : {"RGB565", "RGB888", "RGB_GREY"}) {
    daxo_options o = defaults(name, 0, 1);
    o.has_background = 1;
    o.background = 0xFFFFFF;
    EXPECT_EQ(convert(rgb, o).bytes, service(rgb, name, 0, 1)) << name;
  }
}

TEST(Background, OfAPaletteImageFlattensItsEntriesAndKeepsItsIndices) {
  const png_builder::Image image = png_builder::pattern(6, 4, 2, 3);
  const Bytes png = png_builder::encode(image);
  daxo_options o = defaults("RGB_PAL", 0, 0);
  o.has_background = 1;
  o.background = 0x204060;
  const Converted got = convert(png, o);
  ASSERT_EQ(got.reason, 0u);
  // The indices must equal those of a conversion without a background: the blend belongs in the
  // palette entries, and the pixels go on pointing at the same ones.
  EXPECT_EQ(pixels_of(got), pixels_of(convert(png, defaults("RGB_PAL", 0, 0))));
  const options_test::Palette p = options_test::palette(png, o);
  // Four bytes per entry, red first. The size has to match before the loop indexes both palettes
  // side by side.
  ASSERT_EQ(p.rgba.size(), 4 * image.palette.size());
  const unsigned bg[3] = {0x20, 0x40, 0x60};
  for (size_t i = 0; i < image.palette.size(); ++i) {
    const unsigned a = image.palette[i][3];
    for (int c = 0; c < 3; ++c) EXPECT_EQ(p.rgba[4 * i + c], (image.palette[i][c] * a + bg[c] * (255 - a) + 127) / 255);
    EXPECT_EQ(p.rgba[4 * i + 3], 255);
  }
}

TEST(Premultiply, MultipliesEachChannelByAlphaRounded) {
  const Bytes png = png_builder::encode(png_builder::pattern(7, 5, 8, 6));
  const png_oracle::Pixels px = png_oracle::decode_rgba8(png);
  ASSERT_TRUE(px.ok);
  daxo_options o = defaults("RGB888A", 0, 0);
  o.premultiply = 1;
  const Converted got = convert(png, o);
  ASSERT_EQ(got.reason, 0u);
  // Raw RGB888A pixels are stored blue first, so byte 0 is compared with source channel 2 and byte
  // 2 with source channel 0.
  const Bytes bgra = pixels_of(got);
  ASSERT_EQ(bgra.size(), px.rgba.size());
  for (size_t i = 0; i < bgra.size(); i += 4) {
    // Alpha scales the three colours and is itself written unchanged. A channel of 200 with alpha
    // 128 gives (25600 + 127) / 255 = 100.
    const unsigned a = px.rgba[i + 3];
    EXPECT_EQ(bgra[i + 2], (px.rgba[i] * a + 127) / 255);
    EXPECT_EQ(bgra[i + 1], (px.rgba[i + 1] * a + 127) / 255);
    EXPECT_EQ(bgra[i], (px.rgba[i + 2] * a + 127) / 255);
    EXPECT_EQ(bgra[i + 3], a);
  }
  // Palette entries are premultiplied the same way.
  const png_builder::Image image = png_builder::pattern(6, 4, 8, 3);
  o = defaults("RGB_PAL", 0, 1);
  o.premultiply = 1;
  // The entries come back red first, unlike the raw pixels above, so no channel swap is needed in
  // this comparison.
  const options_test::Palette p = options_test::palette(png_builder::encode(image), o);
  ASSERT_EQ(p.rgba.size(), 4 * image.palette.size());
  for (size_t i = 0; i < image.palette.size(); ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(p.rgba[4 * i + c], (image.palette[i][c] * image.palette[i][3] + 127) / 255);
}

TEST(Grey, AverageAndLumaForBothGreyFormats) {
  // Red, green, blue, a mixed colour; alpha 200 on the last.
  const Bytes png = rgba_png(4, 1, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 200, 90, 200});
  // Expected bytes of the raw output: one grey per pixel for RGB_GREY, and grey followed by alpha
  // for RGB_GREY_A. The average of the mixed colour is (10 + 200 + 90) / 3 = 100.
  const struct {
    const char* name;
    int32_t grey;
    Bytes expected;
  } kCases[] = {
      // The service: RGB_GREY averages, RGB_GREY_A takes red.
      {"RGB_GREY", DAXO_GREY_SERVICE, {85, 85, 85, 100}},
      {"RGB_GREY_A", DAXO_GREY_SERVICE, {255, 255, 0, 255, 0, 255, 10, 200}},
      {"RGB_GREY", DAXO_GREY_AVERAGE, {85, 85, 85, 100}},
      {"RGB_GREY_A", DAXO_GREY_AVERAGE, {85, 255, 85, 255, 85, 255, 100, 200}},
      // (299 r + 587 g + 114 b + 500) / 1000: 76 (76.2), 150 (149.7), 29
      // (29.1), 131 (130.65).
      {"RGB_GREY", DAXO_GREY_LUMA, {76, 150, 29, 131}},
      {"RGB_GREY_A", DAXO_GREY_LUMA, {76, 255, 150, 255, 29, 255, 131, 200}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " grey " + std::to_string(c.grey));
    daxo_options o = defaults(c.name, 0, 0);
    o.grey = c.grey;
    const Converted got = convert(png, o);
    ASSERT_EQ(got.reason, 0u);
    EXPECT_EQ(pixels_of(got), c.expected);
    // The same options once more, now packed: after rendering, the container must show the same
    // pixels as the raw output just checked.
    o.compressed = 1;
    const Converted packed = convert(png, o);
    ASSERT_EQ(packed.reason, 0u);
    EXPECT_EQ(render(packed.bytes, &o).rgba, render(got.bytes, &o).rgba);
  }
}

// The code whose level under the expansion is nearest, ties to the even code.
unsigned nearest_code(unsigned v, unsigned bits, bool zero) {
  // Tries every code in ascending order. The starting distance of 1000 is above any real one,
  // which is at most 255, so code 0 is taken first.
  unsigned best = 0, best_d = 1000;
  for (unsigned code = 0; code < (1u << bits); ++code) {
    // Zero fill leaves the low bits clear, while replication copies the code's top bits into them:
    // 5-bit code 31 shows as 248 or 255. The second shift needs `bits` to be at least 4.
    const unsigned level = zero ? code << (8 - bits) : (code << (8 - bits) | code >> (2 * bits - 8));
    // Subtracts the smaller from the larger, since an unsigned difference would wrap below zero.
    const unsigned d = level > v ? level - v : v - level;
    // On a tie an even code replaces an odd one, but not the reverse. With 5 bits and zero fill,
    // 12 lies 4 away from both code 1 (8) and code 2 (16), and code 2 wins.
    if (d < best_d || (d == best_d && code % 2 == 0)) best = code, best_d = d;
  }
  return best;
}

TEST(Dither, NoneGoesToTheNearestLevelTheExpansionShows) {
  std::vector<unsigned> samples;
  // Each colour channel takes every value from 0 to 255 exactly once; for blue this holds because
  // 7 is odd, so multiplying by it modulo 256 only reorders the values.
  for (unsigned v = 0; v < 256; ++v) samples.insert(samples.end(), {v, 255 - v, (v * 7) & 255, 255});
  const Bytes png = rgba_png(16, 16, samples);
  // The nearest code depends on how the panel widens it. Red 250 goes to code 31 under zero fill
  // (248), but to code 30 under replication (247 is nearer than 255).
  for (int32_t expand : {DAXO_EXPAND_REPLICATE, DAXO_EXPAND_ZERO}) {
    SCOPED_TRACE(expand);
    daxo_options o = defaults("RGB565", 1, 0);
    o.dither = DAXO_DITHER_NONE;
    o.expand = expand;
    const Converted got = convert(png, o);
    ASSERT_EQ(got.reason, 0u);
    const Bytes px = pixels_of(got);
    ASSERT_EQ(px.size(), 512u);
    for (unsigned i = 0; i < 256; ++i) {
      // Each pixel is two bytes, low byte first, with red in the top 5 bits, green in the middle 6
      // and blue in the low 5.
      const unsigned value = px[2 * i] | px[2 * i + 1] << 8;
      const bool zero = expand == DAXO_EXPAND_ZERO;
      ASSERT_EQ(value >> 11, nearest_code(samples[4 * i], 5, zero)) << i;
      ASSERT_EQ((value >> 5) & 63, nearest_code(samples[4 * i + 1], 6, zero)) << i;
      ASSERT_EQ(value & 31, nearest_code(samples[4 * i + 2], 5, zero)) << i;
    }
  }
}

// Mean display-minus-source of each channel over a smooth colour ramp, as
// the panel of each expansion shows it.
TEST(Dither, OrderedAndFloydSteinbergAreUnbiasedOnARamp) {
  // Red and blue run through all 256 values in every row, so rounding errors of either sign get
  // the chance to cancel in the mean.
  const unsigned w = 256, h = 32;
  std::vector<unsigned> samples;
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) samples.insert(samples.end(), {x, (x + 3 * y) & 255, 255 - x, 255});
  const Bytes png = rgba_png(w, h, samples);
  for (int32_t dither : {DAXO_DITHER_ORDERED, DAXO_DITHER_FLOYD_STEINBERG}) {
    for (int32_t expand : {DAXO_EXPAND_REPLICATE, DAXO_EXPAND_ZERO}) {
      SCOPED_TRACE("dither " + std::to_string(dither) + " expand " + std::to_string(expand));
      daxo_options o = defaults("RGB565", 1, 1);
      o.dither = dither;
      o.expand = expand;
      const Converted got = convert(png, o);
      ASSERT_EQ(got.reason, 0u);
      // Rendered with the same options, so the codes are widened by the expansion they were
      // dithered for.
      const Rendered shown = render(got.bytes, &o);
      ASSERT_EQ(shown.rgba.size(), size_t(w) * h * 4);
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        // The cast makes the difference signed; in unsigned arithmetic a pixel darker than its
        // source would wrap to a huge number.
        for (size_t i = 0; i < size_t(w) * h; ++i) sum += double(shown.rgba[4 * i + c]) - samples[4 * i + c];
        // Plain truncation would fail here: cutting red to 5 bits under zero fill loses 0 to 7, on
        // average 3.5.
        EXPECT_LT(std::fabs(sum / (w * h)), 0.5) << "channel " << c;
      }
    }
  }
}

TEST(Quantize, AnyImageBecomesRgbPalOfAtMostNColours) {
  const Bytes png = png_builder::encode(png_builder::pattern(20, 16, 8, 6));
  daxo_options o = defaults("RGB_PAL", 0, 1);
  o.quantize = 16;
  const Converted got = convert(png, o);
  // This has to come before the assertion on the reason, so that a build without a quantizer skips
  // the test instead of failing it.
  if (got.reason == DAXO_REASON_OPTION_NOT_APPLY) GTEST_SKIP() << "this build has no quantizer";
  ASSERT_EQ(got.reason, 0u);
  EXPECT_EQ(got.report.why, DAXO_WHY_QUANTIZED);
  EXPECT_STREQ(got.report.format, "RGB_PAL");
  EXPECT_GE(got.report.palette_entries, 2u);
  EXPECT_LE(got.report.palette_entries, 16u);
  o.compressed = 0;
  // Raw output carries indices only, so the palette is fetched separately with the same options.
  // Its size must agree with the entry count the container run reported.
  const Converted raw = convert(png, o);
  const options_test::Palette p = options_test::palette(png, o);
  ASSERT_EQ(p.rgba.size(), 4 * size_t(got.report.palette_entries));
  // An index at or past the entry count would point outside the palette.
  for (unsigned char index : pixels_of(raw)) EXPECT_LT(index, got.report.palette_entries);
  // The container and the raw indices with their palette show the same.
  EXPECT_EQ(render(got.bytes, &o).rgba, render(raw.bytes, &o, p.rgba).rgba);
}

TEST(PixelOptions, NeedAPngInput) {
  const Bytes png = png_builder::encode(png_builder::pattern(5, 4, 8, 6));
  const Bytes framed = service(png, "RGB888A", 1, 1);
  // Strips the four leading bytes, leaving a bare container to use as input.
  const Bytes container(framed.begin() + 4, framed.end());
  daxo_options o = defaults("RGB888", 0, 1);
  // Flattening is refused for a container with a reason code, not silently ignored.
  o.has_background = 1;
  EXPECT_EQ(convert(container, o).reason, uint32_t(DAXO_REASON_OPTION_NOT_APPLY));
  // Alpha by content reads a container too.
  o = defaults("RGB888", 0, 1);
  // The container was written as RGB888A, and this option has to accept it where the background
  // was refused.
  o.alpha = DAXO_ALPHA_BY_CONTENT;
  EXPECT_EQ(convert(container, o).reason, 0u);
}

}  // namespace
