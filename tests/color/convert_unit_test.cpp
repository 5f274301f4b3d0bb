// Whole-image color conversion: the read and write rules of every layout,
// the 16-bit path, RGB565 in both byte orders (exhaustively), error diffusion
// against a hand-worked image and a literal in-place transcription, the
// palette hand-over and the refusals.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "support/failing_alloc.h"
#include "color/mode_builder.h"
#include "color/rgb565.h"
#include "color/rgba8_rows.h"

using namespace daxo;

namespace {

using Entry = std::array<unsigned char, 4>;

struct ReadCase {
  const char* name;
  LodePNGColorType type;
  unsigned depth;
  bool key;
  unsigned kr, kg, kb;
  std::vector<Entry> palette;
  Bytes in;
  unsigned w;
  Bytes rgba8;      // the whole-image reader (into RGBA 8 and RGB 8)
  Bytes per_pixel;  // the one-pixel reader; empty: same as rgba8
  Bytes rgba16;     // into RGBA 16; empty: per_pixel with every byte doubled
};

// Without this, the test framework prints a case as raw bytes, padding
// included, which memory checkers report as reads of uninitialised memory.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

void build(Mode& mode, const ReadCase& c) {
  if (c.key) mode.key(c.kr, c.kg, c.kb);
  for (const Entry& e : c.palette) mode.entry(e[0], e[1], e[2], e[3]);
}

Bytes without_alpha(const Bytes& rgba) {
  Bytes rgb;
  for (size_t i = 0; i < rgba.size(); i += 4)
    rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
  return rgb;
}

Bytes doubled(const Bytes& bytes) {
  Bytes out;
  for (unsigned char b : bytes) out.insert(out.end(), {b, b});
  return out;
}

// Expected values: sub-byte grey scales as v * 255 / (2^d - 1), i.e. 1 bit
// -> 255, 2 bits -> v * 85, 4 bits -> v * 17; a key is compared before
// scaling (grey) or at 16 bits (16-bit modes); an index past the palette
// reads as opaque black. RGB565 0xCB26: red 25, green 25, blue 6; widened
// as f*8 + f/4 and m*4 + m/16 that is 206, 101, 49; with zero low bits 200,
// 100, 48. 0xFFFF widens to 255 in full, to 248, 252, 248 with zero bits.
// clang-format off
const ReadCase kReadCases[] = {
    {"Grey8Key", LCT_GREY, 8, true, 7, 0, 0, {}, {7, 8}, 2,
     {7, 7, 7, 0, 8, 8, 8, 255}, {}, {}},
    {"Grey16KeyOnWholeValue", LCT_GREY, 16, true, 0x0102, 0, 0, {}, {1, 2, 1, 3}, 2,
     {1, 1, 1, 0, 1, 1, 1, 255}, {}, {1, 2, 1, 2, 1, 2, 0, 0, 1, 3, 1, 3, 1, 3, 255, 255}},
    {"Grey1KeyUnscaled", LCT_GREY, 1, true, 0, 0, 0, {}, {0xA0}, 3,
     {255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255}, {}, {}},
    {"Grey2", LCT_GREY, 2, true, 2, 0, 0, {}, {0x1B}, 4,
     {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 0, 255, 255, 255, 255}, {}, {}},
    {"Grey4", LCT_GREY, 4, true, 14, 0, 0, {}, {0x1E}, 2,
     {17, 17, 17, 255, 238, 238, 238, 0}, {}, {}},
    {"Rgb8KeyNeedsAllThree", LCT_RGB, 8, true, 1, 2, 3, {}, {1, 2, 3, 1, 2, 4}, 2,
     {1, 2, 3, 0, 1, 2, 4, 255}, {}, {}},
    {"Rgb16KeyAt16Bits", LCT_RGB, 16, true, 0x0102, 0x0304, 0x0506, {},
     {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 7}, 2,
     {1, 3, 5, 0, 1, 3, 5, 255}, {}, {1, 2, 3, 4, 5, 6, 0, 0, 1, 2, 3, 4, 5, 7, 255, 255}},
    {"Palette8OutOfRange", LCT_PALETTE, 8, false, 0, 0, 0, {{10, 20, 30, 40}, {50, 60, 70, 80}},
     {0, 1, 2}, 3, {10, 20, 30, 40, 50, 60, 70, 80, 0, 0, 0, 255}, {}, {}},
    {"Palette2Packed", LCT_PALETTE, 2, false, 0, 0, 0, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}},
     {0x1B}, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 255}, {}, {}},
    {"Palette1", LCT_PALETTE, 1, false, 0, 0, 0, {{1, 2, 3, 4}, {5, 6, 7, 8}}, {0x40}, 2,
     {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}},
    {"Palette4OutOfRange", LCT_PALETTE, 4, false, 0, 0, 0, {{1, 2, 3, 4}, {5, 6, 7, 8}}, {0x1F}, 2,
     {5, 6, 7, 8, 0, 0, 0, 255}, {}, {}},
    {"GreyAlpha8", LCT_GREY_ALPHA, 8, false, 0, 0, 0, {}, {10, 20}, 1,
     {10, 10, 10, 20}, {}, {}},
    {"GreyAlpha16HighBytes", LCT_GREY_ALPHA, 16, false, 0, 0, 0, {}, {10, 11, 20, 21}, 1,
     {10, 10, 10, 20}, {}, {10, 11, 10, 11, 10, 11, 20, 21}},
    {"Rgba8IgnoresKey", LCT_RGBA, 8, true, 1, 2, 3, {}, {1, 2, 3, 4}, 1,
     {1, 2, 3, 4}, {}, {}},
    {"Rgba16HighBytes", LCT_RGBA, 16, false, 0, 0, 0, {}, {1, 2, 3, 4, 5, 6, 7, 8}, 1,
     {1, 3, 5, 7}, {}, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"Rgb565", LCT_RGB565, 16, false, 0, 0, 0, {}, {0xCB, 0x26}, 1,
     {206, 101, 49, 255}, {200, 100, 48, 255}, {}},
    {"Rgb565Extremes", LCT_RGB565, 16, false, 0, 0, 0, {}, {0xFF, 0xFF, 0x00, 0x00}, 2,
     {255, 255, 255, 255, 0, 0, 0, 255}, {248, 252, 248, 255, 0, 0, 0, 255}, {}},
    {"Rgb565Alpha", LCT_RGB565A, 24, false, 0, 0, 0, {}, {0xCB, 0x26, 0x80}, 1,
     {206, 101, 49, 128}, {200, 100, 48, 128}, {}},
};
// clang-format on

