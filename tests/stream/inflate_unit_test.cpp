// The inflater on hand-made bit streams: every block type, the container's
// row-group and shared-code variants, single-group decoding, each error code
// with the bytes produced before it, every prefix of a valid stream, and the
// table-driven fast path held against the tree-walking reference path on
// random and damaged streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "convert/settings.h"
#include "stream/hook_dispatch.h"
#include "stream/huffman.h"
#include "stream/inflate_internal.h"
#include "stream/test_bit_writer.h"
#include "stream/zlib.h"
#include "support/settings_guard.h"

using namespace daxo;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Result {
  unsigned error;
  Bytes out;
};

// Which path run_inflate decodes with: the table-driven one, or the tree walk
// alone as the reference.
bool g_fast_path = true;
void inflate_use_fast_path(bool enabled) { g_fast_path = enabled; }
// Whether the table-driven path may take the loops built for this CPU (off:
// its portable loops, so both are held against the tree walk).
bool g_cpu_specific_loops = true;

Result run_inflate(const Bytes& in) {
  unsigned char* out = nullptr;
  unsigned outsize = 0;
  // The stream form the settings select, as lodepng_inflate reads it.
  InflateOptions options = inflate_options_from_settings();
  options.fast_path = g_fast_path;
  options.cpu_specific_loops = g_cpu_specific_loops;
  const unsigned error =
      inflate_with_options(&out, &outsize, in.data(), static_cast<unsigned>(in.size()), options);
  Result r{error, Bytes(out, out + outsize)};
  std::free(out);
  return r;
}

const std::set<unsigned> kInflateErrors = {10, 11, 13, 14, 15, 16, 18, 20, 21,
                                           23, 49, 50, 51, 52, 54, 55, 64, 83};

// Toy dynamic code: literals 'a' 00 and 'b' 01, end code 10, length 3 (257)
// 11; distance 1 (symbol 0) is "0" and distance 2 (symbol 1) is "1".
std::vector<unsigned> toy_lit_lengths() {
  std::vector<unsigned> l(258, 0);
  l['a'] = l['b'] = l[256] = l[257] = 2;
  return l;
}
const std::vector<unsigned> kToyDistLengths = {1, 1};
void toy_a(TestBitWriter& w) { w.code(0, 2); }
void toy_b(TestBitWriter& w) { w.code(1, 2); }
void toy_end(TestBitWriter& w) { w.code(2, 2); }
void toy_len3(TestBitWriter& w, unsigned distance) {
  w.code(3, 2);
  w.code(distance - 1, 1);
}

// A stored block's header and bytes at the next byte boundary.
void stored(TestBitWriter& w, unsigned final, const Bytes& data) {
  w.block_header(final, 0);
  w.align(8);
  const unsigned len = static_cast<unsigned>(data.size());
  w.field(len, 16);
  w.field(0xFFFFu - len, 16);
  for (unsigned char b : data) w.field(b, 8);
}

// RFC 1951 section 3.2.5 extra-bit counts.
unsigned length_extra_bits(unsigned sym) {
  const unsigned i = sym - 257;
  return i < 8 || i == 28 ? 0 : (i - 4) / 4;
}
unsigned distance_extra_bits(unsigned d) { return d < 4 ? 0 : (d - 2) / 2; }
unsigned length_base(unsigned sym) {
  unsigned base = 3;
  for (unsigned s = 257; s < sym; ++s) base += 1u << length_extra_bits(s);
  return sym == 285 ? 258 : base;
}
unsigned distance_base(unsigned d) {
  unsigned base = 1;
  for (unsigned k = 0; k < d; ++k) base += 1u << distance_extra_bits(k);
  return base;
}

class Inflate : public ::testing::Test {
 protected:
  void SetUp() override {
    self_png_dc = 0;
    self_png_dcMultiBlock = 0;
    self_png_dcOneHuffcode = 0;
    self_png_dcIndicatedLineBlock = 0xFFFFFFFFu;
    inflate_use_fast_path(true);
  }
  void TearDown() override { inflate_use_fast_path(true); }
  void container(unsigned multi, unsigned one) {
    self_png_dc = 1;
    self_png_dcMultiBlock = static_cast<uint8_t>(multi);
    self_png_dcOneHuffcode = static_cast<uint8_t>(one);
  }

 private:
  SettingsGuard saved_;  // gives the settings back after TearDown
};

struct DecodeCase {
  const char* name;
  Bytes (*build)();
  Bytes expected;
};

