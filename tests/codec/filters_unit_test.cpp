// Scanline filtering: the filter types and the Paeth predictor against rows
// worked out by hand, each strategy's choice and tie-break, the container's
// row options (row-group restarts, rows without filter bytes), sub-byte
// padding, the Adam7 layout, and the error codes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "codec/adam7.h"
#include "codec/encoder.h"
#include "codec/filters.h"
#include "codec/paeth.h"
#include "convert/settings.h"
#include "support/failing_alloc.h"

using namespace daxo;

namespace {

using Bytes = std::vector<unsigned char>;

class Filtering : public ::testing::Test {
 protected:
  void SetUp() override {
    inital_parameter();
    lodepng_encoder_settings_init(&settings);
  }
  void TearDown() override { inital_parameter(); }

  struct Result {
    unsigned error = 0;
    bool allocated = false;
    Bytes data;  // only when error is 0
  };

  // The pixels go in through an exact-size heap copy, so a sanitizer build
  // catches any read past them.
  Result scanlines(const Bytes& pixels, unsigned w, unsigned h, unsigned type, unsigned depth,
                   unsigned interlace = 0) {
    LodePNGInfo info;
    lodepng_info_init(&info);
    info.color_mode.color_type = static_cast<LodePNGColorType>(type);
    info.color_mode.bit_depth = depth;
    info.interlace_method = interlace;
    unsigned char* in = static_cast<unsigned char*>(malloc(pixels.empty() ? 1 : pixels.size()));
    if (!pixels.empty()) memcpy(in, pixels.data(), pixels.size());
    unsigned char* out = nullptr;
    unsigned outsize = 0;
    Result r;
    r.error = preProcessScanlines(&out, &outsize, in, w, h, &info, &settings);
    r.allocated = out != nullptr;
    if (!r.error && out) r.data.assign(out, out + outsize);
    free(out);
    free(in);
    lodepng_info_cleanup(&info);
    return r;
  }

