// Huffman tables: canonical codes, the exact decode tree (with its quirks),
// the fixed codes, trimming of trailing unused symbols, and the RFC 1951
// tables pinned against the rule that generates them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "stream/deflate_constants.h"
#include "stream/huffman.h"

using namespace daxo;

namespace {

struct Table {
  HuffmanTable t;
  Table() { huffman_table_init(&t); }
  ~Table() { huffman_table_release(&t); }
  unsigned from_lengths(const std::vector<unsigned>& lengths, unsigned limit = 15) {
    return huffman_table_from_lengths(&t, lengths.data(), static_cast<unsigned>(lengths.size()),
                                      limit);
  }
  std::vector<uint32_t> tree() const {
    return std::vector<uint32_t>(t.decode_tree, t.decode_tree + 2 * t.symbol_count);
  }
};

TEST(HuffmanTable, CanonicalCodesOfTheRfcExample) {
  // RFC 1951 section 3.2.2: lengths (3,3,3,3,3,2,4,4) for A..H give
  // A 010, B 011, C 100, D 101, E 110, F 00, G 1110, H 1111.
  Table t;
  ASSERT_EQ(t.from_lengths({3, 3, 3, 3, 3, 2, 4, 4}), 0u);
  const uint32_t expected[8] = {2, 3, 4, 5, 6, 0, 14, 15};
  for (unsigned s = 0; s < 8; ++s) EXPECT_EQ(t.t.codes[s], expected[s]) << s;
  EXPECT_EQ(t.t.symbol_count, 8u);
  EXPECT_EQ(t.t.max_bit_length, 15u);
}

TEST(HuffmanTable, DecodeTreeLayoutWorkedByHand) {
  // Lengths {2,1,3,3}: codes s1 "0", s0 "10", s2 "110", s3 "111". Built in
  // symbol order with 4 symbols (internal node v is stored as v + 4):
  //   s0 "10":  root bit 1 -> new node 1 (entry 1 = 5); node 1 bit 0 = s0 (entry 2 = 0)
  //   s1 "0":   root bit 0 = s1 (entry 0 = 1)
  //   s2 "110": entry 1 -> node 1; node 1 bit 1 -> new node 2 (entry 3 = 6); entry 4 = 2
  //   s3 "111": ... node 2 bit 1 = s3 (entry 5 = 3)
  // Entries 6 and 7 (node 3) are never used: their markers become 0.
  Table t;
  ASSERT_EQ(t.from_lengths({2, 1, 3, 3}), 0u);
  EXPECT_EQ(t.tree(), (std::vector<uint32_t>{1, 5, 0, 6, 2, 3, 0, 0}));
}

TEST(HuffmanTable, UnusedPathsDecodeAsSymbolZero) {
  // Only "00" (s1) and "01" (s2): the root's bit-1 entry is never filled.
  Table t;
  ASSERT_EQ(t.from_lengths({0, 2, 2}), 0u);
  EXPECT_EQ(t.tree(), (std::vector<uint32_t>{4, 0, 1, 2, 0, 0}));
}

TEST(HuffmanTable, OversubscribedLengthsFailOnTheCodeAfterTheCollision) {
  struct Case {
    const char* name;
    std::vector<unsigned> lengths;
    unsigned limit;
    unsigned error;
  } cases[] = {
      // Three codes of one bit: the third (code 2, low bit 0) lands on s0's
      // entry, which leaves the current node out of range; no code follows.
      {"three of length 1", {1, 1, 1}, 15, 0},
      // A fourth code then fails on its first bit.
      {"four of length 1", {1, 1, 1, 1}, 15, 55},
      {"code-length code, limit 7, too many 1s", {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, 7, 55},
      // A single code of one bit needs a tree of at least 2 symbols.
      {"one symbol alphabet", {1}, 15, 55},
      {"no code at all", {0, 0, 0, 0}, 15, 0},
      {"length above the limit", {8, 1, 1}, 7, 55},
  };
  for (const Case& c : cases) {
    Table t;
    EXPECT_EQ(t.from_lengths(c.lengths, c.limit), c.error) << c.name;
  }
}

// The tree exactly as described: every code inserted from the root, one bit
// at a time, the node not reset after a code that ends on a taken entry.
// Returns 55 or 0 and the tree with leftover markers as 0.
unsigned described_tree(const std::vector<unsigned>& lengths, std::vector<uint32_t>& tree) {
  const uint32_t n = static_cast<uint32_t>(lengths.size());
  unsigned count[16] = {};
  for (unsigned l : lengths) ++count[l];
  count[0] = 0;
  uint32_t next[16] = {}, code = 0;
  for (unsigned b = 1; b < 16; ++b) next[b] = code = (code + count[b - 1]) << 1;
  tree.assign(2 * n, 32767);
  uint32_t filled = 0, node = 0;
  for (uint32_t s = 0; s < n; ++s) {
    const uint32_t c = lengths[s] ? next[lengths[s]]++ : 0;
    for (uint32_t i = 0; i < lengths[s]; ++i) {
      const uint32_t bit = (c >> (lengths[s] - i - 1)) & 1;
      if (node > 2147483647u || node + 2 > n) return 55;
      uint32_t& e = tree[2 * node + bit];
      if (e == 32767) {
        if (i + 1 == lengths[s]) e = s, node = 0;
        else e = ++filled + n, node = filled;
      } else {
        node = e - n;
      }
    }
  }
  for (uint32_t& e : tree) e = e == 32767 ? 0 : e;
  return 0;
}

TEST(HuffmanTable, TreeIsTheDescribedOneForRandomLengths) {
  // Complete, incomplete and over-subscribed sets alike; the built tree (or
  // the 55) must be exactly what inserting code by code from the root gives.
  std::mt19937 rng(3202);
  int built = 0;
  for (int it = 0; it < 3000; ++it) {
    const unsigned n = 2 + rng() % 300;
    std::vector<unsigned> lengths(n, 0);
    const unsigned kind = it % 3;
    if (kind == 0) {  // complete: split random leaves
      std::vector<unsigned> depths = {1, 1};
      const unsigned used = 2 + rng() % (n - 1);
      while (depths.size() < used) {
        const size_t i = rng() % depths.size();
        if (depths[i] == 15) continue;
        ++depths[i];
        depths.push_back(depths[i]);
      }
      for (size_t i = 0; i < depths.size(); ++i) lengths[i] = depths[i];
      std::shuffle(lengths.begin(), lengths.end(), rng);
    } else {
      const unsigned top = kind == 1 ? 15 : 4;
      for (unsigned& l : lengths) l = rng() % 3 ? 0 : 1 + rng() % top;
    }
    std::vector<uint32_t> expected;
    const unsigned expected_error = described_tree(lengths, expected);
    Table t;
    ASSERT_EQ(t.from_lengths(lengths), expected_error) << it;
    if (expected_error == 0) {
      ++built;
      ASSERT_EQ(t.tree(), expected) << it;
    }
  }
  EXPECT_GT(built, 1000);
}

TEST(HuffmanTable, FixedCodes) {
  Table lit, dist;
  ASSERT_EQ(make_fixed_litlen_table(&lit.t), 0u);
  ASSERT_EQ(make_fixed_distance_table(&dist.t), 0u);
  ASSERT_EQ(lit.t.symbol_count, 288u);
  ASSERT_EQ(dist.t.symbol_count, 32u);
  // RFC 1951 section 3.2.6.
  struct { unsigned symbol, code, length; } expected[] = {
      {0, 0x30, 8},    {143, 0xBF, 8},  {144, 0x190, 9}, {255, 0x1FF, 9},
      {256, 0x00, 7},  {279, 0x17, 7},  {280, 0xC0, 8},  {287, 0xC7, 8},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(lit.t.codes[e.symbol], e.code) << e.symbol;
    EXPECT_EQ(lit.t.bit_lengths[e.symbol], e.length) << e.symbol;
  }
  for (unsigned d = 0; d < 32; ++d) {
    EXPECT_EQ(dist.t.codes[d], d);
    EXPECT_EQ(dist.t.bit_lengths[d], 5u);
  }
  // Walking the tree along 0000000 reaches 256, along 00110000 symbol 0.
  auto walk = [](const HuffmanTable& t, uint32_t code, unsigned len) {
    uint32_t node = 0;
    for (unsigned i = len; i-- > 0;) {
      uint32_t v = t.decode_tree[2 * node + ((code >> i) & 1)];
      if (v < t.symbol_count) return v;
      node = v - t.symbol_count;
    }
    return 0xFFFFFFFFu;
  };
  EXPECT_EQ(walk(lit.t, 0x00, 7), 256u);
  EXPECT_EQ(walk(lit.t, 0x30, 8), 0u);
  EXPECT_EQ(walk(lit.t, 0x1FF, 9), 255u);
  EXPECT_EQ(walk(dist.t, 29, 5), 29u);
}

TEST(HuffmanTable, FromFrequenciesTrimsTrailingUnusedSymbols) {
  struct Case {
    const char* name;
    std::vector<unsigned> frequencies;
    unsigned min_symbols;
    unsigned count;
    std::vector<unsigned> lengths;  // of the trimmed alphabet
  } cases[] = {
      // Nothing used: two codes of 1 bit for symbols 0 and 1.
      {"all zero distance counts", std::vector<unsigned>(30, 0), 2, 2, {1, 1}},
      // One used symbol 5: it and symbol 0 get one bit each.
      {"single distance symbol 5", {0, 0, 0, 0, 0, 7, 0, 0, 0}, 2, 6, {1, 0, 0, 0, 0, 1}},
      {"trim stops at the minimum", {3, 0, 0, 0}, 3, 3, {1, 1, 0}},
      {"no trailing zeros", {1, 1, 1, 1}, 2, 4, {2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    Table t;
    ASSERT_EQ(huffman_table_from_frequencies(&t.t, c.frequencies.data(), c.min_symbols,
                                             static_cast<unsigned>(c.frequencies.size()), 15),
              0u)
        << c.name;
    ASSERT_EQ(t.t.symbol_count, c.count) << c.name;
    EXPECT_EQ(std::vector<unsigned>(t.t.bit_lengths, t.t.bit_lengths + t.t.symbol_count), c.lengths)
        << c.name;
    EXPECT_NE(t.t.decode_tree, nullptr) << c.name;
  }
}

TEST(HuffmanTable, RebuildAndReleaseLeaveNothingBehind) {
  // Rebuilding in place must free the previous arrays (the sanitizer build
  // checks for leaks); a released table is back to its initial state.
  Table t;
  ASSERT_EQ(t.from_lengths({1, 1}), 0u);
  ASSERT_EQ(t.from_lengths({2, 2, 2, 2}), 0u);
  EXPECT_EQ(t.t.symbol_count, 4u);
  huffman_table_release(&t.t);
  EXPECT_EQ(t.t.decode_tree, nullptr);
  EXPECT_EQ(t.t.codes, nullptr);
  EXPECT_EQ(t.t.bit_lengths, nullptr);
  EXPECT_EQ(t.t.fast_table, nullptr);
  EXPECT_EQ(t.t.symbol_count, 0u);
  huffman_table_release(&t.t);  // twice is harmless
}

TEST(DeflateTables, MatchTheRuleThatGeneratesThem) {
  // Lengths: codes 257-264 carry no extra bits, then four codes per extra
  // bit count 1..5; each base is the previous one plus 2^extra; 285 is 258.
  unsigned base = 3;
  for (unsigned i = 0; i < 28; ++i) {
    const unsigned extra = i < 8 ? 0 : (i - 4) / 4;
    EXPECT_EQ(kLengthExtra[i], extra) << i;
    EXPECT_EQ(kLengthBase[i], base) << i;
    base += 1u << extra;
  }
  EXPECT_EQ(kLengthBase[28], 258u);
  EXPECT_EQ(kLengthExtra[28], 0u);
  // Distances: 0-3 without extra bits, then two codes per extra bit count.
  base = 1;
  for (unsigned i = 0; i < 30; ++i) {
    const unsigned extra = i < 4 ? 0 : (i - 2) / 2;
    EXPECT_EQ(kDistanceExtra[i], extra) << i;
    EXPECT_EQ(kDistanceBase[i], base) << i;
    base += 1u << extra;
  }
  EXPECT_EQ(base, 32769u);  // the last distance reaches exactly 32768
  // The code-length order is a permutation of 0..18 that starts 16, 17, 18, 0.
  bool seen[19] = {};
  for (unsigned i = 0; i < 19; ++i) {
    ASSERT_LT(kCodeLengthOrder[i], 19u);
    EXPECT_FALSE(seen[kCodeLengthOrder[i]]);
    seen[kCodeLengthOrder[i]] = true;
  }
  EXPECT_EQ(kCodeLengthOrder[0], 16u);
  EXPECT_EQ(kCodeLengthOrder[3], 0u);
  EXPECT_EQ(kCodeLengthOrder[18], 15u);
}

}  // namespace