class ReadTable : public ColorTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTable, EveryReaderGivesTheTableValues) {
  const ReadCase& c = GetParam();
  Mode in(c.type, c.depth);
  build(in, c);
  const Bytes per_pixel = c.per_pixel.empty() ? c.rgba8 : c.per_pixel;

  Mode rgba8(LCT_RGBA, 8), rgb8(LCT_RGB, 8), rgba16(LCT_RGBA, 16);
  Converted a = convert(rgba8, in, c.in, c.w, 1);
  EXPECT_EQ(a.error, 0u);
  EXPECT_EQ(a.bytes, c.rgba8);
  Converted b = convert(rgb8, in, c.in, c.w, 1);
  EXPECT_EQ(b.error, 0u);
  EXPECT_EQ(b.bytes, without_alpha(c.rgba8));
  Converted d = convert(rgba16, in, c.in, c.w, 1);
  EXPECT_EQ(d.error, 0u);
  EXPECT_EQ(d.bytes, c.rgba16.empty() ? doubled(per_pixel) : c.rgba16);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ReadTable, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                           return info.param.name;
                         });

struct WriteCase {
  const char* name;
  LodePNGColorType type;
  unsigned depth;
  Bytes expected;
};

// From RGBA (10, 20, 31, 255) and (255, 255, 254, 0): grey is the truncated
// mean, 61 / 3 = 20 and 764 / 3 = 254; grey with alpha takes red alone; 16 bits
// repeat each byte.
const WriteCase kWriteCases[] = {
    {"Grey8", LCT_GREY, 8, {20, 254}},
    {"Grey16", LCT_GREY, 16, {20, 20, 254, 254}},
    {"GreyAlpha8", LCT_GREY_ALPHA, 8, {10, 255, 255, 0}},
    {"GreyAlpha16", LCT_GREY_ALPHA, 16, {10, 10, 255, 255, 255, 255, 0, 0}},
    {"Rgb16", LCT_RGB, 16, {10, 10, 20, 20, 31, 31, 255, 255, 255, 255, 254, 254}},
    {"Rgba16",
     LCT_RGBA,
     16,
     {10, 10, 20, 20, 31, 31, 255, 255, 255, 255, 255, 255, 254, 254, 0, 0}},
};