  LodePNGEncoderSettings settings;
};

// A row of six bytes with a filter unit of 2 and a row above chosen so that
// Paeth picks each of its three predictors somewhere. Expected bytes worked
// out by hand, mod 256, with a, b, c the left, above and upper-left bytes:
//   i2: a=10 b=5 c=5    -> pa=0: Paeth predicts a
//   i3: a=20 b=60 c=40  -> pc=0: predicts c
//   i4: a=30 b=100 c=5  -> pb=25 < pa=95, pc=120: predicts b
//   i5: a=40 b=70 c=60  -> pa=pc=10 < pb=20: the tie goes to a
const Bytes kRow = {10, 20, 30, 40, 250, 5};
const Bytes kAbove = {5, 40, 5, 60, 100, 70};

struct RowCase {
  unsigned char type;
  bool above;
  Bytes filtered;
};

const RowCase kRowCases[] = {
    {0, true, {10, 20, 30, 40, 250, 5}},
    {1, true, {10, 20, 20, 20, 220, 221}},   // x - a; the first unit has a = 0
    {2, true, {5, 236, 25, 236, 150, 191}},  // x - b
    {3, true, {8, 0, 23, 0, 185, 206}},      // x - (a + b) / 2: 10-2, 20-20, 30-7, 40-40, 250-65, 5-55
    {4, true, {5, 236, 20, 0, 150, 221}},    // first unit: b; then a, c, b, a
    {0, false, {10, 20, 30, 40, 250, 5}},
    {1, false, {10, 20, 20, 20, 220, 221}},
    {2, false, {10, 20, 30, 40, 250, 5}},    // a zero row above: Up is the row
    {3, false, {10, 20, 25, 30, 235, 241}},  // x - a / 2: 30-5, 40-10, 250-15, 5-20
    {4, false, {10, 20, 20, 20, 220, 221}},  // Paeth without a row above is Sub
};

TEST(FilterOneRow, MatchesHandComputedRows) {
  for (const RowCase& c : kRowCases) {
    Bytes out(kRow.size(), 0xEE);
    filter_one_row(out.data(), kRow.data(), c.above ? kAbove.data() : nullptr, kRow.size(), 2, c.type);
    EXPECT_EQ(out, c.filtered) << "type " << int(c.type) << (c.above ? " with" : " without") << " row above";
  }
}

TEST(PaethChoice, PredictorAndTieOrder) {
  struct Case {
    short a, b, c;
    unsigned char want;
    const char* why;
  };
  const Case cases[] = {
      {5, 100, 100, 5, "pa = 0"},
      {100, 5, 100, 5, "pb = 0 below pa = 95"},
      {0, 20, 10, 10, "pc = 0 below pa = pb = 10"},
      {4, 13, 10, 4, "pa = pc = 3 below pb = 6: a before c"},
      {13, 4, 10, 4, "pb = pc = 3 below pa = 6: b before c"},
      {7, 7, 7, 7, "all zero"},
      {255, 255, 0, 255, "pc = 510 needs more than 8 bits; a wrap to 254 would pick c"},
      {200, 10, 250, 10, "pb = 50 below pa = 240 and pc = 290"},
  };
  for (const Case& c : cases) EXPECT_EQ(paeth_choice(c.a, c.b, c.c), c.want) << c.why;
}

TEST(ApproxLog2, HandEvaluatedPoints) {
  // r + 1.442695 * (f^3/3 - 3f^2/2 + 3f - 1.83333) after dividing f down:
  //   f = 1:    1/3 - 3/2 + 3 - 1.83333 = 0.0000033        -> 4.81e-6
  //   f = 2:    8/3 - 6 + 6 - 1.83333 = 0.8333367          -> 1.2022506
  //   f = 4:    one halving, then f = 2                     -> 2.2022506
  //   f = 64:   one division by 16 (r = 4), one halving     -> 6.2022506
  //   f = 1.25: 0.6510417 - 2.34375 + 3.75 - 1.83333        -> 0.3231084
  //   f = 5:    halved twice (2.5 is still above 2), to 1.25 -> 2.3231084
  struct Case {
    float f, want;
  };
  const Case cases[] = {{1, 4.809e-6f}, {2, 1.2022506f},  {4, 2.2022506f},
                        {64, 6.2022506f}, {1.25f, 0.3231084f}, {5, 2.3231084f}};
  for (const Case& c : cases) EXPECT_NEAR(approx_log2(c.f), c.want, 2e-6f) << c.f;
  // Large and infinite arguments end.
  EXPECT_GT(approx_log2(1e30f), 99.0f);
  EXPECT_EQ(approx_log2(__builtin_inff()), __builtin_inff());
}

TEST_F(Filtering, MinimumSumPicksTheLowestScoreAndTheLowerTypeOnATie) {
  settings.filter_strategy = 1;
  struct Case {
    Bytes row;
    Bytes want;
    const char* why;
  };
  const Case cases[] = {
      // All candidates are zero and score 0; no later type is strictly lower.
      {{0, 0, 0, 0}, {0, 0, 0, 0, 0}, "zero row keeps type 0"},
      // Type 0 sums 4; Sub {1,0,0,0} and Paeth (= Sub) score 1: Sub, the lower.
      {{1, 1, 1, 1}, {1, 1, 0, 0, 0}, "Sub ties Paeth"},
      // Type 0 sums 3. Sub {2,255} weighs 2 + (255-255) = 2, Average {2,0} 2:
      // Sub. Weighing 255 as 256-255 would tie type 0 at 3 and keep it.
      {{2, 1}, {1, 2, 255}, "255 weighs 0 in types 1-4"},
      // Type 0 sums 400 while Sub {200,0} weighs 255-200 = 55.
      {{200, 200}, {1, 200, 0}, "type 0 uses the plain sum"},
  };
  for (const Case& c : cases) {
    Result r = scanlines(c.row, static_cast<unsigned>(c.row.size()), 1, 0, 8);
    ASSERT_EQ(r.error, 0u);
    EXPECT_EQ(r.data, c.want) << c.why;
  }
}

TEST_F(Filtering, EntropyCountsTheTypeByteAndDiffersFromMinimumSum) {
  struct Case {
    Bytes row;
    unsigned strategy;
    unsigned char want_type;
    const char* why;
  };
  // One-row images, unit 1, no row above, so p = count / 5.
  //  {5,5,5,5}: type 0 holds {5 x4, 0 x1}: 0.8 * log(1.25) + 0.2 * log(5)
  //    = 0.8 * 0.3231 + 0.2 * 2.3231 = 0.7231; Sub {5,0,0,0} + 1 holds
  //    {5, 0 x3, 1}: 0.4 * 2.3231 + 0.6 * log(5/3) = 0.9292 + 0.4702 = 1.3995;
  //    Up and Average tie type 0 and lose the tie, Paeth equals Sub.
  //    Minimum sum: 20 for type 0, 5 for Sub.
  //  {2,2,2,2}: only Up (= the row, no row above) plus its type byte 2 is
  //    one value five times: score log(1) = 4.8e-6, well below type 0's
  //    0.7231, which has the same row but type byte 0.
  const Case cases[] = {
      {{5, 5, 5, 5}, 2, 0, "entropy keeps the uniform row"},
      {{5, 5, 5, 5}, 1, 1, "minimum sum takes Sub"},
      {{2, 2, 2, 2}, 2, 2, "the type byte decides"},
      {{2, 2, 2, 2}, 1, 1, "minimum sum takes Sub"},
  };
  for (const Case& c : cases) {
    settings.filter_strategy = c.strategy;
    Result r = scanlines(c.row, 4, 1, 0, 8);
    ASSERT_EQ(r.error, 0u);
    ASSERT_EQ(r.data.size(), 5u);
    EXPECT_EQ(r.data[0], c.want_type) << c.why;
    Bytes body(4);
    filter_one_row(body.data(), c.row.data(), nullptr, 4, 1, c.want_type);
    EXPECT_EQ(Bytes(r.data.begin() + 1, r.data.end()), body) << c.why;
  }
}

unsigned g_hook_calls = 0;
unsigned counting_hook(unsigned char**, unsigned*, const unsigned char*, unsigned,
                       const LodePNGCompressSettings*) {
  ++g_hook_calls;
  return 1;
}

TEST_F(Filtering, BruteForceTakesTheShortestTrialAndIgnoresTheHooks) {
  // Row 0, 1, ..., 63: type 0 and Up are 64 distinct literals; Sub and Paeth
  // are {0, 1, 1, ...}, two literals and one match. Sub wins its tie with
  // Paeth, whose bytes are identical.
  settings.filter_strategy = 3;
  settings.deflate_settings.zlib_hook = counting_hook;
  settings.deflate_settings.deflate_hook = counting_hook;
  g_hook_calls = 0;
  Bytes row(64);
  for (unsigned i = 0; i < 64; ++i) row[i] = static_cast<unsigned char>(i);
  Result r = scanlines(row, 64, 1, 0, 8);
  ASSERT_EQ(r.error, 0u);
  ASSERT_EQ(r.data.size(), 65u);
  EXPECT_EQ(r.data[0], 1);
  EXPECT_EQ(r.data[2], 1);
  EXPECT_EQ(g_hook_calls, 0u);
}

TEST_F(Filtering, MinimumSumMatchesTheRuleOnMixedRows) {
  // The fused scoring pass against the rule applied to filter_one_row's
  // candidates, for every unit a color mode can have.
  struct Mode {
    unsigned type, depth, unit;
  };
  const Mode modes[] = {{0, 8, 1}, {4, 8, 2}, {2, 8, 3}, {6, 8, 4}, {2, 16, 6}, {6, 16, 8}, {12, 24, 3}};
  settings.filter_strategy = 1;
  unsigned seed = 12345;
  for (const Mode& m : modes) {
    const unsigned w = 7, h = 5;
    const size_t line = w * m.unit;
    Bytes pixels(line * h);
    for (unsigned char& b : pixels) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<unsigned char>((seed >> 16) % 7 == 0 ? seed >> 8 : (seed >> 24) & 0x0F);
    }
    Result r = scanlines(pixels, w, h, m.type, m.depth);
    ASSERT_EQ(r.error, 0u);
    for (unsigned y = 0; y < h; ++y) {
      const unsigned char* row = &pixels[y * line];
      const unsigned char* prev = y ? row - line : nullptr;
      unsigned best = 0;
      uint32_t best_sum = 0;
      Bytes cand(line);
      for (unsigned t = 0; t < 5; ++t) {
        filter_one_row(cand.data(), row, prev, line, m.unit, static_cast<unsigned char>(t));
        uint32_t sum = 0;
        for (unsigned char b : cand) sum += t == 0 ? b : (b < 128 ? b : 255u - b);
        if (t == 0 || sum < best_sum) {
          best = t;
          best_sum = sum;
        }
      }
      filter_one_row(cand.data(), row, prev, line, m.unit, static_cast<unsigned char>(best));
      const unsigned char* got = &r.data[y * (line + 1)];
      EXPECT_EQ(got[0], best) << "unit " << m.unit << " row " << y;
      EXPECT_EQ(Bytes(got + 1, got + 1 + line), cand) << "unit " << m.unit << " row " << y;
    }
  }
}

