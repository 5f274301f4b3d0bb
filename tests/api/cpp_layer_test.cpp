// The C++ convenience layer: its results against libpng and zlib, the deep
// copies and cleanup of lodepng::State, and the size check that keeps the
// encoder inside the caller's vector.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "codec/lodepng.h"
#include "convert/settings.h"
#include "support/png_oracle.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes gradient_rgba(unsigned w, unsigned h) {
  Bytes px(size_t(w) * h * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>(i * 37 / 5 + (i % 4) * 60);
  return px;
}

TEST(CppLayer, EncodeDecodeAgainstLibpng) {
  inital_parameter();
  const Bytes pixels = gradient_rgba(13, 7);
  Bytes png = {1, 2, 3};  // replaced, not appended to
  ASSERT_EQ(lodepng::encode(png, pixels, 13, 7), 0u);
  png_oracle::Pixels theirs = png_oracle::decode_rgba8(png);
  ASSERT_TRUE(theirs.ok) << theirs.error;
  EXPECT_TRUE(theirs.rgba == pixels);

  Bytes ours = {9};
  unsigned w = 0, h = 0;
  ASSERT_EQ(lodepng::decode(ours, w, h, png), 0u);
  EXPECT_EQ(w, 13u);
  EXPECT_EQ(h, 7u);
  EXPECT_TRUE(ours == pixels);

  // RGB at 8 bits: the alpha dropped.
  ASSERT_EQ(lodepng::decode(ours, w, h, png, LCT_RGB, 8), 0u);
  ASSERT_EQ(ours.size(), size_t(13) * 7 * 3);
  EXPECT_EQ(std::memcmp(ours.data(), pixels.data(), 3), 0);
  EXPECT_EQ(std::memcmp(ours.data() + 3, pixels.data() + 4, 3), 0);
}

TEST(CppLayer, DecodeWithStateHandsBackTheStoredMode) {
  inital_parameter();
  // 3 x 1 grey at 4 bits: one filter byte, then 0x12 0x30.
  Bytes png = png_oracle::signature_and_ihdr(3, 1, 4, 0);
  const Bytes idat = png_oracle::chunk("IDAT", png_oracle::zlib_stream({0, 0x12, 0x30}));
  const Bytes iend = png_oracle::chunk("IEND", {});
  png.insert(png.end(), idat.begin(), idat.end());
  png.insert(png.end(), iend.begin(), iend.end());
  lodepng::State state;
  state.decoder_settings.convert_color = 0;
  Bytes out;
  unsigned w = 0, h = 0;
  ASSERT_EQ(lodepng::decode(out, w, h, state, png), 0u);
  EXPECT_EQ(state.raw_mode.bit_depth, 4u);
  EXPECT_TRUE(out == (Bytes{0x12, 0x30}));
  EXPECT_EQ(state.last_error, 0u);
}

TEST(CppLayer, ErrorsLeaveTheVectorAlone) {
  inital_parameter();
  Bytes out = {7, 7};
  unsigned w = 0, h = 0;
  EXPECT_EQ(lodepng::decode(out, w, h, Bytes{}), 48u);
  EXPECT_EQ(lodepng::decode(out, w, h, Bytes(40, 0)), 28u);
  EXPECT_TRUE(out == (Bytes{7, 7}));
  // A header-only PNG: success without pixels gives an empty vector.
  Bytes png = png_oracle::signature_and_ihdr(2, 2, 8, 0);
  const Bytes iend = png_oracle::chunk("IEND", {});
  png.insert(png.end(), iend.begin(), iend.end());
  EXPECT_EQ(lodepng::decode(out, w, h, png), 0u);
  EXPECT_TRUE(out.empty());
}

// The encoder reads w x h pixels from the vector's storage, so a vector that
// is one byte short is refused before the encoder runs; so is a size whose
// 32-bit byte count would wrap to something small.
TEST(CppLayer, EncodeRefusesTooSmallInput) {
  inital_parameter();
  Bytes out;
  EXPECT_EQ(lodepng::encode(out, Bytes(4 * 10 - 1), 5, 2), 84u);
  EXPECT_EQ(lodepng::encode(out, Bytes(16), 0x40000000u, 0x40000000u), 84u);
  lodepng::State state;
  state.raw_mode.color_type = LCT_RGB;
  EXPECT_EQ(lodepng::encode(out, Bytes(3 * 4 - 1), 2, 2, state), 84u);
  EXPECT_EQ(state.last_error, 84u);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(lodepng::encode(out, Bytes(3 * 4, 200), 2, 2, state), 0u);
  png_oracle::Pixels theirs = png_oracle::decode_rgba8(out);
  ASSERT_TRUE(theirs.ok) << theirs.error;
  EXPECT_EQ(theirs.rgba[0], 200);
}

TEST(CppLayer, CompressAndDecompressAgainstZlib) {
  inital_parameter();
  Bytes data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>((i * i) >> 5);
  Bytes ours;
  ASSERT_EQ(lodepng::compress(ours, data), 0u);
  Bytes back;
  ASSERT_TRUE(png_oracle::zlib_inflate(ours.data(), ours.size(), back));
  EXPECT_TRUE(back == data);

  const Bytes theirs = png_oracle::zlib_stream(data);
  Bytes inflated;
  ASSERT_EQ(lodepng::decompress(inflated, theirs), 0u);
  EXPECT_TRUE(inflated == data);
  Bytes bad = theirs;
  bad[0] = 0x77;  // check bits no longer a multiple of 31
  Bytes untouched = {1};
  EXPECT_EQ(lodepng::decompress(untouched, bad), 24u);
  EXPECT_TRUE(untouched == (Bytes{1}));
}

TEST(CppLayer, StateCopiesAreDeepAndCleanUp) {
  lodepng::State a;
  EXPECT_EQ(a.last_error, 1u);
  ASSERT_EQ(lodepng_palette_add(&a.raw_mode, 1, 2, 3, 4), 0u);
  ASSERT_EQ(lodepng_add_text(&a.image_info, "key", "value"), 0u);

  lodepng::State b(a);
  ASSERT_NE(b.raw_mode.palette, a.raw_mode.palette);
  EXPECT_EQ(b.raw_mode.palette_size, 1u);
  EXPECT_EQ(std::memcmp(b.raw_mode.palette, a.raw_mode.palette, 4), 0);
  ASSERT_EQ(b.image_info.text_count, 1u);
  EXPECT_NE(b.image_info.text_keywords, a.image_info.text_keywords);

  lodepng::State c;
  c = a;
  // Self-assignment keeps the contents; through a reference, so that the
  // compiler does not take the deliberate self-assignment for a slip.
  lodepng::State& same = c;
  c = same;
  ASSERT_EQ(c.raw_mode.palette_size, 1u);
  EXPECT_NE(c.raw_mode.palette, a.raw_mode.palette);
  a.raw_mode.palette[0] = 99;
  EXPECT_EQ(c.raw_mode.palette[0], 1);
  EXPECT_STREQ(c.image_info.text_values[0], "value");

  // Destruction through the base releases what the State owns; the sanitizer
  // build's leak check would see anything left behind.
  std::unique_ptr<LodePNGState> base(new lodepng::State(a));
  EXPECT_EQ(base->raw_mode.palette_size, 1u);
}

}  // namespace