class WriteTable : public ColorTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteTable, FromRgba8) {
  const WriteCase& c = GetParam();
  Mode in(LCT_RGBA, 8), out(c.type, c.depth);
  Converted r = convert(out, in, {10, 20, 31, 255, 255, 255, 254, 0}, 2, 1);
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(r.bytes, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, WriteTable, ::testing::ValuesIn(kWriteCases),
                         [](const ::testing::TestParamInfo<WriteCase>& info) {
                           return info.param.name;
                         });

TEST_F(ColorTest, SubByteGreyIsPackedFromTheTopBitAndAssignsFreshBytes) {
  // Greys 255, 0, 128, 127, 255 shifted right by 8 - d. The output buffer
  // starts as 0xA5 bytes: each byte's first value must replace it, and the
  // unused tail bits must come out zero.
  Mode in(LCT_GREY, 8);
  const Bytes greys = {255, 0, 128, 127, 255};
  struct {
    unsigned depth;
    Bytes expected;
  } cases[] = {
      {1, {0xA8}},              // 1 0 1 0 1 000
      {2, {0xC9, 0xC0}},        // 11 00 10 01 | 11 000000
      {4, {0xF0, 0x87, 0xF0}},  // f 0 | 8 7 | f 0
  };
  for (const auto& c : cases) {
    Mode out(LCT_GREY, c.depth);
    Converted r = convert(out, in, greys, 5, 1);
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(r.bytes, c.expected) << "depth " << c.depth;
  }
}

TEST_F(ColorTest, SixteenBitModesConvertAtSixteenBits) {
  // Between 16-bit modes grey is red alone (no mean) and keys give alpha 0
  // or 65535, all without passing through 8 bits.
  struct {
    const char* name;
    LodePNGColorType in_type;
    bool key;
    LodePNGColorType out_type;
    Bytes in;
    Bytes expected;
  } cases[] = {
      // clang-format off
      {"RgbKeyToRgba", LCT_RGB, true, LCT_RGBA, {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 7},
       {1, 2, 3, 4, 5, 6, 0, 0, 1, 2, 3, 4, 5, 7, 0xFF, 0xFF}},
      {"RgbaToGreyTakesRed", LCT_RGBA, false, LCT_GREY, {0x10, 1, 0x20, 2, 0x30, 3, 0x40, 4},
       {0x10, 1}},
      {"RgbaToGreyAlpha", LCT_RGBA, false, LCT_GREY_ALPHA, {0x10, 1, 0x20, 2, 0x30, 3, 0x40, 4},
       {0x10, 1, 0x40, 4}},
      {"GreyKeyToGreyAlpha", LCT_GREY, true, LCT_GREY_ALPHA, {1, 2, 1, 3},
       {1, 2, 0, 0, 1, 3, 0xFF, 0xFF}},
      {"GreyAlphaToRgb", LCT_GREY_ALPHA, false, LCT_RGB, {7, 8, 9, 10}, {7, 8, 7, 8, 7, 8}},
      // clang-format on
  };
  for (const auto& c : cases) {
    Mode in(c.in_type, 16), out(c.out_type, 16);
    if (c.key) in.key(0x0102, 0x0304, 0x0506);
    unsigned w = static_cast<unsigned>(c.in.size() / (lodepng_get_bpp(in.get()) / 8));
    Converted r = convert(out, in, c.in, w, 1);
    EXPECT_EQ(r.error, 0u) << c.name;
    EXPECT_EQ(r.bytes, c.expected) << c.name;
  }
}

TEST_F(ColorTest, EqualModesCopyAndKeepTheHandedOverPalette) {
  g_palettesize = 77;
  Mode in(LCT_RGB, 8), out(LCT_RGB, 8);
  Converted r = convert(out, in, {1, 2, 3, 4, 5, 6}, 2, 1);
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(r.bytes, (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(g_palettesize, 77);
  // Differing only in the key is not equal: the key becomes alpha.
  Mode keyed(LCT_RGB, 8);
  keyed.key(4, 5, 6);
  Mode rgba(LCT_RGBA, 8);
  EXPECT_EQ(convert(rgba, keyed, {1, 2, 3, 4, 5, 6}, 2, 1).bytes,
            (Bytes{1, 2, 3, 255, 4, 5, 6, 0}));
  EXPECT_EQ(g_palettesize, 0);
}

// --- RGB565 -------------------------------------------------------------

TEST_F(ColorTest, Rgb565FromRgbPacksFiveSixFive) {
  // 200 = 11001 000, 100 = 011001 00, 50 = 00110 010:
  // 11001 011 | 001 00110 = CB 26. White fills every bit.
  Mode rgb(LCT_RGB, 8), out565(LCT_RGB565, 16);
  EXPECT_EQ(convert(out565, rgb, {200, 100, 50}, 1, 1).bytes, (Bytes{0xCB, 0x26}));
  EXPECT_EQ(convert(out565, rgb, {255, 255, 255}, 1, 1).bytes, (Bytes{0xFF, 0xFF}));
  // The output is in standard order whatever the hardware settings say.
  self_png_asicOrder = 1;
  self_png_dc = 1;
  EXPECT_EQ(convert(out565, rgb, {200, 100, 50}, 1, 1).bytes, (Bytes{0xCB, 0x26}));
}

TEST_F(ColorTest, Rgb565InputByteOrderFollowsAsicOrderAndContainerInput) {
  // Hardware order is taken only with asicOrder exactly 1 and container input;
  // it reads 26 CB as 0xCB26 and delivers blue first.
  struct {
    uint8_t asic_order, dc;
    Bytes in;
    Bytes bulk, per_pixel;
  } cases[] = {
      {1, 1, {0x26, 0xCB}, {49, 101, 206}, {48, 100, 200}},
      {1, 0, {0xCB, 0x26}, {206, 101, 49}, {200, 100, 48}},
      {2, 1, {0xCB, 0x26}, {206, 101, 49}, {200, 100, 48}},
      {0, 1, {0xCB, 0x26}, {206, 101, 49}, {200, 100, 48}},
  };
  Mode in(LCT_RGB565, 16), rgb8(LCT_RGB, 8), rgb16(LCT_RGB, 16);
  for (const auto& c : cases) {
    self_png_asicOrder = c.asic_order;
    self_png_dc = c.dc;
    EXPECT_EQ(convert(rgb8, in, c.in, 1, 1).bytes, c.bulk) << int(c.asic_order) << int(c.dc);
    EXPECT_EQ(convert(rgb16, in, c.in, 1, 1).bytes, doubled(c.per_pixel))
        << int(c.asic_order) << int(c.dc);
  }
  // Grey reads like the one-pixel reader: (200 + 100 + 48) / 3 = 116, where
  // the full-range widening would give (206 + 101 + 49) / 3 = 118.
  self_png_dc = 0;
  Mode grey(LCT_GREY, 8);
  EXPECT_EQ(convert(grey, in, {0xCB, 0x26}, 1, 1).bytes, (Bytes{116}));
  Mode in_alpha(LCT_RGB565A, 24), rgba8(LCT_RGBA, 8);
  self_png_asicOrder = 1;
  self_png_dc = 1;
  EXPECT_EQ(convert(rgba8, in_alpha, {0x26, 0xCB, 0x77}, 1, 1).bytes, (Bytes{49, 101, 206, 0x77}));
}

TEST_F(ColorTest, EveryRgb565ValueThroughBothReadersInBothByteOrders) {
  // One 256 x 256 image holds every value once. The one-pixel reader must
  // give the fields with zero low bits (so packing them back is the value);
  // the whole-image reader the same top bits with the low bits repeating the
  // top ones; hardware order the same channels, blue first, from swapped bytes.
  Bytes standard(2 * 65536), swapped(2 * 65536);
  for (unsigned v = 0; v < 65536; ++v) {
    standard[2 * v] = swapped[2 * v + 1] = static_cast<unsigned char>(v >> 8);
    standard[2 * v + 1] = swapped[2 * v] = static_cast<unsigned char>(v);
  }
  Mode in(LCT_RGB565, 16), rgb8(LCT_RGB, 8), rgb16(LCT_RGB, 16), with_alpha(LCT_RGB565A, 24);
  Converted bulk = convert(rgb8, in, standard, 256, 256);
  Converted fine = convert(rgb16, in, standard, 256, 256);
  self_png_dc = 1;  // asicOrder is 1 by default
  Converted bulk_hw = convert(rgb8, in, swapped, 256, 256);
  Converted fine_hw = convert(rgb16, in, swapped, 256, 256);
  Converted passed = convert(with_alpha, in, swapped, 256, 256);
  ASSERT_EQ(bulk.error | fine.error | bulk_hw.error | fine_hw.error | passed.error, 0u);
  for (unsigned v = 0; v < 65536; ++v) {
    const unsigned char* b = &bulk.bytes[3 * v];
    const unsigned char* f = &fine.bytes[6 * v];
    const unsigned char* bh = &bulk_hw.bytes[3 * v];
    const unsigned char* fh = &fine_hw.bytes[6 * v];
    SCOPED_TRACE(v);
    ASSERT_EQ(RGB16BIT(f[0], f[2], f[4]), v);
    ASSERT_EQ(f[0] & 7, 0);
    ASSERT_EQ(f[2] & 3, 0);
    ASSERT_EQ(f[4] & 7, 0);
    for (int c = 0; c < 3; ++c) ASSERT_EQ(f[2 * c], f[2 * c + 1]);  // 8-bit values widened
    ASSERT_EQ(b[0] & 0xF8, f[0]);
    ASSERT_EQ(b[1] & 0xFC, f[2]);
    ASSERT_EQ(b[2] & 0xF8, f[4]);
    ASSERT_EQ(b[0] & 7, b[0] >> 5);
    ASSERT_EQ(b[1] & 3, b[1] >> 6);
    ASSERT_EQ(b[2] & 7, b[2] >> 5);
    ASSERT_TRUE(bh[0] == b[2] && bh[1] == b[1] && bh[2] == b[0]);
    ASSERT_TRUE(fh[0] == f[4] && fh[2] == f[2] && fh[4] == f[0]);
    // Into RGB565 with alpha the two bytes pass unchanged in either order.
    ASSERT_TRUE(passed.bytes[3 * v] == swapped[2 * v] &&
                passed.bytes[3 * v + 1] == swapped[2 * v + 1] && passed.bytes[3 * v + 2] == 255);
  }
}

TEST_F(ColorTest, Rgb565TargetsFromTheOtherLayouts) {
  struct {
    const char* name;
    LodePNGColorType in_type;
    unsigned in_depth;
    LodePNGColorType out_type;
    Bytes in;
    unsigned w;
    Bytes expected;
  } cases[] = {
      // clang-format off
      // Alpha dropped, exactly two bytes a pixel.
      {"AlphaToPlain", LCT_RGB565A, 24, LCT_RGB565, {0xCB, 0x26, 0x80, 0x12, 0x34, 0x56}, 2,
       {0xCB, 0x26, 0x12, 0x34}},
      // No key: every pixel opaque.
      {"RgbToAlpha", LCT_RGB, 8, LCT_RGB565A, {200, 100, 50, 255, 255, 255}, 2,
       {0xCB, 0x26, 255, 0xFF, 0xFF, 255}},
      // 16-bit input takes the high bytes without diffusion: (7, 3, 7) twice
      // gives 00 00 twice; 8-bit input carries (3, 1, 3) to the second pixel,
      // making it (10, 4, 10): 00001 000 | 001 00001.
      {"Rgb16NoDiffusion", LCT_RGB, 16, LCT_RGB565,
       {7, 0xFF, 3, 0xFF, 7, 0xFF, 7, 0xFF, 3, 0xFF, 7, 0xFF}, 2, {0, 0, 0, 0}},
      {"Rgb8Diffuses", LCT_RGB, 8, LCT_RGB565, {7, 3, 7, 7, 3, 7}, 2, {0, 0, 0x08, 0x21}},
      // Grey 2 bits: 2 -> 170 = 10101 010 / 101010 10: 10101 101 | 010 10101.
      {"Grey2", LCT_GREY, 2, LCT_RGB565A, {0x80}, 1, {0xAD, 0x55, 255}},
      // Grey with alpha 16: high bytes 0xFF and 0x12.
      {"GreyAlpha16", LCT_GREY_ALPHA, 16, LCT_RGB565A, {0xFF, 0, 0x12, 0x34}, 1,
       {0xFF, 0xFF, 0x12}},
      // RGBA 16: high bytes only, alpha high byte.
      {"Rgba16", LCT_RGBA, 16, LCT_RGB565A, {200, 9, 100, 9, 50, 9, 0x40, 9}, 1,
       {0xCB, 0x26, 0x40}},
      // clang-format on
  };
  for (const auto& c : cases) {
    Mode in(c.in_type, c.in_depth), out(c.out_type, c.out_type == LCT_RGB565 ? 16 : 24);
    Converted r = convert(out, in, c.in, c.w, 1);
    EXPECT_EQ(r.error, 0u) << c.name;
    EXPECT_EQ(r.bytes, c.expected) << c.name;
  }
  // Palette: the entry's color and alpha; past the entries black, opaque.
  Mode pal(LCT_PALETTE, 8), out(LCT_RGB565A, 24);
  pal.entry(200, 100, 50, 7);
  EXPECT_EQ(convert(out, pal, {0, 1}, 2, 1).bytes, (Bytes{0xCB, 0x26, 7, 0, 0, 255}));
}

// Palette pixels are never diffused, so each output pixel is its entry's
// RGBA 8 reading packed on its own: every index a depth can hold, with a
// palette short of the indices (past it: opaque black), a full one, and
// neighbours whose entries would diffuse if they were RGB.
TEST_F(ColorTest, PaletteToRgb565IsEachEntryPackedAlone) {
  std::mt19937 rng(565);
  for (unsigned depth : {1u, 2u, 4u, 8u}) {
    const unsigned indices = 1u << depth;
    for (unsigned entries : {indices / 2, indices}) {
      Mode pal(LCT_PALETTE, depth);
      for (unsigned k = 0; k < entries; ++k)
        pal.entry(static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng()),
                  static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng()));
      // Every index twice in a row, then in random order, over 2 rows.
      std::vector<unsigned> order;
      for (unsigned k = 0; k < indices; ++k) order.insert(order.end(), {k, k});
      for (unsigned k = 0; k < 2 * indices; ++k) order.push_back(rng() % indices);
      const unsigned w = static_cast<unsigned>(order.size()) / 2, h = 2;
      Bytes in((order.size() * depth + 7) / 8, 0);
      for (size_t i = 0; i < order.size(); ++i)
        in[i * depth / 8] |= static_cast<unsigned char>(order[i] << (8 - depth - i * depth % 8));
      Mode rgba8(LCT_RGBA, 8), plain(LCT_RGB565, 16), alpha(LCT_RGB565A, 24);
      const Converted read = convert(rgba8, pal, in, w, h);
      ASSERT_EQ(read.error, 0u);
      Bytes want_plain, want_alpha;
      for (size_t i = 0; i < order.size(); ++i) {
        const unsigned char* p = read.bytes.data() + 4 * i;
        const uint16_t v = RGB16BIT(p[0], p[1], p[2]);
        const unsigned char hi = static_cast<unsigned char>(v >> 8), lo = static_cast<unsigned char>(v);
        want_plain.insert(want_plain.end(), {hi, lo});
        want_alpha.insert(want_alpha.end(), {hi, lo, p[3]});
      }
      const Converted got_plain = convert(plain, pal, in, w, h);
      const Converted got_alpha = convert(alpha, pal, in, w, h);
      EXPECT_EQ(got_plain.error, 0u);
      EXPECT_EQ(got_alpha.error, 0u);
      EXPECT_EQ(got_plain.bytes, want_plain) << depth << " bits, " << entries << " entries";
      EXPECT_EQ(got_alpha.bytes, want_alpha) << depth << " bits, " << entries << " entries";
    }
  }
}

// --- Error diffusion -----------------------------------------------------

// A 3 x 3 RGB image worked through by hand. Errors are the dropped bits
// (v & 7 for red and blue, v & 3 for green); for e <= 7, e*7/16 is 3 at most,
// e*3/16 is 1 for e >= 6, e*5/16 is 1 for e 4..6 and 2 for 7, e/16 is 0.
//  P00 (7,3,250): e (7,3,2). Right +3,+1,+0; below +2.      -> 00 1F
//  P01 (100,50,5)+(3,1,0) = (103,51,5): e (7,3,5). Right +3,+1,+2;
//      below-left +1 red; below +2 red, +1 blue.            -> 61 80
//  P02 (254,255,0)+(3,1,2) = (255,255,2), both sums limited: e (7,3,2).
//      Below-left +1 red; below +2 red.                      -> FF E0
//  P10 (0,0,0)+(2+1,0,0) = (3,0,0): e (3,0,0). Right +1 red. -> 00 00
//  P11 (253,130,6)+(2+1,0,1)+(1,0,0): red limited at 255 on the first
//      addition and stays there, blue 7: e (7,2,7). Right +3,+0,+3;
//      below-left +1,0,+1; below +2,0,+2.                     -> FC 00
//  P12 (6,9,255)+(2,0,0)+(3,0,3) = (11,9,255): e (3,1,7).
//      Below-left +1 blue; below +2 blue.                    -> 08 5F
//  P20 (13,14,15)+(0+1,0,0+1) = (14,14,16): e (6,2,0). Right +2 red. -> 08 62
//  P21 (255,255,255), every addition limited: e (7,3,7). Right +3,+1,+3. -> FF FF
//  P22 (80,90,100)+(0,0,2)+(3,1,3) = (83,91,105).            -> 52 CD
// (Undiffused, P22 would be 52 CC.)
// clang-format off
const Bytes kDiffusionInput = {
    7,   3,   250,   100, 50,  5,     254, 255, 0,
    0,   0,   0,     253, 130, 6,     6,   9,   255,
    13,  14,  15,    255, 255, 255,   80,  90,  100};
const Bytes kDiffusionOutput = {
    0x00, 0x1F,   0x61, 0x80,   0xFF, 0xE0,
    0x00, 0x00,   0xFC, 0x00,   0x08, 0x5F,
    0x08, 0x62,   0xFF, 0xFF,   0x52, 0xCD};
// clang-format on

TEST_F(ColorTest, ErrorDiffusionMatchesTheHandWorkedImage) {
  Mode rgb(LCT_RGB, 8), out565(LCT_RGB565, 16);
  const Bytes input = kDiffusionInput;
  Converted r = convert(out565, rgb, input, 3, 3);
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(r.bytes, kDiffusionOutput);
  EXPECT_EQ(input, kDiffusionInput);  // the caller's pixels are left alone

  // RGBA input diffuses the same colors and keeps each pixel's alpha.
  Bytes rgba_in;
  for (size_t i = 0; i < 9; ++i) {
    rgba_in.insert(rgba_in.end(), kDiffusionInput.begin() + 3 * i,
                   kDiffusionInput.begin() + 3 * i + 3);
    rgba_in.push_back(static_cast<unsigned char>(i * 30));
  }
  Mode rgba(LCT_RGBA, 8), out565a(LCT_RGB565A, 24);
  Converted ra = convert(out565a, rgba, rgba_in, 3, 3);
  Converted rp = convert(out565, rgba, rgba_in, 3, 3);
  EXPECT_EQ(rp.bytes, kDiffusionOutput);
  ASSERT_EQ(ra.bytes.size(), 27u);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(ra.bytes[3 * i], kDiffusionOutput[2 * i]);
    EXPECT_EQ(ra.bytes[3 * i + 1], kDiffusionOutput[2 * i + 1]);
    EXPECT_EQ(ra.bytes[3 * i + 2], i * 30);
  }
}