TEST_F(Filtering, LongRowsWithChangingWinnersMatchTheRule) {
  // Rows of several hundred bytes whose filtered bytes weigh near the top of
  // the scale, so the scores run high across long stretches, and whose kind
  // changes from row to row, so the winner changes too. Every row's bytes
  // must be its own chosen type applied to it, whatever the strategy; for
  // minimum-sum the choice must be the rule's.
  struct Mode {
    unsigned type, depth, unit;
  };
  const Mode modes[] = {{0, 8, 1}, {2, 8, 3}, {6, 8, 4}, {12, 24, 3}};
  unsigned seed = 777;
  for (unsigned strategy = 1; strategy <= 3; ++strategy) {
    settings.filter_strategy = strategy;
    for (const Mode& m : modes) {
      const unsigned w = 700 / m.unit, h = 12;
      const size_t line = w * m.unit;
      Bytes pixels(line * h);
      for (unsigned y = 0; y < h; ++y) {
        for (size_t i = 0; i < line; ++i) {
          seed = seed * 1103515245u + 12345u;
          unsigned char& b = pixels[y * line + i];
          switch (y % 4) {
            case 0: b = static_cast<unsigned char>(127 + (seed >> 24) % 3); break;   // plain is cheapest
            case 1: b = y ? pixels[(y - 1) * line + i] : 0; break;                  // Up is all zeros
            case 2: b = static_cast<unsigned char>(i * 40); break;                  // a steady ramp
            default: b = static_cast<unsigned char>(seed >> 24); break;             // noise
          }
        }
      }
      Result r = scanlines(pixels, w, h, m.type, m.depth);
      ASSERT_EQ(r.error, 0u);
      for (unsigned y = 0; y < h; ++y) {
        const unsigned char* row = &pixels[y * line];
        const unsigned char* prev = y ? row - line : nullptr;
        const unsigned char* got = &r.data[y * (line + 1)];
        Bytes cand(line);
        if (strategy == 1) {
          unsigned best = 0;
          uint32_t best_sum = 0;
          for (unsigned t = 0; t < 5; ++t) {
            filter_one_row(cand.data(), row, prev, line, m.unit, static_cast<unsigned char>(t));
            uint32_t sum = 0;
            for (unsigned char b : cand) sum += t == 0 ? b : (b < 128 ? b : 255u - b);
            if (t == 0 || sum < best_sum) {
              best = t;
              best_sum = sum;
            }
          }
          EXPECT_EQ(got[0], best) << "unit " << m.unit << " row " << y;
        }
        ASSERT_LE(got[0], 4u);
        filter_one_row(cand.data(), row, prev, line, m.unit, got[0]);
        EXPECT_EQ(Bytes(got + 1, got + 1 + line), cand)
            << "strategy " << strategy << " unit " << m.unit << " row " << y;
      }
    }
  }
}

