// Every process-wide setting at its default, as the settings header
// documents the defaults: what a freshly loaded library holds and what
// inital_parameter() writes back.
#ifndef DAXO_TESTS_SUPPORT_SETTINGS_DEFAULTS_H
#define DAXO_TESTS_SUPPORT_SETTINGS_DEFAULTS_H

#include <gtest/gtest.h>

#include "base/settings.h"

inline void expect_settings_at_defaults() {
  EXPECT_EQ(self_png_dc, 0);
  EXPECT_EQ(self_png_dcMultiBlock, 0);
  EXPECT_EQ(self_png_dcOneHuffcode, 0);
  EXPECT_EQ(self_png_dcRowSize, 32u);
  EXPECT_EQ(self_png_dcIndicatedLineBlock, 0xFFFFFFFFu);
  EXPECT_EQ(self_png_dcLimitW, 0xFFFFFFFFu);
  EXPECT_EQ(self_png_dcLimitH, 0xFFFFFFFFu);
  EXPECT_EQ(self_png_dcUpLimitW, 0xFFFFFFFFu);
  EXPECT_EQ(self_png_dcUpLimitH, 0xFFFFFFFFu);
  EXPECT_EQ(self_png_dcFilterless, 0);
  EXPECT_EQ(self_png_ec, 0);
  EXPECT_EQ(self_png_ecMultiBlock, 0);
  EXPECT_EQ(self_png_ecOneHuffcode, 0);
  EXPECT_EQ(self_png_ecRowSize, 32u);
  EXPECT_EQ(self_png_ecWinSize, 8192u);
  EXPECT_EQ(self_png_ecBlockSize, 0xFFFFFFFFu);
  EXPECT_EQ(self_png_ecFilterless, 255);
  EXPECT_EQ(self_png_asicOrder, 1);
  EXPECT_EQ(g_mandatoryColorType, 0);
  EXPECT_EQ(g_autoConvert, 1);
  EXPECT_EQ(g_palettesize, 0);
  EXPECT_EQ(OPTIONAL_PALETTE_SIZE, 0);
}

#endif
