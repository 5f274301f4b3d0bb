// daxo_render_rgba against known pixels and against libpng's decoding of the
// PNG that was converted; daxo_palette for palettes of every index width.
#include <gtest/gtest.h>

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
using options_test::defaults;
using options_test::render;
using options_test::Rendered;
using options_test::service;

// Four pixels of known RGB565 values: F800 (red), 07E0 (green), 001F
// (blue), 8410 (10000 100000 10000).
Bytes four_colors() {
  png_builder::Image image;
  image.width = 2;
  image.height = 2;
  image.color_type = 6;
  // The color values use only the bits RGB565 keeps (248 = 31 << 3, 252 = 63 << 2, 128 = 16 << 3 =
  // 32 << 2), so nothing is dropped and no error is diffused into a neighbor. The four alphas 255,
  // 64, 255 and 0 must come through unchanged.
  image.samples = {248, 0, 0, 255, 0, 252, 0, 64, 0, 0, 248, 255, 128, 128, 128, 0};
  return png_builder::encode(image);
}

TEST(Render, Rgb565WidensByExpand) {
  const Bytes png = four_colors();
  // Replicated: 31 -> 255, 63 -> 255, 16 -> 132 (10000 100), 32 -> 130 (100000 10).
  const Bytes replicate = {255, 0, 0, 255, 0, 255, 0, 64, 0, 0, 255, 255, 132, 130, 132, 0};
  // Zero-filled: 31 -> 248, 63 -> 252, 16 -> 128, 32 -> 128.
  const Bytes zero = {248, 0, 0, 255, 0, 252, 0, 64, 0, 0, 248, 255, 128, 128, 128, 0};
  for (int32_t compressed : {0, 1}) {
    for (int32_t swap : {0, 1}) {
      // Leaves three combinations: raw, raw swapped and container.
      if (compressed && swap) continue;
      SCOPED_TRACE(std::string(compressed ? "container" : "raw") + (swap ? " swapped" : ""));
      daxo_options o = defaults("RGB565A", 1, compressed);
      o.swap = swap;
      const options_test::Converted c = convert(png, o);
      ASSERT_EQ(c.reason, 0u);
      // The record used for converting is passed on, so that swapped bytes are read in the order
      // they were written. `expand` is still at its default, which has to replicate.
      Rendered r = render(c.bytes, &o);
      ASSERT_EQ(r.reason, 0u);
      EXPECT_EQ(r.width, 2u);
      EXPECT_EQ(r.height, 2u);
      EXPECT_EQ(r.rgba, replicate);
      // Only the rendering changes: the same converted bytes are shown again, and zero filling
      // gives back the original samples.
      o.expand = DAXO_EXPAND_ZERO;
      EXPECT_EQ(render(c.bytes, &o).rgba, zero);
    }
  }
}