// Nine identical rows of 3 grey bytes {7,7,7}. With a row above, Up gives
// zeros (score 0, type 2). Without one, Sub {7,0,0} scores 7, below type 0
// and Up (21) and Average {7,4,4} (15); Paeth ties Sub and loses.
TEST_F(Filtering, RowGroupsRestartTheFilterAtEveryGroup) {
  const Bytes pixels(27, 7);
  const Bytes restart = {1, 7, 0, 0};
  const Bytes cont = {2, 0, 0, 0};
  struct Case {
    unsigned char ec, multiblock;
    unsigned rowsize;
    std::vector<unsigned> restart_rows;
    const char* why;
  };
  const Case cases[] = {
      {1, 1, 4, {0, 4, 8}, "preset: groups of 4"},
      {1, 1, 3, {0, 3, 6}, "groups of 3"},
      {1, 0, 4, {0}, "container without row groups"},
      {0, 1, 4, {0}, "PNG form ignores row groups"},
      {1, 1, 0, {0}, "a row size of 0 is one group"},
  };
  settings.filter_strategy = 1;
  for (const Case& c : cases) {
    self_png_ec = c.ec;
    self_png_ecMultiBlock = c.multiblock;
    self_png_ecRowSize = c.rowsize;
    self_png_ecFilterless = 0;
    Result r = scanlines(pixels, 3, 9, 0, 8);
    ASSERT_EQ(r.error, 0u) << c.why;
    ASSERT_EQ(r.data.size(), 36u);
    for (unsigned y = 0; y < 9; ++y) {
      bool first = false;
      for (unsigned s : c.restart_rows) first = first || s == y;
      EXPECT_EQ(Bytes(r.data.begin() + 4 * y, r.data.begin() + 4 * y + 4), first ? restart : cont)
          << c.why << ", row " << y;
    }
  }
}

