// An encode's output depends on its input and the settings the caller set,
// never on an earlier encode: the deflate writer publishes the block length
// it used in self_png_ecUsedBlockSize and leaves the block-size setting as
// the caller set it. libpng reads every PNG back to the original pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "codec/encoder.h"
#include "codec/state.h"
#include "convert/settings.h"
#include "stream/zlib.h"
#include "support/png_oracle.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes rgb_pixels(unsigned w, unsigned h) {
  Bytes p(size_t(w) * h * 3);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<unsigned char>((i * 7) ^ (i / 1201));
  return p;
}

Bytes encode_rgb(const Bytes& pixels, unsigned w, unsigned h) {
  unsigned char* out = nullptr;
  unsigned size = 0;
  LodePNGState state;
  const unsigned error = lodepng_encode_memory(&out, &size, pixels.data(), w, h, LCT_RGB, 8, &state);
  Bytes b;
  if (out) b.assign(out, out + size);
  std::free(out);
  EXPECT_EQ(error, 0u);
  return b;
}

Bytes rgba_of(const Bytes& rgb) {
  Bytes rgba;
  for (size_t i = 0; i < rgb.size(); i += 3) rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  return rgba;
}

struct Form {
  const char* name;
  unsigned char ec, multi_block, one_code;
};

TEST(EncodeHistory, SameImageSameBytesAfterAnUnrelatedEncode) {
  const Bytes big = rgb_pixels(400, 328);
  const Bytes tiny = rgb_pixels(1, 1);
  // The PNG form and the container without row groups take their block
  // length from the setting; with row groups the geometry decides it.
  for (const Form& f : {Form{"PNG", 0, 0, 0}, Form{"container, one code", 1, 0, 1},
                        Form{"container, row groups", 1, 1, 1}}) {
    SCOPED_TRACE(f.name);
    inital_parameter();
    self_png_ec = f.ec;
    self_png_ecOneHuffcode = f.one_code;
    const auto set_row_groups = [&] {
      self_png_ecMultiBlock = f.multi_block;
      self_png_ecRowSize = 4;
    };
    set_row_groups();
    const Bytes first = encode_rgb(big, 400, 328);
    const unsigned first_blocks = self_png_ecBlockNum;
    set_row_groups();
    encode_rgb(tiny, 1, 1);
    // The tiny image's one block of 4 scanline bytes is readable, and the
    // setting is still the caller's.
    EXPECT_EQ(self_png_ecUsedBlockSize, 4u);
    EXPECT_EQ(self_png_ecBlockNum, 1u);
    EXPECT_EQ(self_png_ecBlockSize, 0xFFFFFFFFu);
    set_row_groups();
    const Bytes again = encode_rgb(big, 400, 328);
    EXPECT_EQ(self_png_ecBlockNum, first_blocks);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(again.size(), first.size());
    EXPECT_TRUE(again == first);
    if (!f.ec) {
      const png_oracle::Pixels back = png_oracle::decode_rgba8(again);
      ASSERT_TRUE(back.ok) << back.error;
      EXPECT_TRUE(back.rgba == rgba_of(big));
    }
  }
  inital_parameter();
}

TEST(EncodeHistory, ACallersBlockLengthIsTakenAsSet) {
  // 1 x 1 RGB: 4 scanline bytes. A caller who then asks for 4-byte blocks
  // gets them, although 4 is also what the earlier encode reported.
  inital_parameter();
  encode_rgb(rgb_pixels(1, 1), 1, 1);
  ASSERT_EQ(self_png_ecUsedBlockSize, 4u);
  self_png_ecBlockSize = 4;
  const Bytes pixels = rgb_pixels(8, 2);  // 2 x 25 scanline bytes
  const Bytes split = encode_rgb(pixels, 8, 2);
  EXPECT_EQ(self_png_ecUsedBlockSize, 4u);
  EXPECT_EQ(self_png_ecBlockNum, 13u);
  EXPECT_EQ(self_png_ecBlockSize, 4u);
  const png_oracle::Pixels back = png_oracle::decode_rgba8(split);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_TRUE(back.rgba == rgba_of(pixels));
  inital_parameter();
  EXPECT_LT(encode_rgb(pixels, 8, 2).size(), split.size());
}

}  // namespace