TEST_F(ColorTest, ColorKeyIsComparedWithThePixelAsStored) {
  // Key (10,4,10). The second pixel reaches it only through the error the
  // first passes on: (7,3,7) + (3,1,3), and stays opaque. Its own error
  // (2,0,2) passes nothing, so the third stays (7,3,7) and hands (3,1,3) to
  // the fourth, which is the key as stored and stays transparent though the
  // diffusion moved it.
  Mode rgb(LCT_RGB, 8), out(LCT_RGB565A, 24);
  rgb.key(10, 4, 10);
  Converted r = convert(out, rgb, {7, 3, 7, 7, 3, 7, 7, 3, 7, 10, 4, 10}, 4, 1);
  ASSERT_EQ(r.bytes.size(), 12u);
  EXPECT_EQ(r.bytes[2], 255);
  EXPECT_EQ(r.bytes[5], 255);
  EXPECT_EQ(r.bytes[8], 255);
  EXPECT_EQ(r.bytes[11], 0);
}

// The diffusion as a literal in-place loop over a copy: every neighbour
// updated at once, each sum limited to 255 as it is made.
Bytes reference_diffusion(const Bytes& stored, unsigned w, unsigned h, unsigned channels, bool alpha_out,
                          const LodePNGColorMode* mode) {
  Bytes image = stored;
  auto add = [&](size_t x, size_t y, unsigned c, unsigned v) {
    unsigned char& s = image[(y * w + x) * channels + c];
    s = static_cast<unsigned char>(s + v > 255 ? 255 : s + v);
  };
  Bytes out;
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      const unsigned char* p = &image[(y * w + x) * channels];
      const unsigned char* q = &stored[(y * w + x) * channels];
      unsigned char r = p[0], g = p[1], b = p[2], a = channels == 4 ? p[3] : 0;
      const unsigned e[3] = {unsigned(r - closest_rb(r)), unsigned(g - closest_g(g)),
                             unsigned(b - closest_rb(b))};
      for (unsigned c = 0; c < 3; ++c) {
        if (x + 1 < w) add(x + 1, y, c, e[c] * 7 / 16);
        if (y + 1 < h) {
          if (x > 0) add(x - 1, y + 1, c, e[c] * 3 / 16);
          add(x, y + 1, c, e[c] * 5 / 16);
          if (x + 1 < w) add(x + 1, y + 1, c, e[c] * 1 / 16);
        }
      }
      out.push_back(static_cast<unsigned char>((r & 0xF8) | (g >> 5)));
      out.push_back(static_cast<unsigned char>(((g >> 2) & 7) << 5 | (b >> 3)));
      if (alpha_out) {
        if (channels == 4)
          out.push_back(a);
        else
          // The key is compared with the pixel as stored, not as diffused.
          out.push_back(mode->key_present && q[0] == mode->key_red && q[1] == mode->key_green &&
                                q[2] == mode->key_blue
                            ? 0
                            : 255);
      }
    }
  }
  return out;
}

