// The encoder's container form: header bytes for every color mode the service
// writes, every stream variant, filter flag and window; the palette block and
// its 256-entry mark; the published working values; and the stream itself,
// inflated by zlib wherever it is plain deflate (variants without a shared
// code, and every variant under fixed or stored blocks), otherwise read back
// by our own decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "codec/encode_test_support.h"
#include "codec/encoder.h"
#include "codec/state.h"
#include "convert/service_preset.h"
#include "convert/settings.h"
#include "support/png_writer_check.h"
#include "support/zlib_oracle.h"

namespace {

using encode_test::Encoded;
using encode_test::State;

class EncoderContainer : public ::testing::Test {
 protected:
  void SetUp() override { inital_parameter(); }
  void TearDown() override { inital_parameter(); }
};

uint32_t be32(const std::vector<unsigned char>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::vector<unsigned char> slice(const std::vector<unsigned char>& b, size_t from, size_t to) {
  return std::vector<unsigned char>(b.begin() + from, b.begin() + to);
}

struct ServiceMode {
  unsigned type, depth, bytes_per_pixel;
};
const ServiceMode kServiceModes[] = {{0, 8, 1}, {2, 8, 3}, {3, 8, 1}, {4, 8, 2},
                                     {6, 8, 4}, {8, 16, 2}, {12, 24, 3}};

// Scanlines under filter strategy 0: each row behind a filter byte 0, or the
// bare pixel rows when the container drops the filter bytes.
std::vector<unsigned char> plain_scanlines(const std::vector<unsigned char>& image, unsigned h, size_t row,
                                           bool filter_bytes) {
  std::vector<unsigned char> out;
  for (unsigned y = 0; y < h; ++y) {
    if (filter_bytes) out.push_back(0);
    out.insert(out.end(), image.begin() + y * row, image.begin() + (y + 1) * row);
  }
  return out;
}

struct StreamLayout {
  unsigned palette_bytes;  // P
  unsigned variant;
  unsigned block_type;
  unsigned rows_per_group;  // self_png_ecRowSize before the encode
  unsigned h;
  size_t scanline_bytes;  // one row with its filter byte, if any
};

bool zlib_can_read(const StreamLayout& s) {
  const bool shared_code = (s.variant == 3 || s.variant == 4) && s.block_type == 2;
  return !shared_code;
}

// The group offset table after the row-group word at `word`: every entry a
// multiple of 4, past the table and increasing, and before the Adler-32.
std::vector<size_t> group_offsets(const std::vector<unsigned char>& b, size_t word, unsigned n) {
  std::vector<size_t> offsets;
  size_t previous = word + 4 + 4 * size_t(n) - 1;
  for (unsigned i = 0; i < n; ++i) {
    const size_t at = be32(b, word + 4 + 4 * i);
    EXPECT_EQ(at % 4, 0u) << "group " << i;
    EXPECT_GT(at, previous) << "group " << i;
    EXPECT_LT(at, b.size() - 4) << "group " << i;
    offsets.push_back(at);
    previous = at;
  }
  return offsets;
}

// The stream from offset 16 + P: zlib inflates it, whole or group by group,
// to the expected scanlines, and the Adler-32 after it is zlib's.
void expect_stream_matches(const Encoded& e, const StreamLayout& s, const std::vector<unsigned char>& scan) {
  const size_t begin = 16 + s.palette_bytes;
  ASSERT_GE(e.bytes.size(), begin + 4);
  const size_t end = e.bytes.size() - 4;
  EXPECT_EQ(be32(e.bytes, end), png_writer_check::adler32_of(scan));
  const bool groups = (s.variant == 2 || s.variant == 4) && s.block_type != 0;
  if (!groups) {
    std::vector<unsigned char> out;
    size_t consumed = 0;
    ASSERT_TRUE(zlib_oracle::inflate_raw(&e.bytes[begin], end - begin, out, &consumed));
    EXPECT_EQ(consumed, end - begin);
    EXPECT_TRUE(out == scan);
    return;
  }
  const unsigned rows = s.rows_per_group < s.h ? s.rows_per_group : s.h;
  const unsigned n = (s.h + rows - 1) / rows;
  ASSERT_EQ(be32(e.bytes, begin), rows << 16 | n);
  const std::vector<size_t> offsets = group_offsets(e.bytes, begin, n);
  for (unsigned i = 0; i < n; ++i) {
    SCOPED_TRACE(testing::Message() << "group " << i);
    const size_t at = offsets[i];
    const size_t next = i + 1 < n ? offsets[i + 1] : end;
    ASSERT_LT(at, next);
    ASSERT_LE(next, end);
    std::vector<unsigned char> out;
    bool final_block = false;
    ASSERT_TRUE(png_writer_check::inflate_first_block(&e.bytes[at], next - at, out, &final_block));
    EXPECT_EQ(final_block, i == n - 1);
    const size_t from = size_t(i) * rows * s.scanline_bytes;
    const size_t to = std::min(scan.size(), from + size_t(rows) * s.scanline_bytes);
    EXPECT_TRUE(out == slice(scan, from, to));
  }
}

// Our decoder, told the input is a container, gives back the stored pixels.
void expect_decodes_to(const Encoded& e, const std::vector<unsigned char>& image, unsigned w, unsigned h) {
  const uint8_t saved = self_png_dc;
  self_png_dc = 1;
  State state;
  state->decoder_settings.convert_color = 0;
  unsigned char* pixels = nullptr;
  unsigned dw = 0, dh = 0;
  const unsigned error = lodepng_decode(&pixels, &dw, &dh, state.get(), e.bytes.data(),
                                        static_cast<unsigned>(e.bytes.size()));
  self_png_dc = saved;
  EXPECT_EQ(error, 0u);
  if (error == 0) {
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, h);
    EXPECT_TRUE(std::vector<unsigned char>(pixels, pixels + image.size()) == image);
  }
  std::free(pixels);
}

void add_palette(LodePNGColorMode* m, unsigned entries) {
  for (unsigned i = 0; i < entries; ++i)
    lodepng_palette_add(m, static_cast<unsigned char>(i), static_cast<unsigned char>(i * 3),
                        static_cast<unsigned char>(255 - i), static_cast<unsigned char>(i * 5));
}

TEST_F(EncoderContainer, HeaderAndStreamForEveryModeVariantFilterFlagAndWindow) {
  const unsigned w = 9, h = 7;
  struct Filter {
    uint8_t setting;
    unsigned char byte12;
    bool filter_bytes;
  };
  // Only the value 1 drops the filter bytes; the low nibble goes to byte 12.
  const Filter filters[] = {{0, 0x00, true}, {1, 0x01, false}, {255, 0x0F, true}};
  // Bytes 6-7: the window, big-endian.
  const unsigned windows[] = {1024, 8192, 32768};
  uint32_t seed = 100;
  for (const ServiceMode& mode : kServiceModes) {
    for (unsigned variant = 1; variant <= 4; ++variant) {
      for (const Filter& filter : filters) {
        for (unsigned window : windows) {
          SCOPED_TRACE(testing::Message() << "type " << mode.type << " variant " << variant << " filter "
                                          << unsigned(filter.setting) << " window " << window);
          inital_parameter();
          self_png_ec = 1;
          self_png_ecMultiBlock = variant == 2 || variant == 4;
          self_png_ecOneHuffcode = variant >= 3;
          self_png_ecRowSize = 4;
          self_png_ecFilterless = filter.setting;
          self_png_ecWinSize = window;
          State state;  // takes the window from self_png_ecWinSize
          state->raw_mode.color_type = static_cast<LodePNGColorType>(mode.type);
          state->raw_mode.bit_depth = mode.depth;
          const unsigned entries = mode.type == 3 ? 16 : 0;
          add_palette(&state->raw_mode, entries);
          ASSERT_EQ(lodepng_color_mode_copy(&state->image_info.color_mode, &state->raw_mode), 0u);
          state->encoder_settings.filter_strategy = 0;
          auto image = encode_test::noise(size_t(w) * h * mode.bytes_per_pixel, seed++);
          if (mode.type == 3)
            for (auto& b : image) b &= 15;

          Encoded e = encode_test::encode(image, w, h, state.get());
          ASSERT_EQ(e.error, 0u);
          const unsigned p = entries * 4;
          ASSERT_GE(e.bytes.size(), 16u + p);
          EXPECT_EQ(be32(e.bytes, 0), e.bytes.size());
          const std::vector<unsigned char> header = {
              static_cast<unsigned char>(variant << 4 | mode.type),
              static_cast<unsigned char>(mode.depth),
              static_cast<unsigned char>(window >> 8),
              0x00,
              0x00, 0x09, 0x00, 0x07,  // width 9, height 7
              filter.byte12,
              static_cast<unsigned char>(entries),
              0x00, 0x00};
          EXPECT_EQ(slice(e.bytes, 4, 16), header);
          if (entries) {
            const unsigned char* palette = state->raw_mode.palette;
            EXPECT_EQ(slice(e.bytes, 16, 16 + p), std::vector<unsigned char>(palette, palette + p));
          }
          EXPECT_EQ(OPTIONAL_PALETTE_SIZE, p);
          EXPECT_EQ(self_png_ecW, w);
          EXPECT_EQ(self_png_ecH, h);
          EXPECT_EQ(self_png_ecBpp, mode.depth * (mode.type == 2 ? 3 : mode.type == 4 ? 2 : mode.type == 6 ? 4 : 1));

          const size_t row = size_t(w) * mode.bytes_per_pixel;
          const StreamLayout layout{p, variant, 2, 4, h, row + (filter.filter_bytes ? 1 : 0)};
          if (zlib_can_read(layout)) {
            expect_stream_matches(e, layout, plain_scanlines(image, h, row, filter.filter_bytes));
          } else {
            expect_decodes_to(e, image, w, h);
          }
        }
      }
    }
  }
}

TEST_F(EncoderContainer, FixedAndStoredBlocksInEveryVariantInflateWithZlib) {
  // Fixed-code blocks carry no shared code description even in variants 3
  // and 4; stored blocks drop every container region. The header announces
  // what was written (stored: variant 1; fixed: the shared-code bit cleared),
  // so our own reader decodes the result.
  const unsigned w = 11, h = 6;
  for (unsigned block_type = 0; block_type <= 1; ++block_type) {
    for (unsigned variant = 1; variant <= 4; ++variant) {
      SCOPED_TRACE(testing::Message() << "block type " << block_type << " variant " << variant);
      inital_parameter();
      self_png_ec = 1;
      self_png_ecMultiBlock = variant == 2 || variant == 4;
      self_png_ecOneHuffcode = variant >= 3;
      self_png_ecRowSize = 4;
      State state;
      state->raw_mode.color_type = LCT_RGB;
      state->image_info.color_mode.color_type = LCT_RGB;
      state->encoder_settings.filter_strategy = 0;
      state->encoder_settings.deflate_settings.block_type = block_type;
      const auto image = encode_test::noise(w * h * 3, 40 + variant);
      Encoded e = encode_test::encode(image, w, h, state.get());
      ASSERT_EQ(e.error, 0u);
      const unsigned written = block_type == 0 ? 1 : (variant == 2 || variant == 4 ? 2 : 1);
      EXPECT_EQ(e.bytes[4], written << 4 | 2);
      EXPECT_EQ(be32(e.bytes, 0), e.bytes.size());
      const StreamLayout layout{0, variant, block_type, 4, h, 1 + w * 3};
      expect_stream_matches(e, layout, plain_scanlines(image, h, w * 3, true));
      expect_decodes_to(e, image, w, h);
    }
  }
}

TEST_F(EncoderContainer, ServicePresetRgb565HeaderAndGroupTable) {
  // 100 x 50 RGB565 under the preset: variant 4 with color type 8 (0x48),
  // depth 16 (0x10), window 8192 (0x20 0x00), width 100 (0x00 0x64), height
  // 50 (0x00 0x32), filter bytes present (0x00), no palette (0x00 0x00 0x00).
  // Rows of 1 + 200 bytes in groups of 4: 13 groups, the last of 2 rows.
  daxo::apply_service_preset();
  const unsigned w = 100, h = 50;
  const auto image = encode_test::noise(w * h * 2, 9);
  Encoded e = encode_test::encode_memory(image, w, h, LCT_RGB565, 16);
  ASSERT_EQ(e.error, 0u);
  EXPECT_EQ(be32(e.bytes, 0), e.bytes.size());
  EXPECT_EQ(slice(e.bytes, 4, 16), (std::vector<unsigned char>{0x48, 0x10, 0x20, 0x00, 0x00, 0x64, 0x00, 0x32,
                                                               0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(slice(e.bytes, 16, 20), (std::vector<unsigned char>{0x00, 0x04, 0x00, 0x0D}));
  // The table fills 20-71 and the shared code description starts at 72, so
  // group 0 begins at 76 at the earliest.
  const std::vector<size_t> offsets = group_offsets(e.bytes, 16, 13);
  EXPECT_GE(offsets[0], 76u);
  EXPECT_EQ(OPTIONAL_PALETTE_SIZE, 0u);
  EXPECT_EQ(self_png_ecW, w);
  EXPECT_EQ(self_png_ecH, h);
  EXPECT_EQ(self_png_ecBpp, 16u);
  expect_decodes_to(e, image, w, h);
}

TEST_F(EncoderContainer, PaletteFromTheConverterGoesIntoThePaletteBlock) {
  struct Case {
    unsigned entries;
    unsigned char count_byte;  // entries' low 8 bits
    unsigned char mark_byte;   // 1 for exactly 256 entries
    unsigned variant;
  };
  const Case cases[] = {
      {0, 0x00, 0, 4}, {16, 0x10, 0, 4}, {255, 0xFF, 0, 4}, {256, 0x00, 1, 4},
      {16, 0x10, 0, 2}, {256, 0x00, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries, variant " << c.variant);
    daxo::apply_service_preset();
    self_png_ecOneHuffcode = c.variant == 4;
    for (unsigned i = 0; i < 1024; ++i) g_palette[i] = static_cast<unsigned char>(i * 7 + 3);
    g_palettesize = static_cast<uint16_t>(c.entries);
    const unsigned w = 12, h = 9;
    auto image = encode_test::noise(w * h, c.entries + 1);
    for (auto& b : image) b = c.entries ? static_cast<unsigned char>(b % c.entries) : 0;
    Encoded e = encode_test::encode_memory(image, w, h, LCT_PALETTE, 8);
    ASSERT_EQ(e.error, 0u);
    const unsigned p = 4 * c.entries;
    EXPECT_EQ(be32(e.bytes, 0), e.bytes.size());
    EXPECT_EQ(e.bytes[4], c.variant << 4 | 3);
    EXPECT_EQ(e.bytes[13], c.count_byte);
    EXPECT_EQ(e.bytes[14], c.mark_byte);
    EXPECT_EQ(e.bytes[15], 0);
    EXPECT_EQ(slice(e.bytes, 16, 16 + p), std::vector<unsigned char>(g_palette, g_palette + p));
    EXPECT_EQ(OPTIONAL_PALETTE_SIZE, p);
    // The stream begins right after the palette with the row-group word:
    // 4 rows a group, 3 groups.
    EXPECT_EQ(be32(e.bytes, 16 + p), 4u << 16 | 3u);
    group_offsets(e.bytes, 16 + p, 3);
    const StreamLayout layout{p, c.variant, 2, 4, h, 1 + w};
    if (zlib_can_read(layout)) {
      expect_stream_matches(e, layout, [&] {
        // Palette images use filter type 0 on every row by default.
        return plain_scanlines(image, h, w, true);
      }());
    }
    expect_decodes_to(e, image, w, h);
  }
}

TEST_F(EncoderContainer, OtherColorTypesWriteNoPaletteEvenWhenTheyCarryOne) {
  daxo::apply_service_preset();
  State state;
  state->raw_mode.color_type = LCT_RGB;
  add_palette(&state->raw_mode, 5);
  ASSERT_EQ(lodepng_color_mode_copy(&state->image_info.color_mode, &state->raw_mode), 0u);
  const auto image = encode_test::noise(4 * 4 * 3, 12);
  Encoded e = encode_test::encode(image, 4, 4, state.get());
  ASSERT_EQ(e.error, 0u);
  EXPECT_EQ(slice(e.bytes, 13, 16), (std::vector<unsigned char>{0, 0, 0}));
  EXPECT_EQ(OPTIONAL_PALETTE_SIZE, 0u);
  EXPECT_EQ(be32(e.bytes, 16), 4u << 16 | 1u);  // the stream starts at 16
}

TEST_F(EncoderContainer, PixelsAreConvertedToTheStoredModeButNeverAutoChosen) {
  // RGBA pixels stored as RGB lose exactly their alpha bytes.
  inital_parameter();
  self_png_ec = 1;
  self_png_ecFilterless = 1;
  {
    State state;
    state->image_info.color_mode.color_type = LCT_RGB;
    const unsigned w = 5, h = 3;
    const auto rgba = encode_test::noise(w * h * 4, 13);
    std::vector<unsigned char> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
    Encoded e = encode_test::encode(rgba, w, h, state.get());
    ASSERT_EQ(e.error, 0u);
    EXPECT_EQ(e.bytes[4], 0x12);
    expect_stream_matches(e, StreamLayout{0, 1, 2, 4, h, w * 3}, rgb);
  }
  {
    // All black and opaque: the PNG form would store grey at 1 bit.
    State state;
    ASSERT_EQ(state->encoder_settings.auto_color, 1u);
    std::vector<unsigned char> black(8 * 8 * 4, 0);
    for (size_t i = 3; i < black.size(); i += 4) black[i] = 255;
    Encoded e = encode_test::encode(black, 8, 8, state.get());
    ASSERT_EQ(e.error, 0u);
    EXPECT_EQ(e.bytes[4], 0x16);
    EXPECT_EQ(e.bytes[5], 8);
    expect_stream_matches(e, StreamLayout{0, 1, 2, 4, 8, 32}, black);
  }
}

TEST_F(EncoderContainer, FieldsKeepTheLowBitsOfLargeValues) {
  inital_parameter();
  self_png_ec = 1;
  self_png_ecFilterless = 1;
  {
    const unsigned w = 65537;
    const auto image = encode_test::noise(w, 14);
    Encoded e = encode_test::encode_memory(image, w, 1, LCT_GREY, 8);
    ASSERT_EQ(e.error, 0u);
    EXPECT_EQ(slice(e.bytes, 8, 12), (std::vector<unsigned char>{0x00, 0x01, 0x00, 0x01}));
    EXPECT_EQ(self_png_ecW, w);
    expect_stream_matches(e, StreamLayout{0, 1, 2, 4, 1, w}, image);
  }
  {
    // 0x10400 is no window the matcher takes, but the header is written
    // before the stream and goes back to the caller with the error.
    self_png_ecWinSize = 0x10400;
    const auto image = encode_test::noise(16, 15);
    Encoded e = encode_test::encode_memory(image, 4, 4, LCT_GREY, 8);
    EXPECT_NE(e.error, 0u);
    ASSERT_GE(e.bytes.size(), 16u);
    EXPECT_EQ(slice(e.bytes, 6, 8), (std::vector<unsigned char>{0x04, 0x00}));
  }
}

TEST_F(EncoderContainer, RefusedRequests) {
  struct Case {
    const char* name;
    void (*setup)(LodePNGState*);
    unsigned error;
  };
  const Case cases[] = {
      {"block type 3", [](LodePNGState* s) { s->encoder_settings.deflate_settings.block_type = 3; }, 61},
      // The container has no interlace field and its reader assumes plain
      // row order: Adam7 scanlines would decode scrambled.
      {"interlaced", [](LodePNGState* s) { s->image_info.interlace_method = 1; }, 71},
      {"filter strategy 5", [](LodePNGState* s) { s->encoder_settings.filter_strategy = 5; }, 88},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    daxo::apply_service_preset();
    State state;
    state->raw_mode.color_type = LCT_RGB565;
    state->raw_mode.bit_depth = 16;
    state->image_info.color_mode = state->raw_mode;
    c.setup(state.get());
    const auto image = encode_test::noise(8 * 8 * 2, 16);
    Encoded e = encode_test::encode(image, 8, 8, state.get());
    EXPECT_EQ(e.error, c.error);
    EXPECT_EQ(state->last_error, c.error);
    EXPECT_TRUE(e.bytes.empty());
  }
}

TEST_F(EncoderContainer, OversizedPaletteCountIsRefused) {
  // g_palette holds 256 entries; copying more would read past it.
  daxo::apply_service_preset();
  g_palettesize = 257;
  const auto image = encode_test::noise(16, 17);
  Encoded e = encode_test::encode_memory(image, 4, 4, LCT_PALETTE, 8);
  EXPECT_EQ(e.error, 68u);
  EXPECT_TRUE(e.out_was_null);
}

}  // namespace
