// The dithers to RGB565 by displayed level: the panel's levels, what each
// mode picks on small images worked out by hand, flat fields of every 8-bit
// value (the average a mode shows must be the value), the clamp to what the
// panel can show, transparent pixels, and a failing allocation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "color/dither.h"
#include "support/failing_alloc.h"

namespace {

using daxo::DitherMode;
using daxo::PanelChannel;
using daxo::PanelExpand;

constexpr PanelExpand kExpands[] = {PanelExpand::kReplicate, PanelExpand::kZero};
const char* name(PanelExpand e) { return e == PanelExpand::kReplicate ? "replicate" : "zero"; }

unsigned red(uint16_t v) { return v >> 11; }
unsigned green(uint16_t v) { return (v >> 5) & 63; }
unsigned blue(uint16_t v) { return v & 31; }

std::vector<uint16_t> run(const std::vector<unsigned char>& px, unsigned channels, unsigned w, unsigned h,
                          DitherMode mode, PanelExpand expand) {
  std::vector<uint16_t> out(size_t(w) * h, 0xDEAD);
  EXPECT_EQ(daxo::dither_rgb565(px.data(), channels, w, h, mode, expand, out.data()), 0u);
  return out;
}

std::vector<unsigned char> flat(unsigned w, unsigned h, unsigned char r, unsigned char g, unsigned char b) {
  std::vector<unsigned char> px(size_t(w) * h * 3);
  for (size_t i = 0; i < px.size(); i += 3) px[i] = r, px[i + 1] = g, px[i + 2] = b;
  return px;
}

TEST(PanelLevels, WidenByRepeatingOrZeroFilling) {
  EXPECT_EQ(daxo::panel_level5(31, PanelExpand::kReplicate), 255);
  EXPECT_EQ(daxo::panel_level5(16, PanelExpand::kReplicate), 132);  // 10000 -> 10000100
  EXPECT_EQ(daxo::panel_level5(31, PanelExpand::kZero), 248);
  EXPECT_EQ(daxo::panel_level6(63, PanelExpand::kReplicate), 255);
  EXPECT_EQ(daxo::panel_level6(32, PanelExpand::kReplicate), 130);  // 100000 -> 10000010
  EXPECT_EQ(daxo::panel_level6(63, PanelExpand::kZero), 252);
  unsigned char rgb[3];
  daxo::panel_rgb(0xF81F, PanelExpand::kReplicate, rgb);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(rgb[2], 255);
}

// Every 8-bit value against a search of all codes: nearest level, and of two
// equally near the even code.
TEST(PanelLevels, NearestIsTheClosestLevelTiesToEven) {
  for (PanelExpand e : kExpands) {
    for (unsigned bits : {5u, 6u}) {
      const PanelChannel ch(bits, e);
      for (unsigned v = 0; v < 256; ++v) {
        unsigned best = 0;
        int best_d = 1000;
        for (unsigned c = 0; c < (1u << bits); ++c) {
          const int level = bits == 5 ? daxo::panel_level5(c, e) : daxo::panel_level6(c, e);
          const int d = std::abs(level - int(v));
          if (d < best_d || (d == best_d && c % 2 == 0)) best_d = d, best = c;
        }
        EXPECT_EQ(ch.nearest(v), best) << name(e) << " " << bits << " bits, v " << v;
        EXPECT_LE(ch.level[ch.floor[v]], v);
      }
    }
  }
}

TEST(Dither, NoneTakesEachChannelsNearestLevelAlsoFromRgba) {
  for (PanelExpand e : kExpands) {
    std::vector<unsigned char> rgb, rgba;
    for (unsigned v = 0; v < 256; ++v) {
      const unsigned char p[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(255 - v),
                                  static_cast<unsigned char>(v * 7), static_cast<unsigned char>(v % 3 ? 255 : 0)};
      rgb.insert(rgb.end(), p, p + 3);
      rgba.insert(rgba.end(), p, p + 4);
    }
    const std::vector<uint16_t> a = run(rgb, 3, 16, 16, DitherMode::kNone, e);
    EXPECT_EQ(run(rgba, 4, 16, 16, DitherMode::kNone, e), a);
    const PanelChannel five(5, e), six(6, e);
    for (unsigned i = 0; i < 256; ++i) {
      EXPECT_EQ(red(a[i]), five.nearest(rgb[3 * i]));
      EXPECT_EQ(green(a[i]), six.nearest(rgb[3 * i + 1]));
      EXPECT_EQ(blue(a[i]), five.nearest(rgb[3 * i + 2]));
    }
  }
}

// 4 lies halfway between the zero-filled levels 0 and 8 of red and blue, so
// the upper one goes where the Bayer rank is below 32: (0,0) rank 0 and (1,1)
// rank 16, not (1,0) rank 32 or (0,1) rank 48. Green's 4 is its level 1.
TEST(Dither, OrderedSplitsHalfwayByBayerRank) {
  const std::vector<uint16_t> out = run(flat(2, 2, 4, 4, 4), 3, 2, 2, DitherMode::kOrdered, PanelExpand::kZero);
  const unsigned expect_red[4] = {1, 0, 0, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(red(out[i]), expect_red[i]) << i;
    EXPECT_EQ(blue(out[i]), expect_red[i]) << i;
    EXPECT_EQ(green(out[i]), 1u) << i;
  }
}

// A flat field of any value: the ordered pattern's 8 x 8 tile and the
// diffusion's whole field average to the value (held within the panel's
// levels), using only the two levels around it; a value the panel shows
// exactly stays flat.
TEST(Dither, FlatFieldsAverageToTheirValue) {
  constexpr unsigned kSide = 64;
  for (PanelExpand e : kExpands) {
    const PanelChannel five(5, e), six(6, e);
    for (unsigned v = 0; v < 256; ++v) {
      const unsigned char c = static_cast<unsigned char>(v);
      for (DitherMode mode : {DitherMode::kOrdered, DitherMode::kFloydSteinberg}) {
        const std::vector<uint16_t> out = run(flat(kSide, kSide, c, c, c), 3, kSide, kSide, mode, e);
        for (int k = 0; k < 3; ++k) {
          const PanelChannel& ch = k == 1 ? six : five;
          const unsigned top = ch.level[ch.codes - 1], want = v < top ? v : top;
          const unsigned lo = ch.floor[want], hi = lo + 1 < ch.codes ? lo + 1 : lo;
          long sum = 0;
          bool only_neighbours = true;
          for (size_t i = 0; i < out.size(); ++i) {
            const uint16_t o = out[i];
            const unsigned code = k == 0 ? red(o) : k == 1 ? green(o) : blue(o);
            // The last row passes all its error right, on top of what came
            // from above; there a pixel may reach one level further.
            if (i < out.size() - kSide)
              only_neighbours = only_neighbours && (code == lo || (code == hi && ch.level[lo] != want));
            sum += ch.level[code];
          }
          const double mean = double(sum) / out.size();
          // The ordered tile rounds the fraction to 1/64 of the gap (9 at
          // most): 9/128. The diffusion leaves at most one gap over the
          // field's last pixels.
          const double allowed = mode == DitherMode::kOrdered ? 9.0 / 128 : 0.02;
          EXPECT_NEAR(mean, want, allowed) << name(e) << " channel " << k << " v " << v << " mode " << int(mode);
          EXPECT_TRUE(only_neighbours) << name(e) << " channel " << k << " v " << v << " mode " << int(mode);
        }
      }
    }
  }
}

// One row: all error goes right, so what the row shows in total differs from
// its source by the last pixel's error alone, at most half a gap (4.5).
TEST(Dither, DiffusionCarriesTheWholeErrorAlongARow) {
  std::vector<unsigned char> px;
  unsigned seed = 12345;
  for (unsigned i = 0; i < 3 * 997; ++i) {
    seed = seed * 1103515245u + 12345u;
    px.push_back(static_cast<unsigned char>(10 + (seed >> 16) % 231));
  }
  for (PanelExpand e : kExpands) {
    const std::vector<uint16_t> out = run(px, 3, 997, 1, DitherMode::kFloydSteinberg, e);
    long diff[3] = {0, 0, 0};
    for (size_t i = 0; i < out.size(); ++i) {
      unsigned char shown[3];
      daxo::panel_rgb(out[i], e, shown);
      for (int k = 0; k < 3; ++k) diff[k] += long(shown[k]) - px[3 * i + k];
    }
    for (int k = 0; k < 3; ++k) EXPECT_LE(std::labs(diff[k]), 4) << name(e) << " channel " << k;
  }
}

// 255 on a zero-filling panel shows as 248, red's and blue's top: the 7 it
// can never show is not carried on, so the 128s after it (exactly level 16)
// stay exact instead of taking the hoarded error.
TEST(Dither, DiffusionDropsWhatThePanelCannotShow) {
  std::vector<unsigned char> px = flat(8, 1, 255, 255, 255), rest = flat(8, 1, 128, 128, 128);
  px.insert(px.end(), rest.begin(), rest.end());
  const std::vector<uint16_t> out = run(px, 3, 16, 1, DitherMode::kFloydSteinberg, PanelExpand::kZero);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], 0xFFFF) << i;
  for (int i = 8; i < 16; ++i) EXPECT_EQ(out[i], 16u << 11 | 32u << 5 | 16u) << i;
}