TEST_F(ColorTest, ErrorDiffusionEqualsTheInPlaceDefinitionOnRandomImages) {
  std::mt19937 rng(20180611);
  // Values near 255 on purpose, so limited sums are frequent.
  auto sample = [&] {
    return static_cast<unsigned char>(rng() % 3 ? rng() % 256 : 248 + rng() % 8);
  };
  const unsigned shapes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {5, 4}, {33, 17}, {64, 3}};
  for (const auto& shape : shapes) {
    const unsigned w = shape[0], h = shape[1];
    for (unsigned channels : {3u, 4u}) {
      Bytes image(size_t(w) * h * channels);
      for (unsigned char& v : image) v = sample();
      Mode in(channels == 4 ? LCT_RGBA : LCT_RGB, 8);
      if (channels == 3)
        in.key(image[3 * (w * h / 2)], image[3 * (w * h / 2) + 1], image[3 * (w * h / 2) + 2]);
      Mode plain(LCT_RGB565, 16), with_alpha(LCT_RGB565A, 24);
      SCOPED_TRACE(::testing::Message() << w << " x " << h << ", " << channels << " channels");
      EXPECT_EQ(convert(plain, in, image, w, h).bytes,
                reference_diffusion(image, w, h, channels, false, in.get()));
      EXPECT_EQ(convert(with_alpha, in, image, w, h).bytes,
                reference_diffusion(image, w, h, channels, true, in.get()));
    }
  }
}

