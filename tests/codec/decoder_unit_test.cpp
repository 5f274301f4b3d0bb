// Internals of the decoder: which container bytes are handed to the inflater
// (checked byte for byte on hand-made containers whose "stream" is labelled
// filler, so no inflation is involved), the size-overflow guard at its exact
// boundaries, and the fresh start of the decode's own cursor record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/ucvector.h"
#include "codec/container_reader.h"
#include "codec/decode_options.h"
#include "codec/decoder.h"
#include "codec/decoder_internal.h"
#include "codec/state.h"
#include "convert/settings.h"

using namespace daxo;

namespace {

using Bytes = std::vector<unsigned char>;

void put16(Bytes& b, size_t at, unsigned v) {
  b[at] = static_cast<unsigned char>(v >> 8);
  b[at + 1] = static_cast<unsigned char>(v);
}
void put32(Bytes& b, size_t at, unsigned v) {
  put16(b, at, v >> 16);
  put16(b, at + 2, v & 0xFFFF);
}

// 3 x 10 RGB565, 4 rows a group, 3 groups. Layout (offsets from byte 0):
//   16 row-group word, 20-31 table, 32-39 shared prefix (0xA0 + i),
//   40-47 group 0, 48-59 group 1, 60-63 group 2 (0x10 * (g + 1) + i),
//   64-67 checksum; 68 bytes in all.
Bytes grouped_container(unsigned variant) {
  Bytes c(68, 0);
  put32(c, 0, 68);
  c[4] = static_cast<unsigned char>(variant << 4 | 8);
  c[5] = 16;
  put16(c, 6, 8192);
  put16(c, 8, 3);
  put16(c, 10, 10);
  put16(c, 16, 4);
  put16(c, 18, 3);
  const unsigned starts[] = {40, 48, 60, 64};
  for (unsigned g = 0; g < 3; ++g) {
    put32(c, 20 + 4 * g, starts[g]);
    for (unsigned i = starts[g]; i < starts[g + 1]; ++i)
      c[i] = static_cast<unsigned char>(0x10 * (g + 1) + i - starts[g]);
  }
  for (unsigned i = 32; i < 40; ++i) c[i] = static_cast<unsigned char>(0xA0 + i - 32);
  return c;
}

struct Selection {
  unsigned error;
  Bytes bytes;
  unsigned h;
  DecodeCursor cursor;
};

Selection select(const Bytes& c, uint32_t line) {
  inital_parameter();
  self_png_dc = 1;
  self_png_dcIndicatedLineBlock = line;
  LodePNGState state;
  lodepng_state_init(&state);
  unsigned w = 0, h = 0;
  Selection s{lodepng_inspect(&w, &h, &state, c.data(), unsigned(c.size())), {}, 0, {0, 0, 0}};
  if (s.error == 0) {
    // What the header published, as a decode would carry it on.
    DecodeOptions options = decode_options_from_settings();
    s.cursor.payload_offset = 16 + OPTIONAL_PALETTE_SIZE;
    ucvector v;
    ucvector_open(&v);
    s.error =
        locate_container_data(&v, &h, &state.image_info, c.data(), unsigned(c.size()), &s.cursor, &options);
    s.bytes.assign(v.bytes, v.bytes + v.length);
    ucvector_free(&v);
  }
  s.h = h;
  lodepng_state_cleanup(&state);
  return s;
}

Bytes range(const Bytes& c, size_t from, size_t to) { return Bytes(c.begin() + from, c.begin() + to); }

Bytes join(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

TEST(ContainerSelection, WholeImageAndEachGroup) {
  for (unsigned variant : {2u, 4u}) {
    SCOPED_TRACE(::testing::Message() << "variant " << variant);
    const Bytes c = grouped_container(variant);
    const Bytes prefix = variant == 4 ? range(c, 32, 40) : Bytes();
    const struct {
      uint32_t line;
      unsigned from, to, rows;
    } cases[] = {{0xFFFFFFFFu, 32, 68, 10},
                 {0, 40, 48, 4},
                 {3, 40, 48, 4},
                 {5, 48, 60, 4},
                 {8, 60, 64, 2},
                 {9, 60, 64, 2},
                 {200, 60, 64, 2}};
    for (const auto& k : cases) {
      SCOPED_TRACE(k.line);
      Selection s = select(c, k.line);
      ASSERT_EQ(s.error, 0u);
      // The whole image starts after the table, shared description included;
      // a single group gets the description put in front of its own bytes.
      const Bytes want =
          k.line == 0xFFFFFFFFu ? range(c, k.from, k.to) : join(prefix, range(c, k.from, k.to));
      EXPECT_TRUE(s.bytes == want);
      EXPECT_EQ(g_chunkLength, k.to - k.from);
      EXPECT_EQ(s.cursor.chunk, k.from);
      EXPECT_EQ(s.h, k.rows);
      EXPECT_EQ(self_png_dcH, k.rows);
      EXPECT_EQ(self_png_dcRowSize, 4u);
    }
  }
}

TEST(ContainerSelection, PlainStreamsSkipPaletteAndChecksum) {
  // Variant 1 palette image with 2 entries: stream from 24 up to the checksum.
  Bytes c(40, 0x55);
  put32(c, 0, 40);
  c[4] = 0x13;
  c[5] = 8;
  put16(c, 8, 2);
  put16(c, 10, 2);
  c[12] = 0;
  c[13] = 2;
  c[14] = 0;
  c[15] = 0;
  for (unsigned i = 0; i < 8; ++i) c[16 + i] = static_cast<unsigned char>(i);
  Selection s = select(c, 0xFFFFFFFFu);
  ASSERT_EQ(s.error, 0u);
  EXPECT_EQ(OPTIONAL_PALETTE_SIZE, 8u);
  EXPECT_TRUE(s.bytes == range(c, 24, 36));
  EXPECT_EQ(s.cursor.chunk, 24u);
}

TEST(ContainerSelection, RowCountFollowsTheHeightWhenTheTableClaimsTooMany) {
  // Five groups of 4 rows claimed for a 10-row image: group 2 is not the
  // table's last, yet only 2 rows of the image are left for it.
  Bytes c = grouped_container(2);
  put16(c, 18, 5);
  // Table now runs to 40: move the groups behind it.
  c.resize(84, 0);
  put32(c, 0, 84);
  const unsigned starts[] = {40, 48, 56, 64, 72};
  for (unsigned g = 0; g < 5; ++g) put32(c, 20 + 4 * g, starts[g]);
  Selection s = select(c, 9);
  ASSERT_EQ(s.error, 0u);
  EXPECT_EQ(s.h, 2u);
  EXPECT_EQ(g_chunkLength, 8u);
}

TEST(ImageSizeOverflows, Boundaries) {
  LodePNGColorMode grey8, rgba16, grey1;
  lodepng_color_mode_init(&grey8);
  grey8.color_type = LCT_GREY;
  lodepng_color_mode_init(&rgba16);
  rgba16.bit_depth = 16;
  lodepng_color_mode_init(&grey1);
  grey1.color_type = LCT_GREY;
  grey1.bit_depth = 1;
  const struct {
    unsigned w, h;
    const LodePNGColorMode* stored;
    const LodePNGColorMode* raw;
    unsigned overflows;
  } cases[] = {
      {65536, 65536, &grey1, &grey1, 1},      // w * h wraps
      {0x20000000u, 1, &grey1, &grey1, 1},    // w * h * 8 is 2^32
      {0x1FFFFFFFu, 1, &grey8, &grey8, 0},    // 0xFFFFFFF8 bits; row 0x1FFFFFFF + 5 bytes
      {1, 0x1FFFFFFFu, &grey8, &grey8, 0},    // row 1 + 5 bytes, times h: 0xBFFFFFFA
      {1, 0x1FFFFFFFu, &grey8, &rgba16, 1},   // row 8 + 5 bytes, times h wraps: the raw mode counts
      {1, 0x1FFFFFFFu, &rgba16, &grey8, 1},   // whichever of the two is larger
      {0x1FFFFFFFu, 1, &rgba16, &rgba16, 0},  // row (w / 8) * 64 + 56 + 5 = 0xFFFFFFFD: the largest
      {0x1FFFFFFFu, 2, &rgba16, &rgba16, 1},  // w * h * 8 wraps
      {1, 1, &grey8, &grey8, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
    EXPECT_EQ(image_size_overflows(c.w, c.h, c.stored, c.raw), c.overflows);
  }
}

// A PNG of signature, IHDR and IEND only, CRCs left zero (checks skipped).
Bytes header_only_png() {
  Bytes p = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  p.insert(p.end(), {0, 0, 0, 2, 0, 0, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0});
  p.insert(p.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0});
  return p;
}

TEST(DecoderWorkingValues, StartAfreshEveryDecode) {
  inital_parameter();
  LodePNGState state;
  lodepng_state_init(&state);
  state.decoder_settings.skip_crc_check = 1;
  unsigned char* out = nullptr;
  unsigned w, h;
  Bytes png = header_only_png();
  DecodeCursor cursor;
  DecodeOptions options = decode_options_from_settings();
  read_and_decode_image(&out, &w, &h, &state, png.data(), unsigned(png.size()), &cursor, &options);
  ASSERT_EQ(state.last_error, 0u);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(cursor.end_seen, 1);
  EXPECT_EQ(cursor.chunk, 33u);  // IEND, where the loop stopped

  // A record that still holds what an earlier decode left.
  cursor.chunk = 12345;
  cursor.payload_offset = 777;
  png[0] = 0;  // fails at the signature, after the record was started afresh
  read_and_decode_image(&out, &w, &h, &state, png.data(), unsigned(png.size()), &cursor, &options);
  EXPECT_EQ(state.last_error, 28u);
  EXPECT_EQ(cursor.end_seen, 0);
  EXPECT_EQ(cursor.chunk, 33u);
  EXPECT_EQ(cursor.payload_offset, 0u);
  lodepng_state_cleanup(&state);
}

}  // namespace
