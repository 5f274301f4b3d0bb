// The deflate writer: one golden stream per block type and container variant
// (every field derived by hand in the comments and packed by the test's own
// bit writer), the process-wide values each call writes back, row-group
// geometry and layout, BFINAL placement, zero fill, and the inputs the
// writer refuses. Streams are also inflated by the library's inflater.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "stream/bit_writer.h"
#include "stream/hook_dispatch.h"
#include "stream/huffman.h"
#include "convert/settings.h"
#include "stream/test_bit_writer.h"
#include "stream/zlib.h"

using namespace daxo;

namespace {

using Bytes = std::vector<unsigned char>;

struct Result {
  unsigned error;
  Bytes out;
};

class Deflate : public ::testing::Test {
 protected:
  void SetUp() override {
    inital_parameter();
    lodepng_compress_settings_init(&settings);
    OPTIONAL_PALETTE_SIZE = 0;
  }
  void TearDown() override { inital_parameter(); }

  Result deflate_bytes(const Bytes& in) {
    unsigned char* out = nullptr;
    unsigned size = 0;
    unsigned error = lodepng_deflate(&out, &size, in.data(), static_cast<unsigned>(in.size()), &settings);
    Result r{error, Bytes(out, out + size)};
    std::free(out);
    return r;
  }

  // Container geometry for row groups.
  void image(unsigned w, unsigned h, unsigned bpp, unsigned rows) {
    self_png_ecW = w;
    self_png_ecH = h;
    self_png_ecBpp = bpp;
    self_png_ecRowSize = rows;
  }
  void variant(unsigned v) {
    self_png_ec = 1;
    self_png_ecMultiBlock = (v == 2 || v == 4) ? 1 : 0;
    self_png_ecOneHuffcode = (v == 3 || v == 4) ? 1 : 0;
  }

  // The library's inflater on the deflate data of a stream; `deflate_start`
  // skips the row-group word and table.
  Result inflate_container(const Bytes& stream, unsigned v, size_t deflate_start,
                           unsigned indicated = 0xFFFFFFFFu) {
    self_png_dc = 1;
    self_png_dcMultiBlock = (v == 2 || v == 4) ? 1 : 0;
    self_png_dcOneHuffcode = (v == 3 || v == 4) ? 1 : 0;
    self_png_dcIndicatedLineBlock = indicated;
    Result r = inflate_raw(Bytes(stream.begin() + deflate_start, stream.end()));
    self_png_dc = 0;
    self_png_dcIndicatedLineBlock = 0xFFFFFFFFu;
    return r;
  }
  Result inflate_raw(const Bytes& in) {
    LodePNGDecompressSettings ds;
    lodepng_decompress_settings_init(&ds);
    unsigned char* out = nullptr;
    unsigned size = 0;
    unsigned error = lodepng_inflate(&out, &size, in.data(), static_cast<unsigned>(in.size()), &ds);
    Result r{error, Bytes(out, out + size)};
    std::free(out);
    return r;
  }

  LodePNGCompressSettings settings;
};

uint32_t be32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void put_be32(TestBitWriter& w, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) w.raw_byte(static_cast<unsigned char>(v >> shift));
}

// HLIT, HDIST, HCLEN and the code-length-code lengths in transmission order.
void description_head(TestBitWriter& w, unsigned hlit, unsigned hdist,
                      const std::vector<unsigned>& ordered) {
  w.field(hlit, 5);
  w.field(hdist, 5);
  w.field(static_cast<uint32_t>(ordered.size() - 4), 4);
  for (unsigned l : ordered) w.field(l, 3);
}

