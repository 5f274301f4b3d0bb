// A process that never calls inital_parameter() still finds every setting at
// its default and can use the codec directly. This executable holds only
// this test, so nothing has touched the settings before it runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "convert/settings.h"
#include "support/settings_defaults.h"

TEST(LoadTimeSettings, AreTheDefaultsAndTheCodecWorksWithoutAReset) {
  expect_settings_at_defaults();

  // A 3 x 2 RGBA image through the PNG encoder and decoder.
  const unsigned char rgba[24] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                  9, 9, 9, 128, 200, 100, 50, 255, 0, 0, 0, 0};
  unsigned char* png = nullptr;
  unsigned size = 0;
  ASSERT_EQ(lodepng_encode32(&png, &size, rgba, 3, 2), 0u);
  unsigned char* back = nullptr;
  unsigned w = 0, h = 0;
  EXPECT_EQ(lodepng_decode32(&back, &w, &h, png, size), 0u);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(w, 3u);
  EXPECT_EQ(h, 2u);
  EXPECT_EQ(std::memcmp(back, rgba, sizeof rgba), 0);
  std::free(png);
  std::free(back);
}