// --- Palettes ------------------------------------------------------------

TEST_F(ColorTest, EightBitPaletteIsHandedOverWithTheIndices) {
  g_palettesize = 77;
  Mode in(LCT_PALETTE, 8), out(LCT_PALETTE, 8);
  in.entry(1, 2, 3, 4).entry(5, 6, 7, 8).entry(9, 10, 11, 12);
  Converted r = convert(out, in, {2, 0, 1, 7}, 4, 1);
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(r.bytes, (Bytes{2, 0, 1, 7}));  // copied, even the index past the entries
  EXPECT_EQ(g_palettesize, 3);
  EXPECT_EQ(Bytes(g_palette, g_palette + 12), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST_F(ColorTest, NarrowPaletteKeepsItsIndicesAndHandsItsPaletteOver) {
  // Entries 0 and 2 are the same color, and each index keeps its own value.
  struct Case {
    unsigned depth;
    Bytes packed;
    Bytes indices;
  };
  const Case kCases[] = {
      {4, {0x01, 0x23}, {0, 1, 2, 3}},
      {2, {0x1B}, {0, 1, 2, 3}},          // 00 01 10 11
      {1, {0x40}, {0, 1, 0, 0}},          // 0 1 0 0, the rest of the byte unused
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.depth);
    g_palettesize = 77;
    Mode in(LCT_PALETTE, c.depth), out(LCT_PALETTE, 8);
    in.entry(1, 2, 3, 4).entry(5, 6, 7, 8);
    if (c.depth > 1) in.entry(1, 2, 3, 4).entry(9, 9, 9, 9);
    Converted r = convert(out, in, c.packed, 4, 1);
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(r.bytes, c.indices);
    const unsigned entries = c.depth > 1 ? 4 : 2;
    ASSERT_EQ(g_palettesize, entries);
    const Bytes expected = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 9, 9, 9, 9};
    EXPECT_EQ(Bytes(g_palette, g_palette + 4 * entries), Bytes(expected.begin(), expected.begin() + 4 * entries));
  }
}