TEST_F(Filtering, RowGroupStartsFilterAgainstZerosWhateverTheStrategy) {
  // Predefined types: at rows 0, 4, 8 Up must equal the row and Paeth must
  // equal Sub; elsewhere they use the row above.
  self_png_ec = 1;
  self_png_ecMultiBlock = 1;
  self_png_ecRowSize = 4;
  self_png_ecFilterless = 0;
  Bytes pixels(9 * 3);
  for (unsigned y = 0; y < 9; ++y)
    for (unsigned x = 0; x < 3; ++x) pixels[y * 3 + x] = static_cast<unsigned char>(10 * y + x + 1);
  const unsigned char types[2][9] = {{2, 2, 2, 2, 2, 2, 2, 2, 2}, {4, 4, 4, 4, 4, 4, 4, 4, 4}};
  settings.filter_strategy = 4;
  for (const auto& t : types) {
    settings.given_filter_types = t;
    Result r = scanlines(pixels, 3, 9, 0, 8);
    ASSERT_EQ(r.error, 0u);
    for (unsigned y = 0; y < 9; ++y) {
      const unsigned char v = static_cast<unsigned char>(10 * y + 1);
      Bytes want;
      if (y % 4 == 0) {
        want = t[0] == 2 ? Bytes{2, v, static_cast<unsigned char>(v + 1), static_cast<unsigned char>(v + 2)}
                         : Bytes{4, v, 1, 1};
      } else {
        // The row above is 10 less in every byte. Up: 10 each. Paeth: the
        // first byte predicts b (a = c = 0); then pa = |b - c| = 1,
        // pb = |a - c| = 10, pc = 11: a, leaving x - a = 1.
        want = t[0] == 2 ? Bytes{2, 10, 10, 10} : Bytes{4, 10, 1, 1};
      }
      EXPECT_EQ(Bytes(r.data.begin() + 4 * y, r.data.begin() + 4 * y + 4), want)
          << "type " << int(t[0]) << " row " << y;
    }
  }
}

