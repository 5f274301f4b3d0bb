// The quantizer: exact palettes for few colours, a median cut worked out by
// hand, palettes that do not depend on the order pixels come in (where a sort
// with ties would), valid indices on noise, and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "color/quantize.h"
#include "support/failing_alloc.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Quantized {
  Bytes palette;  // 4 bytes an entry
  Bytes indices;
};

Quantized quantize(const Bytes& rgba, unsigned w, unsigned h, unsigned n) {
  daxo::QuantizedPalette palette;
  Bytes indices(size_t(w) * h, 0xEE);
  EXPECT_EQ(daxo::quantize_rgba(rgba.data(), w, h, n, &palette, indices.data()), 0u);
  return {Bytes(palette.rgba, palette.rgba + 4 * palette.entries), indices};
}

Bytes noise(size_t pixels, uint32_t seed) {
  Bytes rgba(pixels * 4);
  for (unsigned char& v : rgba) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<unsigned char>(seed >> 16);
  }
  return rgba;
}

// Three colours, one of them twice, and two transparent pixels of different
// RGB: four entries in the order of first appearance, the transparent ones
// one entry of zeros.
TEST(Quantize, FewColoursKeepTheirValuesInOrderOfAppearance) {
  const Bytes rgba = {9, 8, 7, 255, 1, 2, 3, 0, 200, 100, 50, 128, 9, 8, 7, 255, 4, 5, 6, 0, 0, 0, 255, 255};
  const Quantized q = quantize(rgba, 3, 2, 4);
  EXPECT_EQ(q.palette, (Bytes{9, 8, 7, 255, 0, 0, 0, 0, 200, 100, 50, 128, 0, 0, 255, 255}));
  EXPECT_EQ(q.indices, (Bytes{0, 1, 2, 0, 1, 3}));
}

// Reds 0, 10, 200, 210 into two entries: red is the widest channel, the
// weighted median falls after 10, so the boxes average to 5 and 205 (the
// refinement keeps them). Diffusion in 1/16: 0 -> 5 passes -5 x 7 = -35
// right, so 10 is taken as 10 - 2 = 8 -> 5, passing +21; 200 + 1 = 201 -> 205
// passes -28; 210 - 1 = 209 -> 205.
TEST(Quantize, MedianCutWorkedByHand) {
  const Bytes rgba = {0, 0, 0, 255, 10, 0, 0, 255, 200, 0, 0, 255, 210, 0, 0, 255};
  const Quantized q = quantize(rgba, 4, 1, 2);
  EXPECT_EQ(q.palette, (Bytes{5, 0, 0, 255, 205, 0, 0, 255}));
  EXPECT_EQ(q.indices, (Bytes{0, 0, 1, 1}));
}

// Past the exact case the palette depends only on the histogram, not on where
// colours stand: every colour shares its red with many others (the split
// channel's ties), yet reversed, or with rows rotated, the image gives the
// same palette. A sort that leaves ties in input order would not.
TEST(Quantize, PaletteDoesNotDependOnPixelOrder) {
  const unsigned w = 64, h = 48;
  Bytes rgba;
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x)
      rgba.insert(rgba.end(), {static_cast<unsigned char>(x / 16 * 60), static_cast<unsigned char>(y * 5),
                               static_cast<unsigned char>((x * 7 + y * 3) % 64 * 4), 255});
  Bytes reversed(rgba.size()), rotated(rgba.size());
  const size_t pixels = size_t(w) * h;
  for (size_t i = 0; i < pixels; ++i) {
    std::copy_n(&rgba[4 * i], 4, &reversed[4 * (pixels - 1 - i)]);
    std::copy_n(&rgba[4 * i], 4, &rotated[4 * ((i + 17 * w) % pixels)]);
  }
  for (unsigned n : {2u, 7u, 16u, 64u, 255u}) {
    SCOPED_TRACE(n);
    const Bytes palette = quantize(rgba, w, h, n).palette;
    EXPECT_EQ(quantize(reversed, w, h, n).palette, palette);
    EXPECT_EQ(quantize(rotated, w, h, n).palette, palette);
  }
}

TEST(Quantize, PaletteSizeAndIndicesOnNoise) {
  const unsigned w = 64, h = 64;
  const Bytes rgba = noise(size_t(w) * h, 12345);
  for (unsigned n : {0u, 1u, 2u, 3u, 17u, 255u, 256u, 1000u}) {
    SCOPED_TRACE(n);
    const Quantized q = quantize(rgba, w, h, n);
    const size_t limit = std::max(1u, std::min(n, 256u));
    ASSERT_EQ(q.indices.size(), size_t(w) * h);
    ASSERT_EQ(q.palette.size() % 4, 0u);
    EXPECT_GE(q.palette.size() / 4, 1u);
    EXPECT_LE(q.palette.size() / 4, limit);
    for (unsigned char index : q.indices) ASSERT_LT(size_t(index), q.palette.size() / 4);
  }
}

TEST(Quantize, EmptyImageGivesNoEntries) {
  daxo::QuantizedPalette palette;
  palette.entries = 9;
  const unsigned char px[4] = {1, 2, 3, 4};
  unsigned char index = 0xEE;
  EXPECT_EQ(daxo::quantize_rgba(px, 0, 7, 16, &palette, &index), 0u);
  EXPECT_EQ(palette.entries, 0u);
  EXPECT_EQ(index, 0xEE);
}

TEST(Quantize, TooManyPixelsIsRefusedBeforeReading) {
  daxo::QuantizedPalette palette;
  const unsigned char px[4] = {0, 0, 0, 0};
  unsigned char index = 0;
  EXPECT_EQ(daxo::quantize_rgba(px, 4097, 4097, 16, &palette, &index), 92u);
  EXPECT_EQ(daxo::quantize_rgba(px, 1u << 31, 2, 16, &palette, &index), 92u);
}

TEST(Quantize, EveryFailingAllocationGives83) {
  SKIP_WITHOUT_FAILING_ALLOC();
  const Bytes rgba = noise(32 * 32, 99);
  const Quantized whole = quantize(rgba, 32, 32, 16);
  bool finished = false;
  for (long successes = 0; !finished && successes < 100; ++successes) {
    daxo::QuantizedPalette palette;
    Bytes indices(32 * 32);
    unsigned error;
    long attempts;
    const long live = failing_alloc::live_blocks();
    {
      failing_alloc::Guard guard(successes);
      error = daxo::quantize_rgba(rgba.data(), 32, 32, 16, &palette, indices.data());
      attempts = failing_alloc::attempts();
    }
    EXPECT_EQ(failing_alloc::live_blocks(), live) << successes;
    if (attempts <= successes) {
      finished = true;
      EXPECT_EQ(error, 0u);
      EXPECT_EQ(Bytes(palette.rgba, palette.rgba + 4 * palette.entries), whole.palette);
      EXPECT_EQ(indices, whole.indices);
    } else {
      EXPECT_EQ(error, 83u) << successes;
    }
  }
  EXPECT_TRUE(finished);
}

}  // namespace
