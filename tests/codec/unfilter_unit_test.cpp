// Unfiltering: every kernel against hand-computed rows and against the plain
// filter definitions (also working in place), every vector kernel this
// machine runs against the plain reference kernels, row pairs against two
// plain rows, and the filter-type error.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "codec/filters.h"
#include "codec/unfilter.h"

using namespace daxo;

namespace {

using Bytes = std::vector<unsigned char>;

// The hand-worked row of the filter tests, unit 2 (see filters_unit_test.cpp
// for the derivation of every byte): unfiltering must give the row back.
const Bytes kRow = {10, 20, 30, 40, 250, 5};
const Bytes kAbove = {5, 40, 5, 60, 100, 70};

TEST(UnfilterRow, InvertsHandComputedRows) {
  struct Case {
    unsigned char type;
    bool above;
    Bytes filtered;
  };
  const Case cases[] = {
      {0, true, {10, 20, 30, 40, 250, 5}},  {1, true, {10, 20, 20, 20, 220, 221}},
      {2, true, {5, 236, 25, 236, 150, 191}}, {3, true, {8, 0, 23, 0, 185, 206}},
      {4, true, {5, 236, 20, 0, 150, 221}},   {0, false, {10, 20, 30, 40, 250, 5}},
      {1, false, {10, 20, 20, 20, 220, 221}}, {2, false, {10, 20, 30, 40, 250, 5}},
      {3, false, {10, 20, 25, 30, 235, 241}}, {4, false, {10, 20, 20, 20, 220, 221}},
  };
  for (const Case& c : cases) {
    Bytes out(6, 0xEE);
    ASSERT_EQ(unfilter_row(out.data(), c.filtered.data(), c.above ? kAbove.data() : nullptr, 2, c.type, 6), 0u);
    EXPECT_EQ(out, kRow) << "type " << int(c.type) << (c.above ? " with" : " without") << " row above";
  }
}

TEST(UnfilterRow, EveryUnitAndTypeInvertsTheFilterAlsoInPlace) {
  // Units 1-8 cover the specialised kernels and the run-time fallback (5, 7);
  // lengths include ones that are not a multiple of the unit or shorter than
  // it. In place, the output starts `gap` bytes before the filtered row, as
  // in the sub-byte and Adam7 paths.
  std::mt19937 rng(7);
  for (unsigned unit = 1; unit <= 8; ++unit) {
    for (size_t length : {size_t{0}, size_t{1}, size_t{unit}, size_t{3 * unit}, size_t{40 * unit + 3}}) {
      Bytes row(length), above(length);
      for (auto& b : row) b = static_cast<unsigned char>(rng());
      for (auto& b : above) b = static_cast<unsigned char>(rng());
      for (unsigned char type = 0; type < 5; ++type) {
        for (bool with_above : {true, false}) {
          const unsigned char* prev = with_above ? above.data() : nullptr;
          Bytes filtered(length);
          filter_one_row(filtered.data(), row.data(), prev, length, unit, type);
          Bytes out(length + 1, 0xEE);
          ASSERT_EQ(unfilter_row(out.data(), filtered.data(), prev, unit, type, static_cast<unsigned>(length)), 0u);
          EXPECT_EQ(Bytes(out.begin(), out.begin() + length), row)
              << "unit " << unit << " type " << int(type) << " length " << length;
          for (size_t gap : {size_t{1}, size_t{3}, size_t{17}}) {
            Bytes buffer(length + gap);
            std::copy(filtered.begin(), filtered.end(), buffer.begin() + gap);
            ASSERT_EQ(unfilter_row(buffer.data(), buffer.data() + gap, prev, unit, type,
                                   static_cast<unsigned>(length)),
                      0u);
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), row)
                << "in place, gap " << gap << " unit " << unit << " type " << int(type);
          }
        }
      }
    }
  }
}

// x86-64 always has SSE2 and aarch64 NEON: there the comparisons below hold
// vector kernels against the plain ones, not the plain ones against themselves.
TEST(UnfilterRow, VectorKernelsRunWhereTheMachineAlwaysHasThem) {
#if defined(__x86_64__) || defined(__aarch64__)
  EXPECT_TRUE(unfilter_vector_kernels_run());
#else
  std::printf("unfilter vector kernels %s on this machine\n", unfilter_vector_kernels_run() ? "run" : "do not run");
#endif
}

