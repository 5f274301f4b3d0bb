// The RGBA-to-index tree against a std::map, the later-index rule, colors one
// bit apart at every level, and pool growth failing at every allocation.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>

#include "support/failing_alloc.h"
#include "color/palette_tree.h"

using namespace daxo;

namespace {

using Color = std::array<unsigned char, 4>;

struct Tree {
  palette_tree t;
  Tree() { palette_tree_init(&t); }
  ~Tree() { palette_tree_free(&t); }
  unsigned add(const Color& c, unsigned index) {
    return palette_tree_add(&t, c[0], c[1], c[2], c[3], index);
  }
  int find(const Color& c) const { return palette_tree_find(&t, c[0], c[1], c[2], c[3]); }
};

TEST(PaletteTree, EmptyTreeFindsNothing) {
  Tree tree;
  EXPECT_EQ(tree.find({0, 0, 0, 0}), -1);
  EXPECT_EQ(tree.find({255, 255, 255, 255}), -1);
}

TEST(PaletteTree, LaterIndexWinsForARepeatedColor) {
  Tree tree;
  ASSERT_EQ(tree.add({1, 2, 3, 4}, 0), 0u);
  ASSERT_EQ(tree.add({5, 6, 7, 8}, 1), 0u);
  ASSERT_EQ(tree.add({1, 2, 3, 4}, 2), 0u);
  EXPECT_EQ(tree.find({1, 2, 3, 4}), 2);
  EXPECT_EQ(tree.find({5, 6, 7, 8}), 1);
}

TEST(PaletteTree, ColorsOneBitApartAreDistinctAtEveryLevel) {
  // Each level branches on one bit of each channel: a neighbour differing in
  // any single bit must take another path somewhere and end elsewhere.
  const Color base = {0x5A, 0xC3, 0x0F, 0x81};
  Tree tree;
  ASSERT_EQ(tree.add(base, 7), 0u);
  for (unsigned channel = 0; channel < 4; ++channel) {
    for (unsigned bit = 0; bit < 8; ++bit) {
      Color near = base;
      near[channel] = static_cast<unsigned char>(near[channel] ^ (1u << bit));
      EXPECT_EQ(tree.find(near), -1) << "channel " << channel << " bit " << bit;
    }
  }
  EXPECT_EQ(tree.find(base), 7);
}

TEST(PaletteTree, AgreesWithAMapOverManyColors) {
  std::mt19937 rng(7);
  std::map<Color, int> oracle;
  Tree tree;
  for (unsigned i = 0; i < 3000; ++i) {
    // Small channel ranges make repeats (and so index replacement) common.
    Color c = {static_cast<unsigned char>(rng() % 16), static_cast<unsigned char>(rng() % 256),
               static_cast<unsigned char>(rng() % 4),
               static_cast<unsigned char>(rng() % 2 ? 255 : 0)};
    ASSERT_EQ(tree.add(c, i), 0u);
    oracle[c] = static_cast<int>(i);
  }
  for (unsigned i = 0; i < 20000; ++i) {
    Color c = {static_cast<unsigned char>(rng() % 16), static_cast<unsigned char>(rng() % 256),
               static_cast<unsigned char>(rng() % 4),
               static_cast<unsigned char>(rng() % 2 ? 255 : 0)};
    auto it = oracle.find(c);
    ASSERT_EQ(tree.find(c), it == oracle.end() ? -1 : it->second);
  }
}

TEST(PaletteTree, FailedGrowthReports83AndKeepsWhatWasAdded) {
  SKIP_WITHOUT_FAILING_ALLOC();
  // 300 colors need several pool growths; let each one fail in turn.
  for (long successes = 0;; ++successes) {
    Tree tree;
    unsigned added = 0, error = 0;
    {
      failing_alloc::Guard guard(successes);
      for (; added < 300; ++added) {
        error = tree.add(
            {static_cast<unsigned char>(added), static_cast<unsigned char>(added >> 8), 9, 9},
            added);
        if (error) break;
      }
    }
    if (!error) break;
    EXPECT_EQ(error, 83u);
    for (unsigned i = 0; i < added; ++i)
      ASSERT_EQ(
          tree.find({static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8), 9, 9}),
          int(i));
    // The tree stays usable after the failure.
    EXPECT_EQ(tree.add({1, 1, 1, 1}, 1000), 0u);
    EXPECT_EQ(tree.find({1, 1, 1, 1}), 1000);
  }
}

}  // namespace