TEST_F(Filtering, ContainerRowsWithoutFilterBytes) {
  // 10 x 4 RGB565: L = 20, so 80 pixel bytes, or 84 with filter bytes.
  Bytes pixels(80);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37 + 1);
  struct Case {
    unsigned char ec, filterless;
    size_t size;
  };
  const Case cases[] = {{1, 1, 80}, {1, 0, 84}, {1, 255, 84}, {1, 15, 84}, {0, 1, 84}};
  for (const Case& c : cases) {
    self_png_ec = c.ec;
    self_png_ecFilterless = c.filterless;
    Result r = scanlines(pixels, 10, 4, 8, 16);
    ASSERT_EQ(r.error, 0u);
    EXPECT_EQ(r.data.size(), c.size) << "ec " << int(c.ec) << " filterless " << int(c.filterless);
    if (c.size == 80) {
      EXPECT_EQ(r.data, pixels);
    }
  }
}

TEST_F(Filtering, FilterlessSubByteRowsCopyOnlyThePackedPixels) {
  // 3 x 2 at 1 bit: the packed image is the single byte 0xB8 while two rows of
  // L = 1 byte are written; the copy stops at the packed end (the input is
  // exactly one byte long) and the second row byte is 0.
  self_png_ec = 1;
  self_png_ecFilterless = 1;
  Result r = scanlines({0xB8}, 3, 2, 0, 1);
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(r.data, (Bytes{0xB8, 0x00}));
}

TEST_F(Filtering, SubByteRowsArePaddedBeforeFiltering) {
  // 3 x 2 grey at 1 bit, rows 101 and 110 packed as 101110|00 = 0xB8.
  // Padded rows are 0xA0 and 0xC0; the default settings give type 0.
  Result r = scanlines({0xB8}, 3, 2, 0, 1);
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(r.data, (Bytes{0, 0xA0, 0, 0xC0}));

  // Filtering allowed below 8 bits, minimum sum on the padded bytes:
  //  row 0: 0xA0 = 160 as type 0; 255 - 160 = 95 for every other type: Sub.
  //  row 1: type 0 192; Sub 63; Up 0xC0 - 0xA0 = 32; Average 0xC0 - 0x50 = 112;
  //         Paeth predicts b (a = c = 0), 32 again: Up, the lower.
  settings.no_filter_for_palette = 0;
  r = scanlines({0xB8}, 3, 2, 0, 1);
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(r.data, (Bytes{1, 0xA0, 2, 0x20}));
}

TEST_F(Filtering, PaletteAndLowDepthsUseTypeZeroByDefault) {
  settings.filter_strategy = 7;  // would be 88, but the override comes first
  Result r = scanlines({9, 9, 9, 9}, 2, 2, 3, 8);
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(r.data, (Bytes{0, 9, 9, 0, 9, 9}));
  settings.filter_strategy = 1;
  r = scanlines({0x55, 0x55}, 4, 2, 0, 2);
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(r.data, (Bytes{0, 0x55, 0, 0x55}));
}