TEST(UnfilterRow, VectorKernelsMatchThePlainOnesForEveryUnitTypeAndWidth) {
  // Every width from 0 to 70 pixels crosses each kernel's block size and
  // leaves every possible tail; the byte patterns include the extremes where
  // a rounding or carry slip in the averages and prefix sums shows. In place
  // the output starts 1 to 17 bytes before the filtered row.
  std::mt19937 rng(13);
  const int kPatterns = 4;
  auto fill = [&](Bytes& v, int pattern) {
    for (size_t i = 0; i < v.size(); ++i) {
      const unsigned r = rng();
      v[i] = static_cast<unsigned char>(pattern == 0 ? r : pattern == 1 ? 0xFF - (r & 1)
                                                       : pattern == 2 ? (r & 1) : (i & 1 ? 0xFF : r & 3));
    }
  };
  for (unsigned unit : {1u, 2u, 3u, 4u, 5u, 6u, 8u}) {
    for (size_t pixels = 0; pixels <= 70; ++pixels) {
      for (size_t extra : {size_t{0}, size_t{unit > 1 ? 1u : 0u}}) {
        const size_t length = pixels * unit + extra;
        for (int pattern = 0; pattern < kPatterns; ++pattern) {
          Bytes filtered(length), above(length);
          fill(filtered, pattern);
          fill(above, (pattern + 1) % kPatterns);
          for (unsigned char type = 0; type < 5; ++type) {
            for (bool with_above : {true, false}) {
              const unsigned char* prev = with_above ? above.data() : nullptr;
              Bytes want(length + 1, 0xEE), got(length + 1, 0xEE);
              ASSERT_EQ(unfilter_row_reference(want.data(), filtered.data(), prev, unit, type,
                                               static_cast<unsigned>(length)),
                        0u);
              ASSERT_EQ(unfilter_row(got.data(), filtered.data(), prev, unit, type, static_cast<unsigned>(length)),
                        0u);
              ASSERT_EQ(got, want) << "unit " << unit << " type " << int(type) << " length " << length
                                   << " pattern " << pattern << " above " << with_above;
              for (size_t gap : {size_t{1}, size_t{2}, size_t{3}, size_t{17}}) {
                Bytes buffer(length + gap, 0xEE);
                std::copy(filtered.begin(), filtered.end(), buffer.begin() + gap);
                ASSERT_EQ(unfilter_row(buffer.data(), buffer.data() + gap, prev, unit, type,
                                       static_cast<unsigned>(length)),
                          0u);
                ASSERT_EQ(Bytes(buffer.begin(), buffer.begin() + length), Bytes(want.begin(), want.begin() + length))
                    << "in place, gap " << gap << " unit " << unit << " type " << int(type) << " length " << length;
              }
            }
          }
        }
      }
    }
  }
}

TEST(UnfilterRow, RowPairsMatchTwoPlainRowsForEveryUnitTypeAndWidth) {
  // The lower row's row above is the upper row's result; every pair of
  // types, Average over Average run side by side.
  std::mt19937 rng(17);
  for (unsigned unit : {1u, 2u, 3u, 4u, 5u, 6u, 8u}) {
    for (size_t pixels : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, size_t{6}, size_t{7}, size_t{16},
                          size_t{17}, size_t{33}, size_t{64}, size_t{101}}) {
      const size_t length = pixels * unit;
      Bytes s0(length), s1(length), above(length);
      for (auto* v : {&s0, &s1, &above})
        for (auto& b : *v) b = static_cast<unsigned char>(rng() % 3 == 0 ? 0xFF : rng());
      for (unsigned char t0 = 0; t0 < 5; ++t0) {
        for (unsigned char t1 = 0; t1 < 5; ++t1) {
          for (bool with_above : {true, false}) {
            const unsigned char* prev = with_above ? above.data() : nullptr;
            Bytes want0(length + 1, 0xEE), want1(length + 1, 0xEE), got0(length + 1, 0xEE), got1(length + 1, 0xEE);
            const unsigned n = static_cast<unsigned>(length);
            ASSERT_EQ(unfilter_row_reference(want0.data(), s0.data(), prev, unit, t0, n), 0u);
            ASSERT_EQ(unfilter_row_reference(want1.data(), s1.data(), want0.data(), unit, t1, n), 0u);
            ASSERT_EQ(unfilter_row_pair(got0.data(), s0.data(), prev, t0, got1.data(), s1.data(), t1, unit, n), 0u);
            EXPECT_EQ(Bytes(got0.begin(), got0.begin() + length), Bytes(want0.begin(), want0.begin() + length))
                << "upper, unit " << unit << " types " << int(t0) << "/" << int(t1) << " length " << length;
            EXPECT_EQ(Bytes(got1.begin(), got1.begin() + length), Bytes(want1.begin(), want1.begin() + length))
                << "lower, unit " << unit << " types " << int(t0) << "/" << int(t1) << " length " << length;
          }
        }
      }
    }
  }
}

TEST(UnfilterRow, TypesAboveFourFailWith36) {
  Bytes out(6);
  for (unsigned char type : {5, 6, 128, 255}) {
    EXPECT_EQ(unfilter_row(out.data(), kRow.data(), kAbove.data(), 2, type, 6), 36u) << int(type);
    EXPECT_EQ(unfilter_row(out.data(), kRow.data(), nullptr, 1, type, 6), 36u) << int(type);
  }
}

}  // namespace
