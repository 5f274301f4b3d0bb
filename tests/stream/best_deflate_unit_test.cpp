// The best effort's parser and stream writer: every path it takes (the
// shortest path under a cost model, the lazy seed over the same candidates,
// with matches taken whole in long runs) replays to exactly its input with
// no distance beyond the window or before the range; a path's reported cost
// is the sum of its symbols' costs and never above all literals; and a
// stream whose groups are searched again in every round (no candidates kept)
// is byte for byte the stream that keeps them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/ucvector.h"
#include "stream/best_deflate.h"
#include "stream/deflate_constants.h"

using namespace daxo;

namespace {

using Bytes = std::vector<unsigned char>;

struct Case {
  const char* name;
  Bytes bytes;
};

std::vector<Case> cases() {
  std::mt19937 rng(7);
  std::vector<Case> all;
  Bytes runs;  // long runs (matches taken whole), then one that ends 3 bytes short
  runs.insert(runs.end(), 1500, 0);
  for (int i = 0; i < 40; ++i) runs.push_back(static_cast<unsigned char>(i));
  runs.insert(runs.end(), 700, 9);
  runs.insert(runs.end(), {1, 2, 3});
  all.push_back({"runs", runs});
  Bytes pixels;  // 3-byte pixels, a change every 300 bytes, rows that repeat
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 900; ++x) pixels.push_back(static_cast<unsigned char>((x / 300) * 40 + x % 3 + (y % 4 == 3)));
  all.push_back({"pixels", pixels});
  Bytes noise;  // few matches, all short
  for (int i = 0; i < 3000; ++i) noise.push_back(static_cast<unsigned char>(rng() % 7));
  all.push_back({"noise", noise});
  Bytes far;  // a block repeated 100 bytes later: beyond a window of 64
  for (int i = 0; i < 100; ++i) far.push_back(static_cast<unsigned char>(rng()));
  Bytes twice = far;
  twice.insert(twice.end(), far.begin(), far.end());
  all.push_back({"repeat at 100", twice});
  all.push_back({"two bytes", {5, 5}});
  all.push_back({"one byte", {5}});
  return all;
}

// A cost model in which codes are not ordered by distance: distance code 5
// costs 1 bit, the nearer ones 6, so a farther match can be the cheaper.
BestCosts uneven_costs() {
  BestCosts c;
  for (unsigned s = 0; s < kLitLenCodes; ++s) c.litlen[s] = static_cast<uint8_t>(s < 256 ? 8 : 6 + s % 3);
  for (unsigned s = 0; s < kDistanceCodes; ++s) c.distance[s] = static_cast<uint8_t>(s == 5 ? 1 : 6);
  return c;
}

unsigned length_index(uint32_t length) {
  unsigned li = 0;
  while (li + 1 < kLengthCodes && kLengthBase[li + 1] <= length) ++li;
  return li;
}

unsigned distance_index(uint32_t distance) {
  unsigned di = 0;
  while (di + 1 < kDistanceCodes && kDistanceBase[di + 1] <= distance) ++di;
  return di;
}

