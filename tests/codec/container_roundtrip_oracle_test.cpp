// Containers written by the encoder read back exactly: in each of the
// service's seven color modes, each stream variant, with and without filter
// bytes, over several windows and row-group sizes, whole and one row group at
// a time. The expected geometry (group count, group offsets, stream bounds)
// is parsed from the container bytes here, independently of the reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/errors.h"
#include "codec/state.h"
#include "convert/settings.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Mode {
  LodePNGColorType type;
  unsigned depth;
};

const Mode kServiceModes[] = {{LCT_GREY, 8}, {LCT_GREY_ALPHA, 8}, {LCT_RGB, 8},       {LCT_RGBA, 8},
                              {LCT_PALETTE, 8}, {LCT_RGB565, 16}, {LCT_RGB565A, 24}};

unsigned be16(const Bytes& b, size_t at) { return unsigned(b[at]) << 8 | b[at + 1]; }
unsigned be32(const Bytes& b, size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }

// Pixels with runs and repeats, so that the matcher finds back-references
// inside and across row groups.
Bytes make_pixels(unsigned w, unsigned h, const Mode& mode, unsigned palette_entries) {
  const unsigned bytes_per_pixel = lodepng_get_raw_size_lct(1, 1, mode.type, mode.depth);
  Bytes out(size_t(w) * h * bytes_per_pixel);
  uint32_t seed = 12345;
  for (size_t i = 0; i < out.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    const size_t pixel = i / bytes_per_pixel;
    const bool run = (pixel / 5) % 3 == 0;
    unsigned char v = run ? static_cast<unsigned char>(pixel / 15 + i % bytes_per_pixel * 40)
                          : static_cast<unsigned char>(seed >> 16);
    if (mode.type == LCT_PALETTE) v = static_cast<unsigned char>(v % palette_entries);
    out[i] = v;
  }
  return out;
}

struct Container {
  unsigned error = 1;
  Bytes bytes;
};

struct EncodeSetup {
  unsigned variant;      // 1 to 4
  unsigned filterless;   // value of self_png_ecFilterless
  unsigned window;
  unsigned rows_per_group;
  unsigned palette_entries;
};

Container encode(const Bytes& pixels, unsigned w, unsigned h, const Mode& mode, const EncodeSetup& s) {
  inital_parameter();
  self_png_ec = 1;
  self_png_ecMultiBlock = (s.variant == 2 || s.variant == 4) ? 1 : 0;
  self_png_ecOneHuffcode = (s.variant >= 3) ? 1 : 0;
  self_png_ecFilterless = static_cast<uint8_t>(s.filterless);
  self_png_ecWinSize = s.window;
  self_png_ecRowSize = s.rows_per_group;
  if (mode.type == LCT_PALETTE) {
    for (unsigned i = 0; i < s.palette_entries; ++i) {
      g_palette[4 * i + 0] = static_cast<uint8_t>(i * 7);
      g_palette[4 * i + 1] = static_cast<uint8_t>(255 - i);
      g_palette[4 * i + 2] = static_cast<uint8_t>(i * 3 + 1);
      g_palette[4 * i + 3] = static_cast<uint8_t>(i % 2 ? 255 : i);
    }
    g_palettesize = static_cast<uint16_t>(s.palette_entries);
  }
  Container c;
  unsigned char* out = nullptr;
  unsigned size = 0;
  LodePNGState state;
  c.error = lodepng_encode_memory(&out, &size, pixels.data(), w, h, mode.type, mode.depth, &state);
  if (out) c.bytes.assign(out, out + size);
  std::free(out);
  return c;
}

struct DecodeResult {
  unsigned error = 1;
  unsigned w = 0, h = 0;
  Bytes pixels;
};

DecodeResult decode(const Bytes& container, const Mode& mode, uint32_t line) {
  inital_parameter();
  self_png_dc = 1;
  self_png_dcIndicatedLineBlock = line;
  DecodeResult r;
  unsigned char* out = nullptr;
  r.error = lodepng_decode_memory(&out, &r.w, &r.h, container.data(), unsigned(container.size()), mode.type,
                                  mode.depth);
  if (out) r.pixels.assign(out, out + lodepng_get_raw_size_lct(r.w, r.h, mode.type, mode.depth));
  std::free(out);
  return r;
}