TEST_F(Filtering, Adam7PassesOfAOnePixelAndANineBitImage) {
  // 1 x 1: only the first pass has a pixel, 1 + L bytes.
  Result r = scanlines({1, 2, 3}, 1, 1, 2, 8, 1);
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(r.data, (Bytes{0, 1, 2, 3}));

  // 3 x 3 at 1 bit, rows 101, 011, 110 packed as 10101111 0|0000000. Passes
  // (Adam7 origin and steps): 1 = (0,0); 4 = (2,0); 5 = (0,2), (2,2);
  // 6 = (1,0) and, as a second row, (1,2); 7 = row 1. Passes 2 and 3 are
  // empty. Each pass row is padded to a byte behind a type 0 byte.
  r = scanlines({0xAF, 0x00}, 3, 3, 0, 1, 1);
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(r.data, (Bytes{0, 0x80, 0, 0x80, 0, 0x80, 0, 0x00, 0, 0x80, 0, 0x60}));
}

TEST_F(Filtering, EmptyImagesGiveOnlyTheirTypeBytes) {
  // Width 0: every row is just its type byte (all candidates are empty and
  // score 0); height 0: no bytes at all, and no error.
  Result r = scanlines({}, 0, 3, 2, 8);
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(r.data, (Bytes{0, 0, 0}));
  r = scanlines({}, 5, 0, 2, 8);
  EXPECT_EQ(r.error, 0u);
  EXPECT_TRUE(r.data.empty());
  r = scanlines({}, 0, 0, 0, 1, 1);
  EXPECT_EQ(r.error, 0u);
  EXPECT_TRUE(r.data.empty());
}

TEST(Adam7Geometry, PassSizesAndTheThreeLayouts) {
  struct Case {
    unsigned w, h, bpp;
    unsigned passw[7], passh[7], filtered[8], padded[8], packed[8];
  };
  const Case cases[] = {
      // 8 x 8 at 8 bits: one Adam7 block; filtered pass = rows * (width + 1).
      {8, 8, 8, {1, 1, 2, 2, 4, 4, 8}, {1, 1, 1, 2, 2, 4, 4},
       {0, 2, 4, 7, 13, 23, 43, 79}, {0, 1, 2, 4, 8, 16, 32, 64}, {0, 1, 2, 4, 8, 16, 32, 64}},
      // 3 x 3 at 1 bit: passes 2 and 3 empty; padded rows of one byte, packed
      // passes of ceil(pixels / 8) bytes.
      {3, 3, 1, {1, 0, 0, 1, 2, 1, 3}, {1, 0, 0, 1, 1, 2, 1},
       {0, 2, 2, 2, 4, 6, 10, 12}, {0, 1, 1, 1, 2, 3, 5, 6}, {0, 1, 1, 1, 2, 3, 4, 5}},
      // 1 x 8: the passes that start at column 4, 2 and 1 have no columns.
      {1, 8, 8, {1, 0, 1, 0, 1, 0, 1}, {1, 0, 1, 0, 2, 0, 4},
       {0, 2, 2, 4, 4, 8, 8, 16}, {0, 1, 1, 2, 2, 4, 4, 8}, {0, 1, 1, 2, 2, 4, 4, 8}},
  };
  for (const Case& c : cases) {
    unsigned passw[7], passh[7], filtered[8], padded[8], packed[8];
    ASSERT_EQ(adam7_pass_geometry(passw, passh, filtered, padded, packed, c.w, c.h, c.bpp), 1u);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(passw[i], c.passw[i]) << c.w << "x" << c.h << " pass " << i;
      EXPECT_EQ(passh[i], c.passh[i]) << c.w << "x" << c.h << " pass " << i;
    }
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(filtered[i], c.filtered[i]) << c.w << "x" << c.h << " offset " << i;
      EXPECT_EQ(padded[i], c.padded[i]) << c.w << "x" << c.h << " offset " << i;
      EXPECT_EQ(packed[i], c.packed[i]) << c.w << "x" << c.h << " offset " << i;
    }
  }
  unsigned passw[7], passh[7], filtered[8], padded[8], packed[8];
  EXPECT_EQ(adam7_pass_geometry(passw, passh, filtered, padded, packed, 0xFFFFFFFFu, 0xFFFFFFFFu, 64), 0u);
  EXPECT_EQ(adam7_pass_geometry(passw, passh, filtered, padded, packed, 70000, 70000, 8), 0u);
}