TEST_F(ColorTest, IntoAGivenPalette) {
  // Indices 3 0 2 1 3 at 2 bits: 11 00 10 01 | 11 000000.
  Mode rgba(LCT_RGBA, 8), out(LCT_PALETTE, 2);
  out.entry(0, 0, 0).entry(10, 10, 10).entry(20, 20, 20, 0).entry(30, 30, 30);
  Converted r = convert(
      out, rgba, {30, 30, 30, 255, 0, 0, 0, 255, 20, 20, 20, 0, 10, 10, 10, 255, 30, 30, 30, 255},
      5, 1);
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(r.bytes, (Bytes{0xC9, 0xC0}));
  // The alpha is part of the color: the same RGB with another alpha is absent.
  EXPECT_EQ(convert(out, rgba, {20, 20, 20, 255}, 1, 1).error, 82u);
}

TEST_F(ColorTest, MissingPaletteColorStopsAtThatPixel) {
  Mode rgb(LCT_RGB, 8), bare(LCT_PALETTE, 8);
  Converted none = convert(bare, rgb, {1, 2, 3, 4, 5, 6}, 2, 1);
  EXPECT_EQ(none.error, 82u);
  EXPECT_EQ(none.bytes, (Bytes{kMarker, kMarker}));  // nothing written

  Mode given(LCT_PALETTE, 8);
  given.entry(1, 2, 3).entry(4, 5, 6);
  Converted partial = convert(given, rgb, {4, 5, 6, 1, 2, 3, 7, 7, 7, 1, 2, 3}, 4, 1);
  EXPECT_EQ(partial.error, 82u);
  EXPECT_EQ(partial.bytes, (Bytes{1, 0, kMarker, kMarker}));

  // A 4-bit target addresses only the first 16 entries.
  Mode sixteen(LCT_PALETTE, 4);
  for (unsigned i = 0; i < 17; ++i) sixteen.entry(static_cast<unsigned char>(i), 0, 0);
  EXPECT_EQ(convert(sixteen, rgb, {15, 0, 0}, 1, 1).bytes, (Bytes{0xF0}));
  EXPECT_EQ(convert(sixteen, rgb, {16, 0, 0}, 1, 1).error, 82u);
}

// --- Refusals --------------------------------------------------------------

