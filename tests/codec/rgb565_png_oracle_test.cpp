// RGB565 pixels written as a PNG file with the automatic color choice, read
// back by libpng: whatever mode is chosen (palette, grey, RGB with a key, RGBA),
// every pixel shows the full-range 8-bit color of its 5-6-5 fields and its
// own alpha, so a chosen key or palette entry matches the stored pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codec/encoder.h"
#include "convert/settings.h"
#include "support/png_oracle.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Pixel565 {
  uint16_t value;
  unsigned char alpha;
};

// 31 -> 255 and 63 -> 255: the top bits repeated into the low ones.
Bytes full_range(const std::vector<Pixel565>& pixels) {
  Bytes rgba;
  for (const Pixel565& p : pixels) {
    const unsigned r = p.value >> 11, g = (p.value >> 5) & 63, b = p.value & 31;
    rgba.push_back(static_cast<unsigned char>(r << 3 | r >> 2));
    rgba.push_back(static_cast<unsigned char>(g << 2 | g >> 4));
    rgba.push_back(static_cast<unsigned char>(b << 3 | b >> 2));
    rgba.push_back(p.alpha);
  }
  return rgba;
}

Bytes encode_png(const std::vector<Pixel565>& pixels, unsigned w, unsigned h, bool with_alpha) {
  inital_parameter();
  Bytes raw;
  for (const Pixel565& p : pixels) {
    raw.push_back(static_cast<unsigned char>(p.value >> 8));
    raw.push_back(static_cast<unsigned char>(p.value));
    if (with_alpha) raw.push_back(p.alpha);
  }
  unsigned char* out = nullptr;
  unsigned size = 0;
  LodePNGState state;
  const unsigned error = lodepng_encode_memory(&out, &size, raw.data(), w, h,
                                               with_alpha ? LCT_RGB565A : LCT_RGB565, with_alpha ? 24 : 16,
                                               &state);
  Bytes png;
  if (error == 0 && out) png.assign(out, out + size);
  std::free(out);
  EXPECT_EQ(error, 0u);
  return png;
}

TEST(Rgb565Png, EveryChosenModeShowsTheStoredPixels) {
  struct Case {
    const char* label;
    unsigned w, h;
    bool with_alpha;
    std::vector<Pixel565> pixels;
  };
  std::vector<Case> cases;
  // Half transparent white, half 16 distinct opaque colors: too few pixels
  // for a palette of 17, so RGB with white as its key.
  Case keyed{"transparent white as a key", 8, 4, true, {}};
  for (unsigned i = 0; i < 32; ++i)
    keyed.pixels.push_back(i % 2 ? Pixel565{uint16_t(0x0841 * (i / 2 + 1)), 255} : Pixel565{0xFFFF, 0});
  cases.push_back(keyed);
  // Three colors over 64 pixels: a palette.
  Case palette{"palette", 8, 8, true, {}};
  for (unsigned i = 0; i < 64; ++i)
    palette.pixels.push_back(i % 3 == 0 ? Pixel565{0xFFFF, 0} : i % 3 == 1 ? Pixel565{0xF800, 255}
                                                                            : Pixel565{0x07FF, 255});
  cases.push_back(palette);
  // Opaque white and black only: grey once white reads as 255, 255, 255.
  Case grey{"white and black", 6, 6, false, {}};
  for (unsigned i = 0; i < 36; ++i) grey.pixels.push_back(Pixel565{uint16_t(i % 5 ? 0xFFFF : 0), 255});
  cases.push_back(grey);
  // Partial alpha and many colors: RGBA.
  Case rgba{"translucent", 20, 20, true, {}};
  for (unsigned i = 0; i < 400; ++i) rgba.pixels.push_back(Pixel565{uint16_t(i * 163), static_cast<unsigned char>(i)});
  cases.push_back(rgba);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Bytes png = encode_png(c.pixels, c.w, c.h, c.with_alpha);
    const png_oracle::Pixels read = png_oracle::decode_rgba8(png);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.rgba, full_range(c.pixels));
  }
  inital_parameter();
}

}  // namespace
