// Length-limited code lengths: hand-derived cases with their tie-breaks, the
// zero- and one-leaf codes, the error codes, and random alphabets against two
// independent references: an unlimited Huffman code (cost must match when the
// limit does not bind) and a plain, unbounded transcription of boundary
// package-merge with one node per step (lengths must match exactly, which
// covers node reclaiming and limits above the first run's list count).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "stream/code_lengths.h"
#include "stream/zlib.h"

using namespace daxo;

namespace {

using Lengths = std::vector<unsigned>;

struct Outcome {
  unsigned error;
  Lengths lengths;
};

Outcome code_lengths(const std::vector<unsigned>& freq, unsigned limit) {
  // One guard entry past the end catches a write beyond n.
  Lengths out(freq.size() + 1, 0xDEADu);
  unsigned error = lodepng_huffman_code_lengths(out.data(), freq.data(),
                                                static_cast<unsigned>(freq.size()), limit);
  EXPECT_EQ(out.back(), 0xDEADu) << "wrote past the last length";
  out.pop_back();
  return {error, out};
}

// Unlimited Huffman cost sum(f * depth) and depth, by repeated merging.
void huffman_reference(const std::vector<unsigned>& freq, uint64_t* cost, unsigned* depth) {
  struct Item {
    uint64_t weight;
    unsigned depth;
  };
  auto heavier = [](const Item& a, const Item& b) { return a.weight > b.weight; };
  std::priority_queue<Item, std::vector<Item>, decltype(heavier)> q(heavier);
  for (unsigned f : freq) {
    if (f) q.push({f, 0});
  }
  *cost = 0;
  *depth = 0;
  while (q.size() > 1) {
    Item a = q.top();
    q.pop();
    Item b = q.top();
    q.pop();
    // Each merge adds one bit to every leaf below it: cost grows by the sum.
    *cost += a.weight + b.weight;
    q.push({a.weight + b.weight, std::max(a.depth, b.depth) + 1});
  }
  if (!q.empty()) *depth = q.top().depth;
}

// Boundary package-merge written out plainly: every node kept, recursion on
// the call stack. Needs at least two used symbols.
Lengths package_merge_reference(const std::vector<unsigned>& freq, unsigned limit) {
  struct Leaf {
    uint64_t weight;
    unsigned symbol;
  };
  struct Node {
    uint64_t weight;
    unsigned count;
    int next;
  };
  std::vector<Leaf> leaves;
  for (unsigned i = 0; i < freq.size(); ++i) {
    if (freq[i]) leaves.push_back({freq[i], i});
  }
  std::stable_sort(leaves.begin(), leaves.end(),
                   [](const Leaf& a, const Leaf& b) { return a.weight < b.weight; });
  const unsigned m = static_cast<unsigned>(leaves.size());
  std::vector<Node> nodes = {{leaves[0].weight, 1, -1}, {leaves[1].weight, 2, -1}};
  std::vector<std::pair<int, int>> lists(limit, {0, 1});
  std::function<void(unsigned, unsigned)> step = [&](unsigned c, unsigned k) {
    unsigned i = nodes[lists[c].second].count;
    if (c == 0) {
      if (i >= m) return;
      lists[0].first = lists[0].second;
      nodes.push_back({leaves[i].weight, i + 1, -1});
      lists[0].second = static_cast<int>(nodes.size() - 1);
      return;
    }
    uint64_t sum = nodes[lists[c - 1].first].weight + nodes[lists[c - 1].second].weight;
    lists[c].first = lists[c].second;
    if (i < m && sum > leaves[i].weight) {
      nodes.push_back({leaves[i].weight, i + 1, nodes[lists[c].first].next});
      lists[c].second = static_cast<int>(nodes.size() - 1);
      return;
    }
    nodes.push_back({sum, i, lists[c - 1].second});
    lists[c].second = static_cast<int>(nodes.size() - 1);
    if (k + 1 < 2 * m - 2) {
      step(c - 1, k);
      step(c - 1, k);
    }
  };
  for (unsigned k = 2; k + 3 <= 2 * m; ++k) step(limit - 1, k);
  Lengths out(freq.size(), 0);
  for (int node = lists[limit - 1].second; node != -1; node = nodes[node].next) {
    for (unsigned i = 0; i < nodes[node].count; ++i) ++out[leaves[i].symbol];
  }
  return out;
}

TEST(CodeLengths, HandDerivedCases) {
  struct Case {
    const char* name;
    std::vector<unsigned> freq;
    unsigned limit;
    unsigned error;
    Lengths lengths;
  } cases[] = {
      // Unlimited: merges 1+2, 3+4, 7+8, 15+16, 31+32 put each weight one
      // level above the previous one.
      {"powers of two, limit 15", {1, 2, 4, 8, 16, 32}, 15, 0, {5, 5, 4, 3, 2, 1}},
      // Six codes within 3 bits: the only complete shape is two of 2 bits and
      // four of 3, the short ones going to the two heaviest symbols.
      {"powers of two, limit 3", {1, 2, 4, 8, 16, 32}, 3, 0, {3, 3, 3, 3, 2, 2}},
      // Equal weights: the two lowest symbols are packaged first, so the
      // highest symbol gets the short code.
      {"three equal", {1, 1, 1}, 15, 0, {2, 2, 1}},
      {"four equal", {1, 1, 1, 1}, 15, 0, {2, 2, 2, 2}},
      {"zeros are skipped", {0, 5, 0, 5, 5, 0}, 15, 0, {0, 2, 0, 2, 1, 0}},
      // Fewer than two used symbols: a second one-bit code is added.
      {"nothing used", std::vector<unsigned>(30, 0), 15, 0, [] {
         Lengths l(30, 0);
         l[0] = l[1] = 1;
         return l;
       }()},
      {"only symbol 5", {0, 0, 0, 0, 0, 9, 0}, 15, 0, {1, 0, 0, 0, 0, 1, 0}},
      {"only symbol 0", {4, 0, 0}, 15, 0, {1, 1, 0}},
      // An alphabet of one symbol has nowhere to put a second code.
      {"one symbol, unused", {0}, 15, 0, {1}},
      {"one symbol, used", {3}, 15, 0, {1}},
      {"limit too small for three symbols", {1, 1, 1}, 1, 80, {}},
      {"limit 0", {1, 1}, 0, 80, {}},
      {"no symbols", {}, 15, 80, {}},
      // Weights near 2^32: packages exceed 32 bits; the heaviest symbols
      // still get the shortest codes.
      {"huge weights", {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0x80000000u}, 15, 0,
       {2, 2, 2, 3, 3}},
  };
  for (const Case& c : cases) {
    Outcome r = code_lengths(c.freq, c.limit);
    EXPECT_EQ(r.error, c.error) << c.name;
    if (!c.lengths.empty()) {
      EXPECT_EQ(r.lengths, c.lengths) << c.name;
    }
  }
}

std::vector<unsigned> random_frequencies(std::mt19937& rng, unsigned n) {
  std::vector<unsigned> f(n);
  switch (rng() % 5) {
    case 0:  // many ties
      for (unsigned& x : f) x = rng() % 3;
      break;
    case 1:  // wide range, deep codes
      for (unsigned& x : f) x = 1u << (rng() % 24);
      break;
    case 2:  // Fibonacci-like prefix: the deepest possible code
      for (unsigned i = 0; i < n; ++i) f[i] = i < 2 ? 1 : (i < 40 ? f[i - 1] + f[i - 2] : rng() % 50);
      break;
    case 3:  // large counts
      for (unsigned& x : f) x = rng();
      break;
    default:
      for (unsigned& x : f) x = rng() % 1000;
  }
  return f;
}

TEST(CodeLengths, OptimalWhenTheLimitDoesNotBind) {
  std::mt19937 rng(1234);
  for (int t = 0; t < 400; ++t) {
    std::vector<unsigned> f = random_frequencies(rng, 2 + rng() % 300);
    uint64_t best = 0;
    unsigned depth = 0;
    huffman_reference(f, &best, &depth);
    unsigned used = static_cast<unsigned>(std::count_if(f.begin(), f.end(), [](unsigned x) { return x; }));
    if (depth > 15 || used < 2) continue;
    Outcome r = code_lengths(f, 15);
    ASSERT_EQ(r.error, 0u);
    uint64_t cost = 0;
    double kraft = 0;
    for (size_t i = 0; i < f.size(); ++i) {
      ASSERT_EQ(r.lengths[i] == 0, f[i] == 0) << "symbol " << i;
      cost += uint64_t(f[i]) * r.lengths[i];
      if (r.lengths[i]) kraft += 1.0 / double(1ull << r.lengths[i]);
    }
    EXPECT_EQ(cost, best) << "case " << t;
    EXPECT_DOUBLE_EQ(kraft, 1.0) << "case " << t;
  }
}

TEST(CodeLengths, MatchPlainPackageMergeExactly) {
  std::mt19937 rng(99);
  for (int t = 0; t < 300; ++t) {
    std::vector<unsigned> f = random_frequencies(rng, 2 + rng() % 120);
    unsigned used = static_cast<unsigned>(std::count_if(f.begin(), f.end(), [](unsigned x) { return x; }));
    if (used < 2) continue;
    // 7 and 15 are deflate's limits and reclaim nodes often; 40 and 70 are
    // above the first run's list count.
    for (unsigned limit : {7u, 15u, 40u, 70u}) {
      if ((1ull << std::min(limit, 40u)) < f.size()) continue;
      Outcome r = code_lengths(f, limit);
      ASSERT_EQ(r.error, 0u);
      EXPECT_EQ(r.lengths, package_merge_reference(f, limit)) << "case " << t << " limit " << limit;
    }
  }
}

// Deflate's limits take the level run; it must give what the reclaiming run
// gives, ties included, on every kind of table.
TEST(CodeLengths, LevelRunMatchesReclaimingRun) {
  std::mt19937 rng(2024);
  auto family = [&](unsigned kind, unsigned n) {
    std::vector<unsigned> f(n);
    for (unsigned i = 0; i < n; ++i) {
      switch (kind) {
        case 0: f[i] = 1; break;                                          // all equal
        case 1: f[i] = i < 2 ? 1 : (i < 45 ? f[i - 1] + f[i - 2] : 1); break;  // deepest codes
        case 2: f[i] = i == n - 1 ? 1000000 : (i % 7 == 0); break;         // one heavy, sparse rest
        case 3: f[i] = (n - i) * (n - i); break;                          // descending weights
        case 4: f[i] = rng() % 3; break;                                  // many ties and zeros
        case 5: f[i] = 1u << (rng() % 24); break;                         // powers of two
        case 6: f[i] = rng(); break;                                      // large counts
        default: f[i] = rng() % 1000;
      }
    }
    if (kind == 1 && rng() % 2) std::shuffle(f.begin(), f.end(), rng);
    return f;
  };
  for (int t = 0; t < 4000; ++t) {
    const unsigned n = t < 8 ? 2 + t : 2 + rng() % 287;
    std::vector<unsigned> f = family(t % 8, n);
    if (t % 11 == 0) {  // one or two used symbols among unused ones
      std::fill(f.begin(), f.end(), 0u);
      f[rng() % n] = 1 + rng() % 5;
      if (t % 2) f[rng() % n] = 7;
    }
    for (unsigned limit : {2u, 3u, 7u, 9u, 15u}) {
      if ((1u << limit) < n) continue;
      Lengths expected(n, 0xDEADu);
      const unsigned expected_error = huffman_code_lengths_reclaiming(expected.data(), f.data(), n, limit);
      Outcome r = code_lengths(f, limit);
      ASSERT_EQ(r.error, expected_error) << "case " << t << " limit " << limit;
      ASSERT_EQ(r.lengths, expected) << "case " << t << " limit " << limit;
    }
  }
}

// Every table of up to 6 symbols with counts 0-4 at every limit that can
// hold it: small alphabets are where the level run stops early (a list equal
// to the one below) and where ties between pairs and leaves are densest.
TEST(CodeLengths, LevelRunMatchesReclaimingRunOnEverySmallTable) {
  for (unsigned n = 2; n <= 6; ++n) {
    unsigned tables = 1;
    for (unsigned i = 0; i < n; ++i) tables *= 5;
    for (unsigned t = 0; t < tables; ++t) {
      std::vector<unsigned> f(n);
      for (unsigned i = 0, v = t; i < n; ++i, v /= 5) f[i] = v % 5;
      for (unsigned limit = 1; limit <= 15; ++limit) {
        if ((1u << limit) < n) continue;
        Lengths expected(n, 0xDEADu);
        const unsigned expected_error = huffman_code_lengths_reclaiming(expected.data(), f.data(), n, limit);
        Outcome r = code_lengths(f, limit);
        ASSERT_EQ(r.error, expected_error) << "n " << n << " table " << t << " limit " << limit;
        ASSERT_EQ(r.lengths, expected) << "n " << n << " table " << t << " limit " << limit;
      }
    }
  }
}

// The listing entry point gives the same lengths and lists exactly the coded
// symbols in order, the one- and two-symbol codes' extra symbol included.
TEST(CodeLengths, ListedLengthsNameEveryCodedSymbol) {
  std::mt19937 rng(5);
  for (int t = 0; t < 2000; ++t) {
    const unsigned n = 1 + rng() % 288;
    std::vector<unsigned> f(n, 0);
    const unsigned used = t % 4 == 0 ? rng() % 3 : rng() % (n + 1);
    for (unsigned k = 0; k < used; ++k) f[rng() % n] = 1 + rng() % (t % 3 == 0 ? 3 : 5000);
    for (unsigned limit : {7u, 15u}) {
      if ((1u << limit) < n) continue;
      const Outcome want = code_lengths(f, limit);
      Lengths got(n, 0xDEADu);
      std::vector<uint16_t> coded(n + 1, 0xBEEF);
      unsigned count = 0xFFFF;
      ASSERT_EQ(huffman_code_lengths_listed(got.data(), coded.data(), &count, f.data(), n, limit), want.error);
      if (want.error) continue;
      ASSERT_EQ(got, want.lengths) << "case " << t;
      std::vector<uint16_t> expected;
      for (unsigned s = 0; s < n; ++s)
        if (want.lengths[s]) expected.push_back(static_cast<uint16_t>(s));
      ASSERT_EQ(std::vector<uint16_t>(coded.begin(), coded.begin() + count), expected) << "case " << t;
    }
  }
}

TEST(CodeLengths, VeryLargeLimitsStayCheap) {
  // Many ties keep the recursion shallow: any limit gives the unlimited code.
  std::vector<unsigned> equal(286, 1);
  Outcome r = code_lengths(equal, 0xFFFFFFFFu);
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(r.lengths, code_lengths(equal, 15).lengths);
  // The first merge's package ties with the third leaf at every list, so
  // every list is reached: a pool for 2^32 - 1 lists cannot exist.
  EXPECT_EQ(code_lengths({1, 1, 2}, 0xFFFFFFFFu).error, 83u);
}

}  // namespace