// For the formats that keep 8 bits a channel, what the display shows is the
// image itself (grey: the formats' own grey of it).
TEST(Render, EveryOutputShowsTheImageLibpngDecodes) {
  for (const options_test::Fixture& f : options_test::every_color_type()) {
    const png_oracle::Pixels px = png_oracle::decode_rgba8(f.png);
    ASSERT_TRUE(px.ok);
    // The RGB565 formats are left out because they drop color bits and could not match exactly.
    for (const char* name : {"RGB888", "RGB888A", "RGB_GREY", "RGB_GREY_A", "RGB_PAL"}) {
      for (int32_t compressed : {0, 1}) {
        SCOPED_TRACE(f.label + " " + name + (compressed ? " container" : " raw"));
        // Forced, so that an image's alpha does not switch RGB888 to RGB888A or back, and `name`
        // is the format really rendered.
        daxo_options o = defaults(name, 1, compressed);
        const options_test::Converted c = convert(f.png, o);
        // Only the missing palette is excused; any other reason fails the next line.
        if (c.reason == DAXO_REASON_NO_PALETTE) continue;
        ASSERT_EQ(c.reason, 0u);
        const options_test::Palette p = options_test::palette(f.png, o);
        const Rendered r = render(c.bytes, &o, std::string(name) == "RGB_PAL" ? p.rgba : Bytes());
        ASSERT_EQ(r.reason, 0u);
        ASSERT_EQ(r.rgba.size(), px.rgba.size());
        const std::string n = name;
        for (size_t i = 0; i < px.rgba.size(); i += 4) {
          const unsigned char* e = &px.rgba[i];
          Bytes want(e, e + 4);
          if (n == "RGB_GREY" || n == "RGB_GREY_A") {
            // RGB_GREY is the truncated mean, so 10, 20, 31 gives 61 / 3 = 20; RGB_GREY_A takes
            // red alone.
            const unsigned char grey =
                n == "RGB_GREY" ? static_cast<unsigned char>((unsigned(e[0]) + e[1] + e[2]) / 3) : e[0];
            want = {grey, grey, grey, e[3]};
          }
          // These two formats store no alpha, so their pixels must come out opaque whatever the
          // PNG holds.
          if (n == "RGB888" || n == "RGB_GREY") want[3] = 255;
          ASSERT_EQ(Bytes(r.rgba.begin() + i, r.rgba.begin() + i + 4), want) << "pixel " << i / 4;
        }
      }
    }
  }
}

TEST(Render, LayoutOptionsAndTheServiceOutputShowTheSame) {
  // A width of 7 gives rows of 7, 14, 21 or 28 bytes, none a multiple of 8, so unpadded rows do
  // not meet the row_align of 8 set below.
  const Bytes png = png_builder::encode(png_builder::pattern(7, 5, 8, 6));
  for (const char* name : options_test::kFormats) {
    // Raw RGB_PAL output holds only indices and cannot be rendered without its palette.
    if (std::string(name) == "RGB_PAL") continue;
    SCOPED_TRACE(name);
    const Bytes plain = service(png, name, 1, 0);
    daxo_options o = defaults(name, 1, 0);
    const Rendered shown = render(plain, &o);
    ASSERT_EQ(shown.reason, 0u);
    // The container, and without a record at all.
    EXPECT_EQ(render(service(png, name, 1, 1), &o).rgba, shown.rgba);
    EXPECT_EQ(render(plain, nullptr).rgba, shown.rgba);
    o.row_align = 8;
    // Matches RGB565 and RGB565A, the formats with a two-byte color value whose bytes can be
    // swapped.
    if (std::string(name).rfind("RGB565", 0) == 0) o.swap = 1;
    const options_test::Converted laid = convert(png, o);
    ASSERT_EQ(laid.reason, 0u);
    EXPECT_EQ(render(laid.bytes, &o).rgba, shown.rgba);
  }
}