std::string describe(const Mode& m, const EncodeSetup& s) {
  return "mode " + std::to_string(m.type) + "/" + std::to_string(m.depth) + " variant " +
         std::to_string(s.variant) + " filterless " + std::to_string(s.filterless) + " window " +
         std::to_string(s.window) + " rows/group " + std::to_string(s.rows_per_group) + " palette " +
         std::to_string(s.palette_entries);
}

void check_roundtrip(const Mode& mode, const EncodeSetup& s, unsigned w, unsigned h) {
  SCOPED_TRACE(describe(mode, s));
  const Bytes pixels = make_pixels(w, h, mode, s.palette_entries);
  const Container c = encode(pixels, w, h, mode, s);
  ASSERT_EQ(c.error, 0u) << lodepng_error_text(c.error);
  const unsigned bpp = lodepng_get_raw_size_lct(1, 1, mode.type, mode.depth) * 8;
  const unsigned row_bytes = w * bpp / 8;
  const unsigned palette_bytes = mode.type == LCT_PALETTE ? 4 * s.palette_entries : 0;
  const unsigned payload = 16 + palette_bytes;
  ASSERT_GT(c.bytes.size(), payload + 4);

  // Whole image.
  DecodeResult whole = decode(c.bytes, mode, 0xFFFFFFFFu);
  ASSERT_EQ(whole.error, 0u) << lodepng_error_text(whole.error);
  EXPECT_EQ(whole.w, w);
  EXPECT_EQ(whole.h, h);
  EXPECT_TRUE(whole.pixels == pixels);
  EXPECT_EQ(self_png_dcW, w);
  EXPECT_EQ(self_png_dcH, h);
  EXPECT_EQ(self_png_dcBpp, bpp);
  EXPECT_EQ(self_png_dcWinSize, s.window & 0xFFFF);
  EXPECT_EQ(self_png_dcLodeInfo.container_variant, s.variant);
  EXPECT_EQ(self_png_dcLodeInfo.container_size, c.bytes.size());
  EXPECT_EQ(self_png_dcLodeInfo.container_window, s.window & 0xFFFF);
  EXPECT_EQ(self_png_dcLodeInfo.color_mode.color_type, mode.type);
  EXPECT_EQ(self_png_dcLodeInfo.color_mode.bit_depth, mode.depth);
  EXPECT_EQ(self_png_dcFilterless, s.filterless & 15);
  EXPECT_EQ(OPTIONAL_PALETTE_SIZE, palette_bytes);
  if (mode.type == LCT_PALETTE) {
    EXPECT_EQ(g_palettesize, s.palette_entries);
  }

  const bool groups = s.variant == 2 || s.variant == 4;
  EXPECT_EQ(self_png_dcMultiBlock, groups ? 1 : 0);
  EXPECT_EQ(self_png_dcOneHuffcode, s.variant >= 3 ? 1 : 0);
  if (!groups) {
    // Without row groups a row index selects nothing: the whole image comes back.
    DecodeResult any = decode(c.bytes, mode, h / 2);
    ASSERT_EQ(any.error, 0u) << lodepng_error_text(any.error);
    EXPECT_EQ(any.h, h);
    EXPECT_TRUE(any.pixels == pixels);
    EXPECT_EQ(self_png_dcIndicatedLineBlock, h / 2);
    return;
  }

  const unsigned rows = be16(c.bytes, payload);
  const unsigned count = be16(c.bytes, payload + 2);
  const unsigned table_end = payload + 4 + 4 * count;
  EXPECT_EQ(rows, std::min(s.rows_per_group, h));
  ASSERT_EQ(count, (h + rows - 1) / rows);
  EXPECT_EQ(self_png_dcRowSize, rows);
  EXPECT_EQ(g_chunkLength, c.bytes.size() - table_end);

  for (unsigned g = 0; g < count; ++g) {
    SCOPED_TRACE(::testing::Message() << "group " << g);
    const unsigned first_row = g * rows;
    const unsigned group_rows = std::min(rows, h - first_row);
    const unsigned start = be32(c.bytes, payload + 4 + 4 * g);
    const unsigned end = g + 1 == count ? unsigned(c.bytes.size()) - 4 : be32(c.bytes, payload + 8 + 4 * g);
    // Any row of the group selects it; try its first and its last row.
    for (unsigned line : {first_row, first_row + group_rows - 1}) {
      DecodeResult one = decode(c.bytes, mode, line);
      ASSERT_EQ(one.error, 0u) << lodepng_error_text(one.error) << " row " << line;
      EXPECT_EQ(one.w, w);
      EXPECT_EQ(one.h, group_rows);
      EXPECT_EQ(self_png_dcH, group_rows);
      EXPECT_EQ(self_png_dcIndicatedLineBlock, line);
      EXPECT_EQ(g_chunkLength, end - start);
      Bytes want(pixels.begin() + size_t(first_row) * row_bytes,
                 pixels.begin() + size_t(first_row + group_rows) * row_bytes);
      EXPECT_TRUE(one.pixels == want) << "row " << line;
    }
  }
  // A row index beyond the image is lowered to the last row, for good.
  DecodeResult beyond = decode(c.bytes, mode, h + 5);
  ASSERT_EQ(beyond.error, 0u);
  EXPECT_EQ(self_png_dcIndicatedLineBlock, h - 1);
  EXPECT_EQ(beyond.h, h - (count - 1) * rows);
}