// 4 on a zero-filling panel is a tie between 0 and 8 and goes to code 0,
// passing +4 right. A transparent pixel there neither takes it (its own 4
// also goes to 0) nor hands anything to the third pixel, which goes to 0 too.
// Opaque, the second pixel would reach 8.
TEST(Dither, TransparentPixelsNeitherTakeNorPassError) {
  const std::vector<unsigned char> px = {4, 4, 4, 255, 4, 4, 4, 0, 4, 4, 4, 255};
  const std::vector<uint16_t> out = run(px, 4, 3, 1, DitherMode::kFloydSteinberg, PanelExpand::kZero);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(red(out[i]), 0u) << i;
  std::vector<unsigned char> opaque = px;
  opaque[7] = 255;
  EXPECT_EQ(red(run(opaque, 4, 3, 1, DitherMode::kFloydSteinberg, PanelExpand::kZero)[1]), 1u);
}

TEST(Dither, EmptyImagesWriteNothing) {
  uint16_t out = 0xBEEF;
  const unsigned char px[3] = {1, 2, 3};
  for (DitherMode mode : {DitherMode::kNone, DitherMode::kOrdered, DitherMode::kFloydSteinberg}) {
    EXPECT_EQ(daxo::dither_rgb565(px, 3, 0, 5, mode, PanelExpand::kReplicate, &out), 0u);
    EXPECT_EQ(daxo::dither_rgb565(px, 3, 5, 0, mode, PanelExpand::kReplicate, &out), 0u);
  }
  EXPECT_EQ(out, 0xBEEF);
}

TEST(Dither, DiffusionReportsAFailedAllocation) {
  SKIP_WITHOUT_FAILING_ALLOC();
  const std::vector<unsigned char> px = flat(4, 4, 100, 100, 100);
  std::vector<uint16_t> out(16);
  unsigned error;
  {
    failing_alloc::Guard guard(0);
    error = daxo::dither_rgb565(px.data(), 3, 4, 4, DitherMode::kFloydSteinberg, PanelExpand::kReplicate, out.data());
  }
  EXPECT_EQ(error, 83u);
}

}  // namespace