TEST_F(Filtering, ErrorCodes) {
  // Unknown strategy: 88 after the output has been allocated.
  settings.filter_strategy = 7;
  Result r = scanlines(Bytes(12, 1), 2, 2, 2, 8);
  EXPECT_EQ(r.error, 88u);
  EXPECT_TRUE(r.allocated);

  // Container form with filter bytes, RGB565, strategy 5.
  self_png_ec = 1;
  self_png_ecFilterless = 0;
  settings.filter_strategy = 5;
  EXPECT_EQ(scanlines(Bytes(8, 1), 2, 2, 8, 16).error, 88u);
  self_png_ec = 0;

  // Predefined types: missing, or a type the format does not have.
  settings.filter_strategy = 4;
  settings.given_filter_types = nullptr;
  EXPECT_EQ(scanlines(Bytes(12, 1), 2, 2, 2, 8).error, 88u);
  const unsigned char bad[2] = {1, 5};
  settings.given_filter_types = bad;
  EXPECT_EQ(scanlines(Bytes(12, 1), 2, 2, 2, 8).error, 88u);
  const unsigned char good[2] = {1, 4};
  settings.given_filter_types = good;
  EXPECT_EQ(scanlines(Bytes(12, 1), 2, 2, 2, 8).error, 0u);

  // No bits per pixel: color type 5 has no channels.
  settings.filter_strategy = 0;
  EXPECT_EQ(scanlines(Bytes(4, 1), 2, 2, 5, 8).error, 31u);

  // Scanline data beyond 32 bits.
  unsigned char* out = nullptr;
  unsigned outsize = 0;
  LodePNGInfo info;
  lodepng_info_init(&info);
  info.color_mode.color_type = LCT_RGBA;
  info.color_mode.bit_depth = 16;
  const unsigned char pixel[8] = {0};
  EXPECT_EQ(preProcessScanlines(&out, &outsize, pixel, 1u << 16, 1u << 13, &info, &settings), 77u);
  free(out);
  info.interlace_method = 1;
  out = nullptr;
  EXPECT_EQ(preProcessScanlines(&out, &outsize, pixel, 1u << 16, 1u << 13, &info, &settings), 77u);
  free(out);
  lodepng_info_cleanup(&info);
}

TEST_F(Filtering, EveryFailingAllocationGives83) {
  SKIP_WITHOUT_FAILING_ALLOC();
  struct Case {
    unsigned strategy, type, depth, interlace;
  };
  // Minimum sum (candidate rows), padded sub-byte rows, Adam7 passes with
  // and without padding.
  const Case cases[] = {{1, 2, 8, 0}, {0, 0, 1, 0}, {1, 2, 8, 1}, {0, 0, 2, 1}};
  const unsigned char pixels[60] = {0x5A};
  for (const Case& c : cases) {
    LodePNGInfo info;
    lodepng_info_init(&info);
    info.color_mode.color_type = static_cast<LodePNGColorType>(c.type);
    info.color_mode.bit_depth = c.depth;
    info.interlace_method = c.interlace;
    settings.filter_strategy = c.strategy;
    const long live = failing_alloc::live_blocks();
    for (long n = 0;; ++n) {
      unsigned char* out = nullptr;
      unsigned outsize = 0;
      unsigned error;
      {
        failing_alloc::Guard guard(n);
        error = preProcessScanlines(&out, &outsize, pixels, 5, 4, &info, &settings);
      }
      free(out);
      EXPECT_EQ(failing_alloc::live_blocks(), live) << "allocation " << n;
      if (error == 0) break;
      EXPECT_EQ(error, 83u) << "allocation " << n;
      ASSERT_LT(n, 10000) << "never succeeds";
    }
    lodepng_info_cleanup(&info);
  }
}

}  // namespace