TEST(ContainerRoundtrip, EveryModeVariantFilterAndWindow) {
  for (const Mode& mode : kServiceModes)
    for (unsigned variant = 1; variant <= 4; ++variant)
      for (unsigned filterless : {255u, 1u})
        for (unsigned window : {256u, 8192u, 32768u}) {
          const unsigned palette = mode.type == LCT_PALETTE ? 37 : 0;
          check_roundtrip(mode, {variant, filterless, window, 4, palette}, 19, 23);
        }
}

TEST(ContainerRoundtrip, RowGroupSizes) {
  // 1 row a group, a size that does not divide the height, and one larger
  // than the image (lowered to the height: a single group).
  for (const Mode& mode : {Mode{LCT_RGB565, 16}, Mode{LCT_RGBA, 8}, Mode{LCT_GREY, 8}})
    for (unsigned variant : {2u, 4u})
      for (unsigned rows : {1u, 7u, 32u}) check_roundtrip(mode, {variant, 0, 8192, rows, 0}, 33, 20);
}

TEST(ContainerRoundtrip, PaletteSizes) {
  // An empty palette, a single entry, and all 256 (whose count byte wraps to
  // 0 and is told apart by the header's mark).
  for (unsigned entries : {1u, 16u, 256u})
    for (unsigned variant : {1u, 4u})
      check_roundtrip({LCT_PALETTE, 8}, {variant, 255, 8192, 4, entries}, 17, 9);
}

TEST(ContainerRoundtrip, SixteenPaletteEntriesPlaceTheStreamAtByte80) {
  const Mode mode{LCT_PALETTE, 8};
  const Bytes pixels = make_pixels(8, 8, mode, 16);
  const Container c = encode(pixels, 8, 8, mode, {4, 0, 8192, 4, 16});
  ASSERT_EQ(c.error, 0u);
  DecodeResult r = decode(c.bytes, mode, 0xFFFFFFFFu);
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(OPTIONAL_PALETTE_SIZE, 64u);
  // Row-group word at 80: 4 rows, 2 groups; group 0 starts after the table.
  EXPECT_EQ(be32(c.bytes, 80), 0x00040002u);
  EXPECT_GE(be32(c.bytes, 84), 92u);
}

TEST(ContainerRoundtrip, EmptyPaletteImage) {
  // Color type 3 with no palette handed over: count 0, mark 0, and the stream
  // at byte 16. Indices without a palette decode to themselves.
  const Mode mode{LCT_PALETTE, 8};
  inital_parameter();
  const Bytes pixels(6 * 4, 0);
  const Container c = encode(pixels, 6, 4, mode, {2, 255, 8192, 4, 0});
  ASSERT_EQ(c.error, 0u);
  EXPECT_EQ(c.bytes[13], 0);
  EXPECT_EQ(c.bytes[14], 0);
  DecodeResult r = decode(c.bytes, mode, 0xFFFFFFFFu);
  EXPECT_EQ(OPTIONAL_PALETTE_SIZE, 0u);
  EXPECT_EQ(self_png_dcLodeInfo.color_mode.palette_size, 0u);
  EXPECT_EQ(r.h, 4u);
}

}  // namespace
