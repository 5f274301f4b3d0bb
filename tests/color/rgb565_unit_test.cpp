// RGB565 helpers: exhaustive over the 8-bit domain, plus the dither table
// positions whose sums were worked out by hand.
#include <gtest/gtest.h>

#include "color/rgb565.h"

TEST(Rgb565, ClosestKeepsTheBitsRgb565Keeps) {
  for (unsigned v = 0; v < 256; ++v) {
    EXPECT_EQ(closest_rb(static_cast<unsigned char>(v)), v & 0xF8u) << v;
    EXPECT_EQ(closest_g(static_cast<unsigned char>(v)), v & 0xFCu) << v;
  }
  EXPECT_EQ(closest_rb(7), 0);
  EXPECT_EQ(closest_rb(255), 248);
  EXPECT_EQ(closest_g(3), 0);
  EXPECT_EQ(closest_g(255), 252);
}

TEST(Rgb565, PackPutsRedHighBlueLow) {
  EXPECT_EQ(RGB16BIT(255, 255, 255), 0xFFFF);
  EXPECT_EQ(RGB16BIT(8, 4, 8), 0x0821);
  EXPECT_EQ(RGB16BIT(0xF8, 0, 0), 0xF800);
  EXPECT_EQ(RGB16BIT(0, 0xFC, 0), 0x07E0);
  EXPECT_EQ(RGB16BIT(0, 0, 0xF8), 0x001F);
}

TEST(Rgb565, DitherAddsThresholdsAndSaturates) {
  // (0,0): thresholds 1, 1, 5 keep every channel below its next step.
  EXPECT_EQ(dither_xy(0, 0, 0, 0, 0), 0u);
  // (2,3): thresholds 8, 4, 2; red saturates at 255, green 254, blue 252.
  EXPECT_EQ(dither_xy(2, 3, 250, 250, 250), 0xFFFFu);
  // Red threshold at (5,0) is 8: 8 + 0 reaches the first 5-bit step.
  EXPECT_EQ(dither_xy(5, 0, 0, 0, 0), 0x0800u | (0u << 5) | 0u);
}

TEST(Rgb565, DitherTableRepeatsEveryEightPixels) {
  for (int v = 0; v < 256; v += 17) {
    auto c = static_cast<unsigned char>(v);
    EXPECT_EQ(dither_xy(8, 8, c, c, c), dither_xy(0, 0, c, c, c));
    EXPECT_EQ(dither_xy(-1, 0, c, c, c), dither_xy(7, 0, c, c, c));
    EXPECT_EQ(dither_xy(3, -8, c, c, c), dither_xy(3, 0, c, c, c));
  }
}