// The bytes a token list stands for; every match checked against the window
// and the bytes already there. *bits: its cost under `c`.
Bytes replay(const std::vector<uint16_t>& tokens, uint32_t window, const BestCosts& c, uint64_t* bits) {
  Bytes out;
  *bits = 0;
  for (size_t k = 0; k < tokens.size(); ++k) {
    if (tokens[k] < 0x8000) {
      EXPECT_LT(tokens[k], 256u);
      out.push_back(static_cast<unsigned char>(tokens[k]));
      *bits += c.litlen[tokens[k]];
      continue;
    }
    const uint32_t length = (tokens[k] & 0x7FFFu) + 3;
    EXPECT_LT(k + 1, tokens.size());
    if (k + 1 >= tokens.size()) break;
    const uint32_t distance = uint32_t(tokens[++k]) + 1;
    EXPECT_LE(length, 258u);
    EXPECT_LE(distance, window) << "a distance beyond the window";
    EXPECT_LE(distance, out.size()) << "a distance before the range";
    if (distance > out.size() || length > 258) break;
    for (uint32_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
    const unsigned li = length_index(length), di = distance_index(distance);
    *bits += c.litlen[kFirstLengthSymbol + li] + kLengthExtra[li] + c.distance[di] + kDistanceExtra[di];
  }
  return out;
}

TEST(BestParser, EveryPathReplaysToItsInputWithinTheWindow) {
  const BestCosts costs = uneven_costs();
  for (const Case& t : cases()) {
    for (uint32_t window : {64u, 32768u}) {
      SCOPED_TRACE(std::string(t.name) + ", window " + std::to_string(window));
      const uint32_t n = static_cast<uint32_t>(t.bytes.size());
      BestParser parser;
      ASSERT_TRUE(parser.init(n, window));
      parser.set_costs(costs);
      std::vector<uint8_t> counts(n);
      BestMatches found;
      ASSERT_EQ(parser.find(t.bytes.data(), n, 8192, counts.data(), &found, ~size_t(0)), BestFind::kDone);

      std::vector<uint16_t> tokens(2 * size_t(n) + 2);
      uint32_t count = 0;
      const uint64_t cost = parser.shortest(t.bytes.data(), n, counts.data(), found.pairs, tokens.data(), &count);
      tokens.resize(count);
      uint64_t bits = 0;
      EXPECT_EQ(replay(tokens, window, costs, &bits), t.bytes) << "the shortest path";
      EXPECT_EQ(bits, cost) << "the cost reported is that of the path";
      uint64_t literals = 0;
      for (unsigned char b : t.bytes) literals += costs.litlen[b];
      EXPECT_LE(cost, literals);

      std::vector<uint16_t> seed(2 * size_t(n) + 2);
      seed.resize(parser.lazy(t.bytes.data(), n, counts.data(), found.pairs, seed.data()));
      EXPECT_EQ(replay(seed, window, costs, &bits), t.bytes) << "the lazy seed";

      uint64_t alone = 0;
      ASSERT_TRUE(parser.cost_of(t.bytes.data(), n, 8192, &alone));
      EXPECT_EQ(alone, cost) << "cost_of searches and parses as find and shortest do";
    }
  }
}

TEST(BestStream, GroupsSearchedAgainEachRoundGiveTheSameStream) {
  Bytes lines;  // 6 groups of 3 rows of 1 + 120 bytes
  for (int y = 0; y < 17; ++y) {
    lines.push_back(1);
    for (int x = 0; x < 120; ++x) lines.push_back(static_cast<unsigned char>((x * 7 + y * (x % 5)) % 23));
  }
  BestLayout layout;
  layout.rows_per_group = 3;
  layout.group_bytes = 3 * 121;
  layout.window = 256;
  layout.stream_at = 16;
  const uint32_t length = static_cast<uint32_t>(lines.size());
  const BestCosts seeded = uneven_costs();
  for (bool seed : {false, true}) {
    SCOPED_TRACE(seed ? "seeded" : "lazy first round");
    const BestCosts* start = seed ? &seeded : nullptr;
    ucvector kept, searched;
    ucvector_open(&kept);
    ucvector_open(&searched);
    ASSERT_EQ(best_container_stream(&kept, lines.data(), length, layout, 8192, 4, start, nullptr),
              0u);
    // No entry kept: every group is searched again in every round.
    ASSERT_EQ(best_container_stream(&searched, lines.data(), length, layout, 8192, 4, start, nullptr, 0),
              0u);
    ASSERT_GT(kept.length, 4u);
    EXPECT_EQ(Bytes(kept.bytes, kept.bytes + kept.length), Bytes(searched.bytes, searched.bytes + searched.length));
    ucvector_free(&kept);
    ucvector_free(&searched);
  }
}

}  // namespace