TEST_F(Inflate, DecodesHandMadeStreams) {
  const DecodeCase cases[] = {
      {"stored block",
       [] { return Bytes{0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'}; },
       bytes_of("hello")},
      {"empty fixed block (BFINAL 1, BTYPE 01, end code 0000000)",
       [] { return Bytes{0x03, 0x00}; }, Bytes{}},
      {"distance 1, length 258 after one literal",
       [] {
         TestBitWriter w;
         w.block_header(1, 1);
         w.fixed_symbol('a');
         w.fixed_symbol(285);  // length 258, no extra bits
         w.fixed_distance(0);  // distance 1
         w.fixed_symbol(256);
         return w.bytes;
       },
       Bytes(259, 'a')},
      {"overlapping copy repeats what it has just written",
       [] {
         TestBitWriter w;
         w.block_header(1, 1);
         w.fixed_symbol('a');
         w.fixed_symbol('b');
         w.fixed_symbol(259);  // length 5
         w.fixed_distance(1);  // distance 2
         w.fixed_symbol(256);
         return w.bytes;
       },
       bytes_of("abababa")},
      {"length and distance extra bits",
       [] {
         TestBitWriter w;
         w.block_header(1, 1);
         for (char c : std::string("abcdefg")) w.fixed_symbol(static_cast<unsigned char>(c));
         w.fixed_symbol(265);  // lengths 11-12
         w.field(1, 1);        // 12
         w.fixed_distance(4);  // distances 5-6
         w.field(1, 1);        // 6
         w.fixed_symbol(256);
         return w.bytes;
       },
       bytes_of("abcdefgbcdefgbcdefg")},
      {"a match reaches back into an earlier stored block",
       [] {
         TestBitWriter w;
         stored(w, 0, bytes_of("xyz"));
         w.block_header(1, 1);
         w.fixed_symbol(257);  // length 3
         w.fixed_distance(2);  // distance 3
         w.fixed_symbol(256);
         return w.bytes;
       },
       bytes_of("xyzxyz")},
      {"empty stored block, then a fixed block",
       [] {
         TestBitWriter w;
         stored(w, 0, {});
         w.block_header(1, 1);
         w.fixed_symbol('q');
         w.fixed_symbol(256);
         return w.bytes;
       },
       bytes_of("q")},
      {"dynamic block with its own code",
       [] {
         TestBitWriter w;
         w.block_header(1, 2);
         write_description(w, toy_lit_lengths(), kToyDistLengths);
         toy_a(w);
         toy_b(w);
         toy_len3(w, 2);
         toy_end(w);
         return w.bytes;
       },
       bytes_of("ababa")},
      {"a distance code without any length decodes symbol 0 on one bit",
       [] {
         TestBitWriter w;
         w.block_header(1, 2);
         write_description(w, toy_lit_lengths(), {0});
         toy_a(w);
         w.code(3, 2);  // length 3
         w.bit(1);      // any bit: distance symbol 0, distance 1
         toy_end(w);
         return w.bytes;
       },
       bytes_of("aaaa")},
      {"bytes after the final block are never read",
       [] { return Bytes{0x01, 0x02, 0x00, 0xFD, 0xFF, 'o', 'k', 0xDE, 0xAD, 0xBE, 0xEF}; },
       bytes_of("ok")},
  };
  for (const DecodeCase& c : cases) {
    for (bool fast : {true, false}) {
      inflate_use_fast_path(fast);
      Result r = run_inflate(c.build());
      EXPECT_EQ(r.error, 0u) << c.name;
      EXPECT_EQ(r.out, c.expected) << c.name << (fast ? " (fast)" : " (reference)");
    }
  }
}

struct ErrorCase {
  const char* name;
  Bytes (*build)();
  unsigned error;
  Bytes produced;  // what the output holds when the error is returned
};

TEST_F(Inflate, ReportsEachErrorWithTheBytesProducedSoFar) {
  const ErrorCase cases[] = {
      {"empty input", [] { return Bytes{}; }, 52, {}},
      {"BTYPE 3", [] { return Bytes{0x07}; }, 20, {}},
      {"NLEN not the complement of LEN",
       [] { return Bytes{0x01, 0x05, 0x00, 0xFB, 0xFF, 1, 2, 3, 4, 5}; }, 21, {}},
      {"LEN and NLEN are the last 4 bytes, even with LEN 0",
       [] { return Bytes{0x01, 0x00, 0x00, 0xFF, 0xFF}; }, 52, {}},
      // The output grows only by bytes actually copied.
      {"stored bytes cut short",
       [] { return Bytes{0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e'}; }, 23, {}},
      {"stored bytes cut short after an earlier block",
       [] {
         TestBitWriter w;
         stored(w, 0, bytes_of("ab"));
         w.block_header(1, 0);
         w.align(8);
         w.field(5, 16);
         w.field(0xFFFF - 5, 16);
         w.field('c', 8);
         return w.bytes;
       },
       23, bytes_of("ab")},
      {"fixed length symbol 286",
       [] {
         TestBitWriter w;
         w.block_header(1, 1);
         w.fixed_symbol('x');
         w.fixed_symbol(286);
         w.field(0, 16);
         return w.bytes;
       },
       11, bytes_of("x")},
      {"fixed length symbol 287",
       [] {
         TestBitWriter w;
         w.block_header(1, 1);
         w.fixed_symbol(287);
         w.field(0, 16);
         return w.bytes;
       },
       11, {}},
      {"fixed distance symbol 30",
       [] {
         TestBitWriter w;
         w.block_header(1, 1);
         w.fixed_symbol('x');
         w.fixed_symbol(257);
         w.fixed_distance(30);
         w.field(0, 16);
         return w.bytes;
       },
       18, bytes_of("x")},
      {"fixed distance symbol 31",
       [] {
         TestBitWriter w;
         w.block_header(1, 1);
         w.fixed_symbol('x');
         w.fixed_symbol(257);
         w.fixed_distance(31);
         w.field(0, 16);
         return w.bytes;
       },
       18, bytes_of("x")},
      {"distance beyond the bytes produced",
       [] {
         TestBitWriter w;
         w.block_header(1, 1);
         w.fixed_symbol('x');
         w.fixed_symbol(257);
         w.fixed_distance(1);  // distance 2, one byte produced
         w.fixed_symbol(256);
         return w.bytes;
       },
       52, bytes_of("x")},
      {"a match as the very first symbol",
       [] {
         TestBitWriter w;
         w.block_header(1, 1);
         w.fixed_symbol(257);
         w.fixed_distance(0);
         w.fixed_symbol(256);
         return w.bytes;
       },
       52, {}},
      // The tree walk stops when the position reaches the end of the input,
      // so the position never passes it and a cut-off code reports 11.
      {"input ends inside a literal/length code",
       [] {
         TestBitWriter w;  // 3 + 8 bits, then 5 zero bits of the last byte
         w.block_header(1, 1);
         w.fixed_symbol('a');
         return w.bytes;
       },
       11, bytes_of("a")},
      {"input ends before a distance code",
       [] {
         TestBitWriter w;  // 3 + 6 x 9 + 7 = 64 bits
         w.block_header(1, 1);
         for (int i = 0; i < 6; ++i) w.fixed_symbol(144);
         w.fixed_symbol(257);
         return w.bytes;
       },
       11, Bytes(6, 144)},
      {"input ends before the length's extra bit",
       [] {
         TestBitWriter w;  // 3 + 6 x 9 + 7 = 64 bits
         w.block_header(1, 1);
         for (int i = 0; i < 6; ++i) w.fixed_symbol(144);
         w.fixed_symbol(265);
         return w.bytes;
       },
       51, Bytes(6, 144)},
      {"input ends before the distance's extra bit",
       [] {
         TestBitWriter w;  // 3 + 8 + 9 + 7 + 5 = 32 bits
         w.block_header(1, 1);
         w.fixed_symbol('a');
         w.fixed_symbol(144);
         w.fixed_symbol(257);
         w.fixed_distance(4);
         return w.bytes;
       },
       51, Bytes{'a', 144}},
      {"no block is marked final",
       [] {
         TestBitWriter w;  // 10 bits; the 6 zero fill bits read as a stored header
         w.block_header(0, 1);
         w.fixed_symbol(256);
         return w.bytes;
       },
       52, {}},
      {"input ends inside HLIT/HDIST/HCLEN",
       [] {
         TestBitWriter w;
         w.block_header(1, 2);
         w.field(0, 5);
         return w.bytes;
       },
       49, {}},
      {"input ends inside the code-length-code lengths",
       [] {
         TestBitWriter w;  // 17 header bits, 19 x 3 announced, 24 bits present
         w.block_header(1, 2);
         w.field(0, 5);
         w.field(0, 5);
         w.field(15, 4);
         w.field(0, 7);
         return w.bytes;
       },
       50, {}},
      {"over-subscribed code-length code",
       [] {
         TestBitWriter w;
         w.block_header(1, 2);
         w.field(0, 5);
         w.field(0, 5);
         w.field(0, 4);  // 4 lengths: symbols 16, 17, 18, 0
         for (int i = 0; i < 4; ++i) w.field(1, 3);
         w.field(0, 16);
         return w.bytes;
       },
       55, {}},
      {"repeat code 16 as the very first length",
       [] {
         TestBitWriter w;
         w.block_header(1, 2);
         write_description(w, 257, 1, {{16, 0}});
         w.field(0, 16);
         return w.bytes;
       },
       54, {}},
      // 138 + 118 zeros, a 1: one of 258 values left for the last repeat.
      {"repeat 16 runs past HLIT + HDIST",
       [] {
         TestBitWriter w;
         w.block_header(1, 2);
         write_description(w, 257, 1, {{18, 127}, {18, 107}, {1, 0}, {16, 0}});
         w.field(0, 16);
         return w.bytes;
       },
       13, {}},
      {"repeat 17 runs past HLIT + HDIST",
       [] {
         TestBitWriter w;
         w.block_header(1, 2);
         write_description(w, 257, 1, {{18, 127}, {18, 107}, {1, 0}, {17, 0}});
         w.field(0, 16);
         return w.bytes;
       },
       14, {}},
      {"repeat 18 runs past HLIT + HDIST",
       [] {
         TestBitWriter w;
         w.block_header(1, 2);
         write_description(w, 257, 1, {{18, 127}, {18, 107}, {1, 0}, {18, 0}});
         w.field(0, 16);
         return w.bytes;
       },
       15, {}},
      {"input ends inside a repeat's extra bits",
       [] {
         TestBitWriter w;  // 74 header bits + the 5-bit code of 18 = 79 of 80 bits
         w.block_header(1, 2);
         write_description(w, 257, 1, {});
         write_length_symbol(w, 18);
         return w.bytes;
       },
       50, {}},
      {"end code without a length",
       [] {
         TestBitWriter w;
         std::vector<unsigned> lit(257, 0);
         lit[0] = lit[1] = 1;
         w.block_header(1, 2);
         write_description(w, lit, {1, 1});
         w.field(0, 16);
         return w.bytes;
       },
       64, {}},
      {"over-subscribed literal/length lengths",
       [] {
         TestBitWriter w;
         std::vector<unsigned> lit(257, 0);
         lit[0] = lit[1] = lit[2] = lit[256] = 1;
         w.block_header(1, 2);
         write_description(w, lit, {1, 1});
         w.field(0, 16);
         return w.bytes;
       },
       55, {}},
  };
  for (const ErrorCase& c : cases) {
    for (bool fast : {true, false}) {
      inflate_use_fast_path(fast);
      Result r = run_inflate(c.build());
      EXPECT_EQ(r.error, c.error) << c.name << (fast ? " (fast)" : " (reference)");
      EXPECT_EQ(r.out, c.produced) << c.name;
    }
  }
}

TEST_F(Inflate, ErrorsDeepInsideALongStreamMatchTheShortCases) {
  // Long enough on both sides of the bad symbol for the fast path to meet it.
  struct Case {
    const char* name;
    void (*bad)(TestBitWriter&);
    unsigned error;
  } cases[] = {
      {"length symbol 286", [](TestBitWriter& w) { w.fixed_symbol(286); }, 11},
      {"length symbol 287", [](TestBitWriter& w) { w.fixed_symbol(287); }, 11},
      {"distance symbol 30", [](TestBitWriter& w) { w.fixed_symbol(257), w.fixed_distance(30); }, 18},
      {"distance symbol 31", [](TestBitWriter& w) { w.fixed_symbol(257), w.fixed_distance(31); }, 18},
      {"distance 101 after 100 bytes",
       [](TestBitWriter& w) { w.fixed_symbol(257), w.fixed_distance(13), w.field(4, 5); }, 52},
  };
  for (const Case& c : cases) {
    TestBitWriter w;
    w.block_header(1, 1);
    for (int i = 0; i < 100; ++i) w.fixed_symbol('k');
    c.bad(w);
    for (int i = 0; i < 40; ++i) w.field(0, 8);
    for (bool fast : {true, false}) {
      inflate_use_fast_path(fast);
      Result r = run_inflate(w.bytes);
      EXPECT_EQ(r.error, c.error) << c.name;
      EXPECT_EQ(r.out, Bytes(100, 'k')) << c.name;
    }
  }
}

// Blocks of a row-group stream, each group on a 32-bit boundary; `offsets`
// gets the byte offset of every group and of the end of the last one.
struct GroupStream {
  Bytes bytes;
  std::vector<size_t> offsets;
};

GroupStream variant4_stream() {
  TestBitWriter w;
  GroupStream s;
  write_description(w, toy_lit_lengths(), kToyDistLengths);
  w.align(32);
  s.offsets.push_back(w.bits / 8);
  w.block_header(0, 2);  // group 0: "abab"
  toy_a(w), toy_b(w), toy_a(w), toy_b(w), toy_end(w);
  w.align(32);
  s.offsets.push_back(w.bits / 8);
  w.block_header(0, 1);  // group 1: "bbbb"; BTYPE 1 is read with the shared code too
  toy_b(w), toy_len3(w, 1), toy_end(w);
  w.align(32);
  s.offsets.push_back(w.bits / 8);
  w.block_header(1, 2);  // group 2: "a"
  toy_a(w), toy_end(w);
  w.align(32);
  s.offsets.push_back(w.bits / 8);
  for (unsigned char b : {0x12, 0x34, 0x56, 0x78}) w.field(b, 8);  // the checksum, not read
  s.bytes = w.bytes;
  return s;
}

TEST_F(Inflate, SharedCodeWithRowGroupsDecodesTheWholeImage) {
  container(1, 1);
  const GroupStream s = variant4_stream();
  self_png_dcBlockNum = 99;
  for (bool fast : {true, false}) {
    inflate_use_fast_path(fast);
    Result r = run_inflate(s.bytes);
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(r.out, bytes_of("ababbbbba"));
    EXPECT_EQ(self_png_dcBlockSize, 4u);  // the largest group
    EXPECT_EQ(self_png_dcBlockNum, 0u);
  }
  // Without the last 4 bytes the stream still ends at the final block.
  Bytes no_checksum(s.bytes.begin(), s.bytes.end() - 4);
  EXPECT_EQ(run_inflate(no_checksum).error, 0u);
}

TEST_F(Inflate, OneRowGroupAloneStopsAfterItsBlock) {
  container(1, 1);
  self_png_dcIndicatedLineBlock = 5;
  const GroupStream s = variant4_stream();
  const Bytes prefix(s.bytes.begin(), s.bytes.begin() + s.offsets[0]);
  const char* expected[] = {"abab", "bbbb", "a"};
  for (size_t g = 0; g < 3; ++g) {
    Bytes in = prefix;
    in.insert(in.end(), s.bytes.begin() + s.offsets[g], s.bytes.begin() + s.offsets[g + 1]);
    Result r = run_inflate(in);
    EXPECT_EQ(r.error, 0u) << g;
    EXPECT_EQ(r.out, bytes_of(expected[g])) << g;
  }
  // A row index only matters with row groups: variant 3 decodes every block.
  container(0, 1);
  TestBitWriter w;
  write_description(w, toy_lit_lengths(), kToyDistLengths);
  w.block_header(0, 2);
  toy_a(w), toy_end(w);
  w.block_header(1, 2);
  toy_b(w), toy_end(w);
  EXPECT_EQ(run_inflate(w.bytes).out, bytes_of("ab"));
}

TEST_F(Inflate, SharedCodeWithoutRowGroupsIsBitContiguous) {
  container(0, 1);
  TestBitWriter w;
  write_description(w, toy_lit_lengths(), kToyDistLengths);
  w.block_header(0, 2);  // starts at the bit right after the description
  toy_a(w), toy_b(w), toy_end(w);
  w.block_header(1, 1);
  toy_len3(w, 2), toy_end(w);
  w.field(0xABCD, 16);
  Result r = run_inflate(w.bytes);
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(r.out, bytes_of("ababa"));
}

TEST_F(Inflate, RowGroupsWithOwnCodesSkipToWordBoundaries) {
  container(1, 0);
  TestBitWriter w;
  w.block_header(0, 1);
  w.fixed_symbol('x');
  w.fixed_symbol(256);
  w.align(32);
  stored(w, 0, bytes_of("yz"));
  w.align(32);
  w.block_header(1, 2);
  write_description(w, toy_lit_lengths(), kToyDistLengths);
  toy_a(w), toy_end(w);
  w.align(32);
  Result r = run_inflate(w.bytes);
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(r.out, bytes_of("xyza"));
  EXPECT_EQ(self_png_dcBlockSize, 2u);
}

TEST_F(Inflate, ContainerSwitchesCountOnlyForContainerInput) {
  // A plain stream whose second block follows bit-contiguously: with
  // self_png_dc 0 neither word alignment nor a shared code may be assumed.
  self_png_dcMultiBlock = 1;
  self_png_dcOneHuffcode = 1;
  self_png_dcIndicatedLineBlock = 0;
  TestBitWriter w;
  w.block_header(0, 1);
  w.fixed_symbol('x');
  w.fixed_symbol(256);
  w.block_header(1, 1);
  w.fixed_symbol('y');
  w.fixed_symbol(256);
  Result r = run_inflate(w.bytes);
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(r.out, bytes_of("xy"));
}

TEST_F(Inflate, DamagedSharedDescriptionDecodesNoBlock) {
  container(1, 1);
  struct Case {
    std::vector<LengthSymbol> symbols;
    unsigned error;
  } cases[] = {
      {{{18, 127}, {18, 107}, {1, 0}, {16, 0}}, 13},
      {{{18, 127}, {18, 107}, {1, 0}, {17, 0}}, 14},
      {{{18, 127}, {18, 107}, {1, 0}, {18, 0}}, 15},
      {{{16, 0}}, 54},
      // Literals 0 and 1, 138 + 116 zeros, then 0 for the end code 256.
      {{{1, 0}, {1, 0}, {18, 127}, {18, 105}, {0, 0}, {1, 0}}, 64},
  };
  for (const Case& c : cases) {
    TestBitWriter w;
    write_description(w, 257, 1, c.symbols);
    w.align(32);
    w.block_header(1, 1);  // a block that must not be reached
    w.fixed_symbol('z');
    w.fixed_symbol(256);
    w.field(0, 32);
    Result r = run_inflate(w.bytes);
    EXPECT_EQ(r.error, c.error);
    EXPECT_TRUE(r.out.empty());
  }
}

TEST_F(Inflate, DispatchesThroughTheHookAndFillsAGivenBuffer) {
  struct Seen {
    const unsigned char* in;
    unsigned insize;
    const void* context;
  };
  static Seen seen;
  LodePNGDecompressSettings settings;
  lodepng_decompress_settings_init(&settings);
  int context = 0;
  settings.hook_context = &context;
  settings.inflate_hook = [](unsigned char**, unsigned*, const unsigned char* in, unsigned insize,
                             const LodePNGDecompressSettings* s) -> unsigned {
    seen = {in, insize, s->hook_context};
    return 77;
  };
  const Bytes in = {0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'};
  unsigned char* out = nullptr;
  unsigned outsize = 0;
  EXPECT_EQ(inflate(&out, &outsize, in.data(), 10, &settings), 77u);
  EXPECT_EQ(seen.in, in.data());
  EXPECT_EQ(seen.insize, 10u);
  EXPECT_EQ(seen.context, &context);

  // Without a hook: our inflater, writing from the start of a pre-sized buffer.
  settings.inflate_hook = nullptr;
  out = static_cast<unsigned char*>(std::malloc(64));
  std::memset(out, 0xEE, 64);
  unsigned char* given = out;
  outsize = 64;
  ASSERT_EQ(inflate(&out, &outsize, in.data(), 10, &settings), 0u);
  EXPECT_EQ(out, given);  // room enough: no reallocation
  EXPECT_EQ(outsize, 5u);
  EXPECT_EQ(Bytes(out, out + 5), bytes_of("hello"));
  std::free(out);
}

// A stream that mixes every block type and produces about 1 MB, so the output
// grows several times and the fast path does most of the work.
Bytes mixed_stream(Bytes* expected) {
  TestBitWriter w;
  stored(w, 0, bytes_of("stored"));
  *expected = bytes_of("stored");
  w.block_header(0, 1);
  w.fixed_symbol('a');
  expected->push_back('a');
  for (int i = 0; i < 4000; ++i) {
    w.fixed_symbol(285);
    w.fixed_distance(0);
  }
  expected->insert(expected->end(), 4000 * 258, 'a');
  for (unsigned c = 0; c < 256; ++c) {
    w.fixed_symbol(c);
    expected->push_back(static_cast<unsigned char>(c));
  }
  w.fixed_symbol(284);  // lengths 227-258
  w.field(17, 5);       // 244
  w.fixed_distance(15); // distances 193-256
  w.field(63, 6);       // 256
  for (int i = 0; i < 244; ++i) expected->push_back((*expected)[expected->size() - 256]);
  w.fixed_symbol(256);
  w.block_header(1, 2);
  write_description(w, toy_lit_lengths(), kToyDistLengths);
  for (int i = 0; i < 300; ++i) {
    toy_a(w), toy_b(w), toy_len3(w, 2);
  }
  for (int i = 0; i < 300; ++i) {
    for (char c : std::string("ababa")) expected->push_back(static_cast<unsigned char>(c));
  }
  toy_end(w);
  return w.bytes;
}

TEST_F(Inflate, LargeMixedStream) {
  Bytes expected;
  const Bytes in = mixed_stream(&expected);
  for (bool fast : {true, false}) {
    inflate_use_fast_path(fast);
    Result r = run_inflate(in);
    EXPECT_EQ(r.error, 0u);
    EXPECT_TRUE(r.out == expected) << "fast=" << fast;
  }
}

// A caller's buffer of exactly the output size, and output limits at and
// just below it: the last symbols then decode where the room runs short, and
// the table-driven path must stop, fill and fail exactly as the tree walk.
TEST_F(Inflate, TightOutputRoomDecodesAndFailsAsTheTreeWalk) {
  Bytes expected;
  const Bytes in = mixed_stream(&expected);
  const unsigned n = static_cast<unsigned>(expected.size());
  ASSERT_GT(n, 600u);
  struct Room {
    unsigned buffer;  // pre-sized buffer handed in (0: none)
    unsigned limit;   // max_output
  };
  const Room rooms[] = {{n, n},           {n, 0xFFFFFFFFu}, {n - 1, n},       {0, n - 1},
                        {n, n - 1},       {n, n - 257},     {n - 300, n - 3}, {n + 5, n}};
  for (const Room& room : rooms) {
    Result results[2];
    for (int fast = 0; fast < 2; ++fast) {
      unsigned char* out = room.buffer ? static_cast<unsigned char*>(std::malloc(room.buffer)) : nullptr;
      unsigned outsize = room.buffer;
      InflateOptions options;
      options.fast_path = fast != 0;
      options.max_output = room.limit;
      const unsigned error = inflate_with_options(&out, &outsize, in.data(), static_cast<unsigned>(in.size()), options);
      results[fast] = Result{error, Bytes(out, out + outsize)};
      std::free(out);
    }
    const std::string what = "buffer " + std::to_string(room.buffer) + ", limit " + std::to_string(room.limit);
    EXPECT_EQ(results[1].error, results[0].error) << what;
    EXPECT_TRUE(results[1].out == results[0].out) << what;
    EXPECT_EQ(results[0].error, room.limit >= n ? 0u : 91u) << what;
    if (room.limit >= n) {
      EXPECT_TRUE(results[1].out == expected) << what;
    }
  }
}

TEST_F(Inflate, LongBlocksWithShortCodesAndEveryLengthSymbol) {
  // Long enough for the widest tables: short literal codes that two at a
  // time fit one table index, and every length symbol with every extra
  // value, whose extra bits often fit the index too.
  std::mt19937 rng(7);
  TestBitWriter w;
  Bytes expected;
  auto match = [&](unsigned length, unsigned distance) {
    for (unsigned i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
  };
  // Dynamic: 'a' 'b' and length 3 (257) 2 bits; 'c' and the end code 3 bits.
  std::vector<unsigned> lit(258, 0);
  lit['a'] = lit['b'] = lit[257] = 2;
  lit['c'] = lit[256] = 3;
  const std::vector<uint32_t> codes = canonical_codes(lit);
  w.block_header(0, 2);
  write_description(w, lit, kToyDistLengths);
  expected.push_back('a');
  w.code(codes['a'], 2);
  for (int i = 0; i < 40000; ++i) {
    const unsigned pick = rng() % 4;
    if (pick == 3) {
      w.code(codes[257], 2);
      const unsigned distance = expected.size() > 1 ? 1 + rng() % 2 : 1;
      w.code(distance - 1, 1);
      match(3, distance);
    } else {
      const unsigned char c = "abc"[pick];
      w.code(codes[c], lit[c]);
      expected.push_back(c);
    }
  }
  w.code(codes[256], 3);
  // Fixed: every length symbol with each of its extra values, distance 1-4.
  w.block_header(1, 1);
  for (unsigned sym = 257; sym <= 285; ++sym) {
    const unsigned extra = length_extra_bits(sym);
    for (unsigned v = 0; v < (1u << extra); ++v) {
      w.fixed_symbol(sym);
      w.field(v, extra);
      const unsigned d = rng() % 4;
      w.fixed_distance(d);
      match(sym == 285 ? 258 : length_base(sym) + v, d + 1);
      w.fixed_symbol('x');
      expected.push_back('x');
    }
  }
  w.fixed_symbol(256);
  for (bool fast : {true, false}) {
    inflate_use_fast_path(fast);
    const Result r = run_inflate(w.bytes);
    EXPECT_EQ(r.error, 0u);
    EXPECT_TRUE(r.out == expected) << "fast=" << fast;
  }
}

// The fixed codes' tables are made at compile time, apart from the tree
// builder: their trees must be the builder's to the entry.
TEST(InflateFixedCodes, TreesAreTheTreeBuildersOwn) {
  HuffmanTable lit, dist;
  huffman_table_init(&lit);
  huffman_table_init(&dist);
  ASSERT_EQ(make_fixed_litlen_table(&lit), 0u);
  ASSERT_EQ(make_fixed_distance_table(&dist), 0u);
  ASSERT_EQ(lit.symbol_count, 288u);
  ASSERT_EQ(dist.symbol_count, 32u);
  const uint32_t* kept_lit = inflate_fixed_litlen_tree();
  const uint32_t* kept_dist = inflate_fixed_distance_tree();
  EXPECT_TRUE(std::equal(lit.decode_tree, lit.decode_tree + 2 * 288, kept_lit));
  EXPECT_TRUE(std::equal(dist.decode_tree, dist.decode_tree + 2 * 32, kept_dist));
  huffman_table_release(&lit);
  huffman_table_release(&dist);
}

// A short fixed block (its packed table is the long blocks' one, paired and
// with length extra bits folded in) with every literal, every length symbol
// and every distance code at its largest extra value, as the tree walk reads it.
TEST_F(Inflate, ShortFixedBlockWithEverySymbolMatchesTheTreeWalk) {
  TestBitWriter w;
  Bytes expected;
  w.block_header(1, 1);
  for (unsigned c = 0; c < 256; ++c) {
    w.fixed_symbol(c);
    expected.push_back(static_cast<unsigned char>(c));
  }
  auto match = [&](unsigned sym, unsigned length_extra, unsigned d, unsigned distance_extra) {
    w.fixed_symbol(sym);
    w.field(length_extra, length_extra_bits(sym));
    w.fixed_distance(d);
    w.field(distance_extra, distance_extra_bits(d));
    const unsigned length = sym == 285 ? 258 : length_base(sym) + length_extra;
    const unsigned distance = distance_base(d) + distance_extra;
    for (unsigned i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
  };
  for (unsigned sym = 257; sym <= 285; ++sym) {
    for (unsigned v = 0; v < (1u << length_extra_bits(sym)); ++v) match(sym, v, sym % 4, 0);
  }
  for (unsigned d = 0; d < 30 && distance_base(d) <= expected.size(); ++d) {
    const unsigned most = (1u << distance_extra_bits(d)) - 1;
    match(258, 0, d, std::min<unsigned>(most, static_cast<unsigned>(expected.size()) - distance_base(d)));
  }
  w.fixed_symbol(256);
  for (bool fast : {true, false}) {
    inflate_use_fast_path(fast);
    const Result r = run_inflate(w.bytes);
    EXPECT_EQ(r.error, 0u) << "fast=" << fast;
    EXPECT_TRUE(r.out == expected) << "fast=" << fast;
  }
}

TEST_F(Inflate, EveryPrefixFailsCleanlyWithAPrefixOfTheOutput) {
  TestBitWriter w;
  stored(w, 0, bytes_of("head"));
  w.block_header(0, 1);
  for (char c : std::string("fixed")) w.fixed_symbol(static_cast<unsigned char>(c));
  w.fixed_symbol(258);  // length 4
  w.fixed_distance(4);  // distances 5-6
  w.field(0, 1);
  w.fixed_symbol(256);
  w.block_header(1, 2);
  write_description(w, toy_lit_lengths(), kToyDistLengths);
  for (int i = 0; i < 40; ++i) toy_a(w), toy_len3(w, 1), toy_b(w);
  toy_end(w);
  const Bytes full = w.bytes;
  const Result whole = run_inflate(full);
  ASSERT_EQ(whole.error, 0u);
  for (size_t n = 0; n < full.size(); ++n) {
    const Bytes prefix(full.begin(), full.begin() + n);
    const Result r = run_inflate(prefix);
    EXPECT_TRUE(kInflateErrors.count(r.error)) << n << ": " << r.error;
    ASSERT_LE(r.out.size(), whole.out.size()) << n;
    EXPECT_TRUE(std::equal(r.out.begin(), r.out.end(), whole.out.begin())) << n;
  }
}

// Lengths of a complete prefix code with a random shape over `count`
// symbols, the end code 256 always among the used ones when count > 256.
std::vector<unsigned> random_complete_lengths(std::mt19937& rng, unsigned count, unsigned used) {
  std::vector<unsigned> depths = {1, 1};
  while (depths.size() < used) {
    size_t i = rng() % depths.size();
    if (depths[i] >= 15) continue;
    ++depths[i];
    depths.push_back(depths[i]);
  }
  std::vector<unsigned> lengths(count, 0);
  std::vector<unsigned> symbols(count);
  for (unsigned s = 0; s < count; ++s) symbols[s] = s;
  std::shuffle(symbols.begin(), symbols.end(), rng);
  if (count > 256) {
    std::swap(*std::find(symbols.begin(), symbols.end(), 256u), symbols[0]);
  }
  for (size_t i = 0; i < depths.size(); ++i) lengths[symbols[i]] = depths[i];
  return lengths;
}

TEST_F(Inflate, FastPathAgreesWithTheTreeWalkOnRandomAndDamagedStreams) {
  std::mt19937 rng(20180611);
  auto compare = [&](const Bytes& in, const char* what, int iteration) {
    inflate_use_fast_path(true);
    const Result fast = run_inflate(in);
    g_cpu_specific_loops = false;
    const Result portable = run_inflate(in);
    g_cpu_specific_loops = true;
    inflate_use_fast_path(false);
    const Result slow = run_inflate(in);
    EXPECT_EQ(fast.error, slow.error) << what << " #" << iteration;
    EXPECT_TRUE(fast.out == slow.out) << what << " #" << iteration;
    EXPECT_EQ(portable.error, slow.error) << what << " #" << iteration << " (portable loops)";
    EXPECT_TRUE(portable.out == slow.out) << what << " #" << iteration << " (portable loops)";
    EXPECT_TRUE(fast.error == 0 || kInflateErrors.count(fast.error)) << fast.error;
  };
  for (int it = 0; it < 300; ++it) {
    // Dynamic codes of random shape, some made incomplete or over-subscribed,
    // then random bits as block data: every path through the tables is taken.
    TestBitWriter w;
    w.block_header(1, 2);
    std::vector<unsigned> lit = random_complete_lengths(rng, 286, 2 + rng() % 284);
    std::vector<unsigned> dist = random_complete_lengths(rng, 30, 1 + rng() % 29);
    switch (it % 4) {
      case 1:  // incomplete: drop a code
        lit[1 + rng() % 255] = 0;
        dist[rng() % 30] = 0;
        break;
      case 2:  // over-subscribed near the end of the alphabet
        lit[285] = 1 + rng() % 15;
        dist[29] = 1 + rng() % 15;
        break;
      case 3:  // distance symbols 30 and 31 get codes
        dist = random_complete_lengths(rng, 32, 2 + rng() % 30);
        break;
    }
    write_description(w, lit, dist);
    // Block data: codes of random used symbols, matches at distances that the
    // output holds when the code is complete, then random bits to the end.
    const std::vector<uint32_t> lit_codes = canonical_codes(lit);
    const std::vector<uint32_t> dist_codes = canonical_codes(dist);
    std::vector<unsigned> literals, lengths, distances;
    for (unsigned sym = 0; sym < lit.size(); ++sym) {
      if (!lit[sym]) continue;
      if (sym < 256) literals.push_back(sym);
      if (sym > 256) lengths.push_back(sym);
    }
    for (unsigned d = 0; d < dist.size(); ++d) {
      if (dist[d]) distances.push_back(d);
    }
    uint64_t produced = 0;
    const int symbols = static_cast<int>(rng() % 6000);
    for (int k = 0; k < symbols; ++k) {
      std::vector<unsigned> reachable;
      for (unsigned d : distances) {
        if (d >= 30 || distance_base(d) <= produced) reachable.push_back(d);
      }
      if (!literals.empty() && (rng() % 4 || lengths.empty() || reachable.empty())) {
        const unsigned sym = literals[rng() % literals.size()];
        w.code(lit_codes[sym], lit[sym]);
        ++produced;
      } else if (!lengths.empty() && !reachable.empty()) {
        const unsigned sym = lengths[rng() % lengths.size()];
        w.code(lit_codes[sym], lit[sym]);
        unsigned length = 0;
        if (sym <= 285) {
          const unsigned extra = rng() & ((1u << length_extra_bits(sym)) - 1);
          w.field(extra, length_extra_bits(sym));
          length = length_base(sym) + extra;
        }
        const unsigned d = reachable[rng() % reachable.size()];
        w.code(dist_codes[d], dist[d]);
        if (d < 30) {
          const uint64_t room = produced - distance_base(d);
          const unsigned extra = static_cast<unsigned>(
              std::min<uint64_t>(rng() & ((1u << distance_extra_bits(d)) - 1), room));
          w.field(extra, distance_extra_bits(d));
        }
        produced += length;
      }
    }
    w.code(lit_codes[256], lit[256]);
    const size_t data_bytes = rng() % 64;
    for (size_t i = 0; i < data_bytes; ++i) w.field(rng() & 0xFF, 8);
    compare(w.bytes, "random code", it);
  }
  Bytes expected;
  const Bytes mixed = mixed_stream(&expected);
  for (int it = 0; it < 300; ++it) {
    // Damage: a few flipped bits anywhere, or a run of random bytes.
    Bytes in = mixed;
    if (it % 2) {
      for (int k = 0; k < 1 + it % 5; ++k) in[rng() % in.size()] ^= 1u << (rng() % 8);
    } else {
      const size_t at = rng() % in.size();
      for (size_t i = at; i < in.size() && i < at + 16; ++i) in[i] = rng() & 0xFF;
    }
    compare(in, "damaged", it);
  }
}

}  // namespace