TEST_F(ColorTest, LayoutsOutsideTheColorTypeTableAreRefused) {
  // A type 8 mode at 8 bits has 1-byte pixels by its bpp, while the RGB565
  // code reads and writes 2: converting it would leave the buffers.
  struct {
    LodePNGColorType out_type;
    unsigned out_depth;
    LodePNGColorType in_type;
    unsigned in_depth;
  } cases[] = {
      {LCT_RGB565, 8, LCT_RGB, 8},   {LCT_RGB, 8, LCT_RGB565, 8},
      {LCT_RGB565A, 16, LCT_RGB, 8}, {LCT_PALETTE, 16, LCT_RGB, 8},
      {LCT_RGBA, 8, LCT_GREY, 3},    {static_cast<LodePNGColorType>(5), 8, LCT_RGB, 8},
  };
  for (const auto& c : cases) {
    Mode out(c.out_type, c.out_depth), in(c.in_type, c.in_depth);
    Bytes pixels(64, 0);
    Converted r = convert(out, in, pixels, 2, 2);
    EXPECT_EQ(r.error, 59u) << c.out_type << "/" << c.out_depth << " from " << c.in_type << "/"
                            << c.in_depth;
    EXPECT_EQ(r.bytes, Bytes(r.bytes.size(), kMarker));
  }
  // Identical modes are a plain copy of their own size, whatever they are.
  Mode odd(LCT_RGB565, 8);
  EXPECT_EQ(convert(odd, odd, {1, 2, 3, 4}, 2, 2).bytes, (Bytes{1, 2, 3, 4}));
}

TEST_F(ColorTest, PixelCountsBeyondThirtyTwoBitsAreRefused) {
  // 65536 x 65536 pixels wrap the 32-bit count to 0: the buffers sized by it
  // are empty, and nothing may be read or written.
  Mode rgb(LCT_RGB, 8), rgba(LCT_RGBA, 8);
  unsigned char in[1] = {0}, out[1] = {kMarker};
  EXPECT_EQ(lodepng_convert(out, in, rgba.get(), rgb.get(), 65536, 65536), 92u);
  // 2^30 RGBA 16 pixels need 2^33 bytes.
  Mode rgba16(LCT_RGBA, 16);
  EXPECT_EQ(lodepng_convert(out, in, rgba16.get(), rgb.get(), 1u << 15, 1u << 15), 92u);
  EXPECT_EQ(out[0], kMarker);
}

TEST_F(ColorTest, AllocationFailureIsReportedAs83) {
  SKIP_WITHOUT_FAILING_ALLOC();
  Mode rgb(LCT_RGB, 8), out565(LCT_RGB565, 16), pal(LCT_PALETTE, 8);
  pal.entry(1, 2, 3);
  const Bytes pixels = {1, 2, 3, 1, 2, 3};
  for (const Mode* out : {&out565, &pal}) {
    Bytes target(lodepng_get_raw_size(2, 1, out->get()));
    unsigned error;
    {
      failing_alloc::Guard guard(0);
      error = lodepng_convert(target.data(), pixels.data(), out->get(), rgb.get(), 2, 1);
    }
    EXPECT_EQ(error, 83u) << out->get()->color_type;
    EXPECT_EQ(lodepng_convert(target.data(), pixels.data(), out->get(), rgb.get(), 2, 1), 0u);
  }
}

}  // namespace

namespace {

// The plain loops into RGBA 8 (the whole-image ones and the decoder's
// row-by-row ones, vector paths included) at every pixel count around their
// block sizes, against the definitions written out per pixel; the input
// buffer has exactly the pixels' size, so a read past it shows under the
// memory checkers.
TEST_F(ColorTest, IntoRgba8AtEveryCountMatchesTheDefinition) {
  std::mt19937 rng(5);
  for (LodePNGColorType type : {LCT_RGB, LCT_GREY, LCT_GREY_ALPHA, LCT_PALETTE}) {
    Mode in(type, 8);
    if (type == LCT_PALETTE)
      for (unsigned k = 0; k < 5; ++k) in.entry(static_cast<unsigned char>(10 * k), 7, static_cast<unsigned char>(k), 200);
    const unsigned channels = type == LCT_RGB ? 3 : type == LCT_GREY_ALPHA ? 2 : 1;
    for (unsigned count = 1; count <= 70; ++count) {
      Bytes pixels(size_t{count} * channels);
      for (auto& b : pixels) b = static_cast<unsigned char>(type == LCT_PALETTE ? rng() % 7 : rng());
      Bytes want;
      for (unsigned i = 0; i < count; ++i) {
        const unsigned char* p = pixels.data() + size_t{i} * channels;
        if (type == LCT_RGB) {
          want.insert(want.end(), {p[0], p[1], p[2], 255});
        } else if (type == LCT_GREY) {
          want.insert(want.end(), {p[0], p[0], p[0], 255});
        } else if (type == LCT_GREY_ALPHA) {
          want.insert(want.end(), {p[0], p[0], p[0], p[1]});
        } else if (p[0] < 5) {
          want.insert(want.end(), {static_cast<unsigned char>(10 * p[0]), 7, p[0], 200});
        } else {
          want.insert(want.end(), {0, 0, 0, 255});  // past the palette
        }
      }
      Mode rgba(LCT_RGBA, 8);
      const Converted row = convert(rgba, in, pixels, count, 1);
      ASSERT_EQ(row.error, 0u);
      ASSERT_EQ(row.bytes, want) << "type " << type << ", " << count << " pixels";
      Rgba8Rows rows;
      ASSERT_TRUE(rgba8_rows_supported(in.get()));
      rgba8_rows_init(&rows, in.get());
      Bytes out(want.size(), kMarker);
      rgba8_rows_convert(&rows, out.data(), pixels.data(), count);
      ASSERT_EQ(out, want) << "rows, type " << type << ", " << count << " pixels";
    }
  }
}

}  // namespace
