// Transparency through the conversion service, against libpng's reading of
// the same file: a grey or RGB PNG whose tRNS chunk keys a color switches to
// the alpha twin of RGB565 and RGB888 as a palette PNG does, a key with bits
// above the depth keys by its low bits, and a keyed pixel stays transparent
// whatever the error diffusion adds to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service_support.h"
#include "support/png_builder.h"
#include "support/png_oracle.h"

namespace {

using service_test::convert;
using service_test::payload;
using service_test::Result;
using service_test::type_word;

using Bytes = std::vector<unsigned char>;

// The alpha byte of every pixel of raw output with `bpp` bytes a pixel.
Bytes alpha_of(const Result& r, unsigned bpp) {
  const Bytes pixels = payload(r.bytes);
  Bytes alpha;
  for (size_t i = bpp - 1; i < pixels.size(); i += bpp) alpha.push_back(pixels[i]);
  return alpha;
}

Bytes alpha_of(const png_oracle::Pixels& p) {
  Bytes alpha;
  for (size_t i = 3; i < p.rgba.size(); i += 4) alpha.push_back(p.rgba[i]);
  return alpha;
}

// The pattern with the color of pixel (0, 0) as its key.
png_builder::Image keyed(unsigned depth, unsigned type) {
  png_builder::Image image = png_builder::pattern(7, 6, depth, type);
  image.key = true;
  image.key_red = image.samples[0];
  if (type == 2) {
    image.key_green = image.samples[1];
    image.key_blue = image.samples[2];
  }
  return image;
}

// A tEXt chunk between IHDR and tRNS: the key is found past other chunks.
Bytes with_text_before_key(const Bytes& png) {
  const size_t after_ihdr = 8 + 12 + 13;
  const std::string text = "Comment";
  Bytes chunk = png_oracle::chunk("tEXt", Bytes(text.begin(), text.end()));
  Bytes out = png;
  out.insert(out.begin() + after_ihdr, chunk.begin(), chunk.end());
  return out;
}

TEST(Transparency, ColorKeyedPngSwitchesToTheAlphaTwin) {
  // A key with bits set above the depth keys the pixels equal to its low
  // bits, as libpng reads it.
  const struct {
    const char* label;
    unsigned depth, type;
    unsigned above_red, above_blue;  // bits added to the key
  } cases[] = {{"grey 2", 2, 0, 0, 0},
               {"grey 8", 8, 0, 0, 0},
               {"grey 16", 16, 0, 0, 0},
               {"rgb 8", 8, 2, 0, 0},
               {"rgb 16", 16, 2, 0, 0},
               {"grey 8, key bits above the depth", 8, 0, 0x0100, 0},
               {"rgb 8, key bits above the depth", 8, 2, 0x0100, 0xFF00}};
  for (const auto& c : cases) {
    for (bool text_first : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (text_first ? ", tEXt before tRNS" : ""));
      png_builder::Image image = keyed(c.depth, c.type);
      image.key_red |= c.above_red;
      image.key_blue |= c.above_blue;
      Bytes png = png_builder::encode(image);
      if (text_first) png = with_text_before_key(png);
      const png_oracle::Pixels expected = png_oracle::decode_rgba8(png);
      ASSERT_TRUE(expected.ok) << expected.error;
      ASSERT_EQ(expected.rgba[3], 0) << "the fixture keys pixel (0, 0)";

      const Result rgb565 = convert(png, "RGB565", 0, 0);
      ASSERT_EQ(rgb565.length, 7u * 6 * 3 + 4);
      EXPECT_EQ(type_word(rgb565.bytes).code, 5u);
      EXPECT_EQ(alpha_of(rgb565, 3), alpha_of(expected));

      const Result rgb888 = convert(png, "RGB888", 0, 0);
      ASSERT_EQ(rgb888.length, 7u * 6 * 4 + 4);
      EXPECT_EQ(alpha_of(rgb888, 4), alpha_of(expected));

      const Result container = convert(png, "RGB565", 0, 1);
      EXPECT_EQ(type_word(container.bytes).code, 2u);

      // Forced, the name stays as given.
      EXPECT_EQ(type_word(convert(png, "RGB565", 1, 0).bytes).code, 4u);
    }
  }
}

TEST(Transparency, ColorKeyDetectionStaysInsideTheInput) {
  // Each prefix of a keyed PNG (cut inside IHDR, inside the tEXt and tRNS
  // headers, at the first byte of IDAT) is read from an exact-size buffer:
  // the detection never reads past it and the conversion fails cleanly.
  const Bytes png = with_text_before_key(png_builder::encode(keyed(8, 2)));
  for (size_t n = 0; n < 80 && n < png.size(); ++n) {
    SCOPED_TRACE(n);
    const Result r = convert(png.data(), n, "RGB565", 0, 0);
    EXPECT_EQ(r.length, 0u);
  }
  // A chunk length that runs far past the end stops the walk: no key, and the
  // decoder refuses the file.
  Bytes huge = {0x7F, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't', 0};
  huge.insert(huge.begin(), png.begin(), png.begin() + 33);
  EXPECT_EQ(convert(huge, "RGB565", 0, 0).length, 0u);
}

TEST(Transparency, KeyedPixelNextToADiffusedNeighbourStaysTransparent) {
  // (4,5,6) hands (4,1,6) x 7/16 = (1,0,2) to (1,2,3), which hands (0,0,2)
  // on: the last pixel comes out of the diffusion as (4,5,8), yet it is the
  // key as stored.
  png_builder::Image image;
  image.width = 4;
  image.height = 1;
  image.color_type = 2;
  image.samples = {8, 4, 8, 4, 5, 6, 1, 2, 3, 4, 5, 6};
  image.key = true;
  image.key_red = 4;
  image.key_green = 5;
  image.key_blue = 6;
  const Bytes png = png_builder::encode(image);
  const png_oracle::Pixels expected = png_oracle::decode_rgba8(png);
  ASSERT_TRUE(expected.ok) << expected.error;
  ASSERT_EQ(alpha_of(expected), (Bytes{0xFF, 0x00, 0xFF, 0x00}));

  const Result r = convert(png, "RGB565A", 1, 0);
  ASSERT_EQ(r.length, 4u * 3 + 4);
  EXPECT_EQ(alpha_of(r, 3), alpha_of(expected));
}

}  // namespace