// Code description of a block whose only symbols are one literal `byte` and
// the end code, each then 1 bit (byte = 0, end = 1), HLIT 0 (257 lengths),
// HDIST 1 (distance symbols 0 and 1 get 1 bit each as nothing is used).
// Lengths: `byte` zeros, 1, 255 - byte zeros, then 1, 1, 1. Zero runs of 11
// or more are code 18 (extra = run - 11, at most 138 per code), 3 to 10 code
// 17; the three 1s repeat only twice after the first (j = 2), so no code 16.
// Code-length code: 1 and 18 are the only symbols, one bit each, 1 = 0 and
// 18 = 1; in transmission order 18 is the 3rd and 1 the 18th length.
void single_literal_description(TestBitWriter& w, unsigned char byte) {
  description_head(w, 0, 1, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  auto zeros = [&](unsigned run) {
    while (run >= 11) {
      unsigned k = run > 138 ? 138 : run;
      w.code(1, 1);
      w.field(k - 11, 7);
      run -= k;
    }
    ASSERT_EQ(run, 0u) << "fixture only covers runs that 18 codes finish";
  };
  zeros(byte);
  w.code(0, 1);
  zeros(255 - byte);
  for (int i = 0; i < 3; ++i) w.code(0, 1);
}

TEST_F(Deflate, FixedBlockGolden) {
  // BFINAL 1, BTYPE 01, 'a' = 0x30 + 0x61 = 10010001 (8 bits), end = 0000000.
  // LSB first: 1 1 0 | 1 0 0 1 0 0 0 1 | 0 0 0 0 0 0 0 -> 4B 04 00.
  settings.block_type = 1;
  TestBitWriter w;
  w.block_header(1, 1);
  w.fixed_symbol('a');
  w.fixed_symbol(256);
  ASSERT_EQ(w.bytes, (Bytes{0x4B, 0x04, 0x00}));
  Result r = deflate_bytes({'a'});
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(r.out, w.bytes);
  // A match: "aaaa" is 'a' then length 3 (symbol 257 = 0000001) at distance 1
  // (5-bit code 00000), then the end code.
  TestBitWriter m;
  m.block_header(1, 1);
  m.fixed_symbol('a');
  m.fixed_symbol(257);
  m.fixed_distance(0);
  m.fixed_symbol(256);
  r = deflate_bytes({'a', 'a', 'a', 'a'});
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(r.out, m.bytes);
}

TEST_F(Deflate, StoredBlocksGolden) {
  settings.block_type = 0;
  // Header byte BFINAL 1 / BTYPE 00, LEN 3 and NLEN 0xFFFC little-endian.
  EXPECT_EQ(deflate_bytes({'a', 'b', 'c'}).out, (Bytes{0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'}));
  // Empty input: one empty final stored block, header byte 01, LEN 0000 and
  // NLEN FFFF. Valid deflate data, but the raw inflater wants a byte after a
  // stored block's LEN and NLEN and refuses these 5 bytes alone with 52; in
  // a zlib stream the Adler-32 follows them, so the zlib reader takes them.
  const Bytes empty_block = deflate_bytes({}).out;
  EXPECT_EQ(empty_block, (Bytes{0x01, 0x00, 0x00, 0xFF, 0xFF}));
  unsigned char* inflated = nullptr;
  unsigned inflated_size = 0;
  EXPECT_EQ(lodepng_inflate(&inflated, &inflated_size, empty_block.data(), unsigned(empty_block.size()),
                            &lodepng_default_decompress_settings),
            52u);
  std::free(inflated);
  Bytes framed = {0x78, 0x01};
  framed.insert(framed.end(), empty_block.begin(), empty_block.end());
  framed.insert(framed.end(), {0x00, 0x00, 0x00, 0x01});  // Adler-32 of nothing
  inflated = nullptr;
  inflated_size = 0;
  EXPECT_EQ(lodepng_zlib_decompress(&inflated, &inflated_size, framed.data(),
                                    unsigned(framed.size()), &lodepng_default_decompress_settings),
            0u);
  std::free(inflated);

  // 70000 bytes: 65535 + 4465 (0x1171); no container regions even with every
  // container switch on.
  variant(4);
  image(100, 700, 8, 4);
  Bytes in(70000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<unsigned char>(i * 7);
  self_png_ecBlockNum = 12345;
  Result r = deflate_bytes(in);
  ASSERT_EQ(r.error, 0u);
  ASSERT_EQ(r.out.size(), 70000u + 10u);
  EXPECT_EQ(Bytes(r.out.begin(), r.out.begin() + 5), (Bytes{0x00, 0xFF, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(Bytes(r.out.begin() + 65540, r.out.begin() + 65545), (Bytes{0x01, 0x71, 0x11, 0x8E, 0xEE}));
  EXPECT_EQ(Bytes(r.out.begin() + 5, r.out.begin() + 65540), Bytes(in.begin(), in.begin() + 65535));
  EXPECT_EQ(self_png_ecBlockNum, 12345u) << "stored blocks write no process-wide value";
  EXPECT_EQ(self_png_ecRowSize, 4u);
}

TEST_F(Deflate, DynamicBlockGolden) {
  // BFINAL 1, BTYPE 10 (bits 0, 1), the description, 'a' = 0, end = 1.
  TestBitWriter w;
  w.block_header(1, 2);
  single_literal_description(w, 'a');
  w.code(0, 1);
  w.code(1, 1);
  Result r = deflate_bytes({'a'});
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(r.out, w.bytes);

  // Blocks of one byte each ("ab", block size 1): two such blocks back to
  // back, only the second final; 'b' has nothing to match in the first.
  self_png_ecBlockSize = 1;
  TestBitWriter two;
  two.block_header(0, 2);
  single_literal_description(two, 'a');
  two.code(0, 1);
  two.code(1, 1);
  two.block_header(1, 2);
  single_literal_description(two, 'b');
  two.code(0, 1);
  two.code(1, 1);
  r = deflate_bytes({'a', 'b'});
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(r.out, two.bytes);
  EXPECT_EQ(self_png_ecUsedBlockSize, 1u);
  EXPECT_EQ(self_png_ecBlockNum, 2u);
}

TEST_F(Deflate, SharedCodeWithoutRowGroupsGolden) {
  // Variant 3: the description from HLIT on at bit 0, then one block with
  // only its header, 'a' = 0 and the end code 1.
  variant(3);
  TestBitWriter w;
  single_literal_description(w, 'a');
  w.block_header(1, 2);
  w.code(0, 1);
  w.code(1, 1);
  Result r = deflate_bytes({'a'});
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(r.out, w.bytes);
  EXPECT_EQ(self_png_ecRowSize, 0xFFFFFFFFu);
  Result back = inflate_container(r.out, 3, 0);
  EXPECT_EQ(back.error, 0u);
  EXPECT_EQ(back.out, Bytes{'a'});
}

// Scanlines of a 1 x 2 grey image with filter bytes, one row per group:
// S = 1 * 1 + (1 * (4 - 2)) / 2 = 2, N = 2; word 00 01 00 02.
const Bytes kTwoRows = {0, 'a', 0, 'b'};

TEST_F(Deflate, RowGroupsWithOwnCodesGolden) {
  variant(2);
  image(1, 2, 8, 1);
  // Each group: literals 0 and x, end code; three weights of 1, so the two
  // lowest symbols are packaged first: 256 = 0 (1 bit), 0 = 10, x = 11.
  // Lengths: 2, x - 1 zeros, 2, 255 - x zeros, 1, then the distances 1, 1.
  // RLE for 'a' (97): 2 | 18+85 (96 zeros) | 2 | 18+127 (138) | 18+9 (20) |
  // 1 1 1; for 'b' (98): 2 | 18+86 | 2 | 18+127 | 18+8 | 1 1 1. Counts 2:2,
  // 1:3, 18:3 give 18 = 0 (1 bit), 1 = 10, 2 = 11; in transmission order 18
  // is 3rd, 2 is 16th, 1 is 18th.
  auto group = [](TestBitWriter& w, bool final, unsigned first_run, unsigned last_run) {
    w.block_header(final ? 1 : 0, 2);
    description_head(w, 0, 1, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2});
    w.code(3, 2);
    w.code(0, 1);
    w.field(first_run - 11, 7);
    w.code(3, 2);
    w.code(0, 1);
    w.field(127, 7);
    w.code(0, 1);
    w.field(last_run - 11, 7);
    for (int i = 0; i < 3; ++i) w.code(2, 2);
    w.code(2, 2);  // literal 0
    w.code(3, 2);  // the letter
    w.code(0, 1);  // end
  };
  TestBitWriter w;
  put_be32(w, 0x00010002);
  // Group 0 starts at 4 + 8 = 12 (entry 16 + 12 = 28); its 110 bits end in
  // byte 25, so group 1 starts at 28 (entry 44) after two zero bytes.
  put_be32(w, 28);
  put_be32(w, 44);
  group(w, false, 96, 20);
  ASSERT_EQ(w.bytes.size(), 26u);
  w.align(32);
  group(w, true, 97, 19);
  Result r = deflate_bytes(kTwoRows);
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(r.out, w.bytes);
  EXPECT_EQ(self_png_ecUsedBlockSize, 2u);
  EXPECT_EQ(self_png_ecBlockNum, 2u);
  Result back = inflate_container(r.out, 2, 12);
  EXPECT_EQ(back.error, 0u);
  EXPECT_EQ(back.out, kTwoRows);
}

TEST_F(Deflate, RowGroupsWithSharedCodeGolden) {
  variant(4);
  image(1, 2, 8, 1);
  // One code for both groups: 0 twice, 'a', 'b' and 256 once. Package-merge
  // over (97:1, 98:1, 256:1, 0:2): the package of 97 and 98 ties with leaf 0
  // and wins, giving 0 = 1 bit (0), 256 = 2 (10), 97 = 3 (110), 98 = 3 (111).
  // Lengths: 1, 96 zeros, 3, 3, 157 zeros, 2, then 1, 1 for the distances.
  // RLE: 1 | 18+85 | 3 | 3 | 18+127 | 18+8 | 2 | 1 | 1; counts 1:3, 18:3,
  // 3:2, 2:1. Code-length code by the same tie-break: 18 = 0, 1 = 10,
  // 2 = 110, 3 = 111; transmitted up to 1 (18th): 18 = 1, 3 = 3, 2 = 3, 1 = 2.
  TestBitWriter w;
  put_be32(w, 0x00010002);
  put_be32(w, 44);  // the description's 107 bits fill bytes 12 to 25
  put_be32(w, 48);
  description_head(w, 0, 1, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 3, 0, 2});
  w.code(2, 2);
  w.code(0, 1);
  w.field(85, 7);
  w.code(7, 3);
  w.code(7, 3);
  w.code(0, 1);
  w.field(127, 7);
  w.code(0, 1);
  w.field(8, 7);
  w.code(6, 3);
  w.code(2, 2);
  w.code(2, 2);
  ASSERT_EQ(w.bytes.size(), 26u);
  w.align(32);
  // Group 0: header, 0 = 0, 'a' = 110, end = 10 (9 bits, bytes 28-29).
  w.block_header(0, 2);
  w.code(0, 1);
  w.code(6, 3);
  w.code(2, 2);
  w.align(32);
  w.block_header(1, 2);
  w.code(0, 1);
  w.code(7, 3);
  w.code(2, 2);
  Result r = deflate_bytes(kTwoRows);
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(r.out, w.bytes);
  Result back = inflate_container(r.out, 4, 12);
  EXPECT_EQ(back.error, 0u);
  EXPECT_EQ(back.out, kTwoRows);
}

TEST_F(Deflate, ProcessWideValuesOfThePngForm) {
  Bytes in(1000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<unsigned char>(i % 17);
  self_png_ecMultiBlock = 1;
  self_png_ecRowSize = 4;
  settings.window_size = 2048;
  Result r = deflate_bytes(in);
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(self_png_ecMultiBlock, 0u) << "cleared outside the container form";
  EXPECT_EQ(self_png_ecRowSize, 0xFFFFFFFFu);
  EXPECT_EQ(self_png_ecUsedBlockSize, 1000u);
  EXPECT_EQ(self_png_ecBlockSize, 0xFFFFFFFFu) << "the setting is read, never rewritten";
  EXPECT_EQ(self_png_ecBlockNum, 1u);
  EXPECT_EQ(self_png_ecWinSize, 2048u);
  EXPECT_EQ(inflate_raw(r.out).out, in);

  struct Case {
    unsigned block_size;
    unsigned block_type;
    unsigned used, count;
  } cases[] = {
      {300, 2, 300, 4},   {1000, 2, 1000, 1}, {5000, 2, 1000, 1},
      {0, 2, 1000, 1},    // 0 cannot cut anything: one block
      {300, 1, 1000, 1},  // the fixed code always writes one block
  };
  for (const Case& c : cases) {
    self_png_ecBlockSize = c.block_size;
    settings.block_type = c.block_type;
    r = deflate_bytes(in);
    ASSERT_EQ(r.error, 0u);
    EXPECT_EQ(self_png_ecUsedBlockSize, c.used) << c.block_size;
    EXPECT_EQ(self_png_ecBlockSize, c.block_size);
    EXPECT_EQ(self_png_ecBlockNum, c.count) << c.block_size;
    Result back = inflate_raw(r.out);
    EXPECT_EQ(back.out, in);
    // The inflater records the largest block it produced.
    EXPECT_EQ(self_png_dcBlockSize, c.used) << c.block_size;
  }
}

TEST_F(Deflate, EmptyInputGivesAValidEmptyStream) {
  for (unsigned type : {1u, 2u}) {
    for (unsigned v : {0u, 1u, 3u}) {
      SCOPED_TRACE(testing::Message() << "block type " << type << ", variant " << v);
      SetUp();
      settings.block_type = type;
      if (v) variant(v);
      Result r = deflate_bytes({});
      ASSERT_EQ(r.error, 0u) << type << "/" << v;
      EXPECT_EQ(self_png_ecUsedBlockSize, 0u);
      EXPECT_EQ(self_png_ecBlockNum, 1u);
      // Fixed blocks carry no shared description: read them as variant 1.
      const unsigned read_as = (type == 1 && v == 3) ? 1 : v;
      Result back = v ? inflate_container(r.out, read_as, 0) : inflate_raw(r.out);
      EXPECT_EQ(back.error, 0u);
      EXPECT_TRUE(back.out.empty());
    }
  }
}

TEST_F(Deflate, RowGroupLayoutOfA100By50Image) {
  // 16-bit pixels, filter bytes: rows of 201 bytes, L = 10050; four rows per
  // group give S = 804 and N = ceil(10050 / 804) = 13, the last group holding
  // the remaining 2 rows.
  std::mt19937 rng(5);
  Bytes in(10050);
  for (size_t i = 0; i < in.size(); ++i) in[i] = (i % 201 == 0) ? 1 : static_cast<unsigned char>(rng() % 4);
  for (unsigned v : {2u, 4u}) {
    variant(v);
    image(100, 50, 16, 4);
    Result r = deflate_bytes(in);
    ASSERT_EQ(r.error, 0u);
    EXPECT_EQ(self_png_ecUsedBlockSize, 804u);
    EXPECT_EQ(self_png_ecBlockNum, 13u);
    EXPECT_EQ(self_png_ecRowSize, 4u);
    ASSERT_GE(r.out.size(), 56u);
    EXPECT_EQ(Bytes(r.out.begin(), r.out.begin() + 4), (Bytes{0x00, 0x04, 0x00, 0x0D}));
    // Table in stream bytes 4-55; the description (variant 4) starts at
    // container offset 72, group 0 of variant 2 exactly there.
    uint32_t previous = 0;
    for (unsigned i = 0; i < 13; ++i) {
      uint32_t entry = be32(r.out, 4 + 4 * i);
      EXPECT_EQ(entry % 4, 0u);
      EXPECT_GT(entry, previous);
      ASSERT_LT(entry - 16, r.out.size());
      // BFINAL is the group's first bit.
      EXPECT_EQ(r.out[entry - 16] & 1u, i == 12 ? 1u : 0u) << "group " << i;
      previous = entry;
    }
    if (v == 2) {
      EXPECT_EQ(be32(r.out, 4), 72u);
    } else {
      EXPECT_GE(be32(r.out, 4), 76u);
    }
    Result back = inflate_container(r.out, v, 56);
    EXPECT_EQ(back.error, 0u);
    EXPECT_EQ(back.out, in);
    EXPECT_EQ(self_png_dcBlockSize, 804u);
  }
  // Without filter bytes: L = 10000, S = 800, N = 13.
  variant(4);
  image(100, 50, 16, 4);
  Result r = deflate_bytes(Bytes(in.begin(), in.begin() + 10000));
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(self_png_ecUsedBlockSize, 800u);
  EXPECT_EQ(self_png_ecBlockNum, 13u);
}

TEST_F(Deflate, GroupsEndInZeroFill) {
  // The group's bytes up to the next entry: the shortest prefix that still
  // decodes alone ends the block, and everything after it must be zero.
  std::mt19937 rng(9);
  Bytes in(40 * 61);
  for (size_t i = 0; i < in.size(); ++i) in[i] = (i % 61 == 0) ? 0 : static_cast<unsigned char>(rng() % 7);
  variant(2);
  image(20, 40, 24, 3);
  Result r = deflate_bytes(in);
  ASSERT_EQ(r.error, 0u);
  const unsigned groups = self_png_ecBlockNum;
  ASSERT_EQ(groups, 14u);
  for (unsigned g = 0; g + 1 < groups; ++g) {
    size_t from = be32(r.out, 4 + 4 * g) - 16, to = be32(r.out, 8 + 4 * g) - 16;
    Bytes group(r.out.begin() + from, r.out.begin() + to);
    Bytes expected(in.begin() + g * 183, in.begin() + (g + 1) * 183);
    size_t shortest = group.size();
    while (shortest > 0) {
      Result part = inflate_container(Bytes(group.begin(), group.begin() + shortest - 1), 2, 0, 0);
      if (part.error != 0 || part.out != expected) break;
      --shortest;
    }
    EXPECT_EQ(inflate_container(group, 2, 0, 0).out, expected) << "group " << g;
    for (size_t i = shortest; i < group.size(); ++i) EXPECT_EQ(group[i], 0u) << "group " << g;
  }
}

TEST_F(Deflate, FewerRowsThanAGroup) {
  variant(4);
  image(7, 10, 8, 32);
  Bytes in(10 * 8, 3);
  Result r = deflate_bytes(in);
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(self_png_ecRowSize, 10u);
  EXPECT_EQ(self_png_ecBlockNum, 1u);
  EXPECT_EQ(Bytes(r.out.begin(), r.out.begin() + 4), (Bytes{0x00, 0x0A, 0x00, 0x01}));
  EXPECT_EQ(r.out[be32(r.out, 4) - 16] & 1u, 1u);
}

TEST_F(Deflate, FillBitRowsStillMakeWholeScanlineGroups) {
  // 3 pixels of 4 bits: rows of 2 bytes plus the filter byte; four rows per
  // group are 12 bytes (the 32-bit formula would give 11, splitting a row).
  variant(2);
  image(3, 7, 4, 4);
  Bytes in(21);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<unsigned char>(i);
  Result r = deflate_bytes(in);
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(self_png_ecUsedBlockSize, 12u);
  EXPECT_EQ(self_png_ecBlockNum, 2u);
}

TEST_F(Deflate, RefusedInputs) {
  struct Case {
    const char* name;
    unsigned v, w, h, bpp, rows, size;
    unsigned block_type, window, lz77;
    unsigned error;
  } cases[] = {
      {"block type 3", 1, 0, 0, 0, 0, 10, 3, 8192, 1, 61},
      {"window 0", 1, 0, 0, 0, 0, 10, 2, 0, 1, 60},
      {"window 40000", 1, 0, 0, 0, 0, 10, 2, 40000, 1, 60},
      {"window 3000", 3, 0, 0, 0, 0, 10, 2, 3000, 1, 90},
      {"window 3000, fixed", 1, 0, 0, 0, 0, 10, 1, 3000, 1, 90},
      {"rows per group 0", 2, 5, 2, 8, 0, 12, 2, 8192, 1, 93},
      {"width 0", 4, 0, 2, 8, 1, 12, 2, 8192, 1, 93},
      {"height 0", 4, 5, 0, 8, 1, 12, 2, 8192, 1, 93},
      {"bpp 0", 2, 5, 2, 0, 1, 12, 2, 8192, 1, 31},
      {"input shorter than the image", 2, 5, 2, 8, 1, 9, 2, 8192, 1, 84},
      {"empty input with row groups", 4, 5, 2, 8, 1, 0, 2, 8192, 1, 84},
      {"more than 65535 groups", 2, 1, 70000, 8, 1, 140000, 2, 8192, 1, 77},
  };
  for (const Case& c : cases) {
    SetUp();
    variant(c.v);
    image(c.w, c.h, c.bpp, c.rows);
    settings.block_type = c.block_type;
    settings.window_size = c.window;
    settings.lz77_enabled = c.lz77;
    Result r = deflate_bytes(Bytes(c.size, 1));
    EXPECT_EQ(r.error, c.error) << c.name;
  }
  // An unusable window does not matter when the matcher is off.
  SetUp();
  settings.window_size = 40000;
  settings.lz77_enabled = 0;
  Bytes in(300, 'q');
  Result r = deflate_bytes(in);
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(inflate_raw(r.out).out, in);
  EXPECT_EQ(self_png_ecWinSize, 40000u);
  // Block type 3 writes nothing at all.
  settings.block_type = 3;
  unsigned char* out = nullptr;
  unsigned size = 0;
  EXPECT_EQ(lodepng_deflate(&out, &size, in.data(), 300, &settings), 61u);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(size, 0u);
}

TEST_F(Deflate, FixedBlocksWriteNoSharedDescription) {
  // The one-code switch belongs to dynamic coding: with block type 1 the
  // stream of variant 3 is exactly that of variant 1.
  settings.block_type = 1;
  Bytes in(500);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<unsigned char>(i % 37 < 20 ? 0 : i);
  variant(1);
  Result one = deflate_bytes(in);
  variant(3);
  Result three = deflate_bytes(in);
  ASSERT_EQ(one.error, 0u);
  ASSERT_EQ(three.error, 0u);
  EXPECT_EQ(three.out, one.out);
  EXPECT_EQ(inflate_raw(one.out).out, in);
}

TEST_F(Deflate, WithoutTheMatcherOnlyLiteralsAreWritten) {
  // Fixed code, no LZ77: every byte as an 8- or 9-bit literal, then the end.
  settings.block_type = 1;
  settings.lz77_enabled = 0;
  Bytes in = {'z', 'z', 'z', 'z', 'z', 200};
  TestBitWriter w;
  w.block_header(1, 1);
  for (unsigned char c : in) w.fixed_symbol(c);
  w.fixed_symbol(256);
  Result r = deflate_bytes(in);
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(r.out, w.bytes);
}

TEST_F(Deflate, HookDispatch) {
  static int calls;
  calls = 0;
  settings.deflate_hook = [](unsigned char** out, unsigned* outsize, const unsigned char*, unsigned,
                             const LodePNGCompressSettings* s) -> unsigned {
    ++calls;
    EXPECT_EQ(s->hook_context, &calls);
    *out = static_cast<unsigned char*>(std::malloc(1));
    (*out)[0] = 0x5A;
    *outsize = 1;
    return 7;
  };
  settings.hook_context = &calls;
  unsigned char* out = nullptr;
  unsigned size = 0;
  const unsigned char in[3] = {1, 2, 3};
  EXPECT_EQ(deflate(&out, &size, in, 3, &settings), 7u);
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(size, 1u);
  EXPECT_EQ(out[0], 0x5A);
  std::free(out);
}

// The writer's word-wise reversal against the bit-by-bit one, for every code
// of every length the writer can send.
TEST(ReverseCode16, EqualsBitByBitReversal) {
  for (unsigned length = 0; length <= 16; ++length) {
    for (uint32_t code = 0; code < (1u << length); ++code) {
      ASSERT_EQ(reverse_code16(code, length), reverse_code_bits(code, length)) << code << " of " << length << " bits";
    }
  }
}

}  // namespace