TEST(Render, BrokenOutputsAreRefused) {
  const Bytes png = png_builder::encode(png_builder::pattern(4, 3, 8, 2));
  const Bytes raw = service(png, "RGB565", 1, 0);
  const Bytes packed = service(png, "RGB565", 1, 1);
  Bytes bad_code = raw;
  // Byte 0 holds the low eight bits of the type word's ten-bit format code.
  bad_code[0] = 3;
  Bytes cut_container(packed.begin(), packed.end() - 5);
  Bytes other_size = packed;
  // Bit 2 of byte 1 is bit 10 of the type word, the lowest bit of the width. The container behind
  // it is untouched, so the two no longer agree.
  other_size[1] ^= 0x04;  // width 4 -> 5 in the type word
  const struct {
    const char* label;
    // The whole raw output is 4 + 4 x 3 x 2 = 28 bytes, so "raw cut" is a single byte short.
    Bytes bytes;
    uint32_t reason;
  } kCases[] = {
      {"empty", {}, DAXO_REASON_CORRUPT_INPUT},
      {"type word only, cut", Bytes(raw.begin(), raw.begin() + 3), DAXO_REASON_CORRUPT_INPUT},
      {"raw cut", Bytes(raw.begin(), raw.end() - 1), DAXO_REASON_CORRUPT_INPUT},
      {"unknown code", bad_code, DAXO_REASON_CORRUPT_INPUT},
      {"cut container", cut_container, DAXO_REASON_CORRUPT_INPUT},
      {"type word of another size", other_size, DAXO_REASON_CORRUPT_INPUT},
  };
  daxo_options o = defaults("RGB565", 1, 0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    const Rendered r = render(c.bytes, &o);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_TRUE(r.rgba.empty());
    // The reason must also be left as the thread's last error, not just returned by the render
    // helper.
    EXPECT_EQ(png2daxo_last_error(nullptr), c.reason);
  }
  // Raw palette indices mean nothing without their palette.
  const Bytes pal = png_builder::encode(png_builder::pattern(4, 3, 8, 3));
  o = defaults("RGB_PAL", 1, 0);
  // The bytes themselves are intact, so the reason is bad options and not corrupt input.
  EXPECT_EQ(render(service(pal, "RGB_PAL", 1, 0), &o).reason, uint32_t(DAXO_REASON_BAD_OPTIONS));
}

TEST(Palette, EveryIndexWidthGivesThePngPalette) {
  for (unsigned depth : {1u, 2u, 4u, 8u}) {
    SCOPED_TRACE(depth);
    const png_builder::Image image = png_builder::pattern(6, 4, depth, 3);
    const Bytes png = png_builder::encode(image);
    const options_test::Palette p = options_test::palette(png, defaults("RGB_PAL", 0, 1));
    ASSERT_EQ(p.reason, 0u);
    Bytes expected;
    for (const auto& e : image.palette) expected.insert(expected.end(), e.begin(), e.end());
    EXPECT_EQ(p.rgba, expected);
    // The container's block holds the same entries blue first.
    const Bytes packed = service(png, "RGB_PAL", 0, 1);
    // The container's byte 13, behind the 4-byte type word, holds the entry count in eight bits,
    // so a full palette of 256 is stored as 0.
    ASSERT_EQ(packed[4 + 13], image.palette.size() & 255);
    for (size_t i = 0; i < image.palette.size(); ++i) {
      // Entries start at 20, after the type word (4) and the container header (16), and take 4
      // bytes each: entry 1 is bytes 24 to 27.
      const Bytes stored(packed.begin() + 20 + 4 * i, packed.begin() + 24 + 4 * i);
      EXPECT_EQ(stored, (Bytes{image.palette[i][2], image.palette[i][1], image.palette[i][0], image.palette[i][3]}));
    }
  }
  // A container's palette block gives the same entries, red first again.
  const Bytes png = png_builder::encode(png_builder::pattern(6, 4, 4, 3));
  const Bytes framed = service(png, "RGB_PAL", 0, 1);
  // Without the type word this is a bare container, the form accepted as input.
  const Bytes container(framed.begin() + 4, framed.end());
  const options_test::Palette from_png = options_test::palette(png, defaults("RGB_PAL", 0, 1));
  // Two failed calls would both give an empty palette and compare equal below.
  ASSERT_FALSE(from_png.rgba.empty());
  EXPECT_EQ(options_test::palette(container, defaults("RGB_PAL", 0, 1)).rgba, from_png.rgba);

  const Bytes rgb = png_builder::encode(png_builder::pattern(6, 4, 8, 2));
  // The same image is refused for two reasons: the first format has no palette to ask for, while
  // the second needs one the image lacks.
  EXPECT_EQ(options_test::palette(rgb, defaults("RGB565", 0, 1)).reason, uint32_t(DAXO_REASON_OPTION_NOT_APPLY));
  EXPECT_EQ(options_test::palette(rgb, defaults("RGB_PAL", 0, 1)).reason, uint32_t(DAXO_REASON_NO_PALETTE));
}

}  // namespace
