// End-to-end conversions of generated PNG files and containers through the
// exported entry points: every format against libpng, the documented type
// words, the hardware byte order, the palette hand-over, and every refusal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/encoder.h"
#include "conversion_check.h"
#include "convert/png2daxo.h"
#include "convert/service_preset.h"
#include "convert/settings.h"
#include "service_support.h"
#include "support/png_builder.h"

namespace {

using service_test::be16;
using service_test::be32;
using service_test::convert;
using service_test::payload;
using service_test::Result;
using service_test::type_word;

std::vector<unsigned char> png_of(unsigned w, unsigned h, unsigned depth, unsigned type,
                                  std::vector<unsigned> samples) {
  png_builder::Image image;
  image.width = w;
  image.height = h;
  image.bit_depth = depth;
  image.color_type = type;
  image.samples = std::move(samples);
  return png_builder::encode(image);
}

std::vector<unsigned char> pattern_png(unsigned w, unsigned h, unsigned depth, unsigned type) {
  return png_builder::encode(png_builder::pattern(w, h, depth, type));
}

// A container written by the codec itself under the service's preset, for
// sizes the service refuses to produce.
std::vector<unsigned char> grey_container(unsigned w, unsigned h) {
  daxo::apply_service_preset();
  std::vector<unsigned char> pixels(size_t(w) * h, 0x80);
  unsigned char* out = nullptr;
  unsigned size = 0;
  LodePNGState state;
  const unsigned error = lodepng_encode_memory(&out, &size, pixels.data(), w, h, LCT_GREY, 8, &state);
  std::vector<unsigned char> container;
  if (error == 0 && out) container.assign(out, out + size);
  std::free(out);
  inital_parameter();
  return container;
}

TEST(Conversion, GeneratedImagesInEveryFormatMatchLibpng) {
  struct Fixture {
    const char* label;
    png_builder::Image image;
  };
  std::vector<Fixture> fixtures;
  const unsigned kTypes[][2] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  for (const auto& t : kTypes) fixtures.push_back({"pattern", png_builder::pattern(9, 10, t[1], t[0])});
  // Color keys: pixel (0, 0) of the pattern carries the key, so alpha 0 occurs.
  png_builder::Image grey_key = png_builder::pattern(9, 10, 8, 0);
  grey_key.key = true;
  grey_key.key_red = grey_key.samples[0];
  fixtures.push_back({"grey key", grey_key});
  png_builder::Image rgb_key = png_builder::pattern(9, 10, 8, 2);
  rgb_key.key = true;
  rgb_key.key_red = rgb_key.samples[0];
  rgb_key.key_green = rgb_key.samples[1];
  rgb_key.key_blue = rgb_key.samples[2];
  fixtures.push_back({"rgb key", rgb_key});
  // One row and one column: a single row group, and groups of one pixel.
  fixtures.push_back({"one row", png_builder::pattern(13, 1, 8, 6)});
  fixtures.push_back({"one column", png_builder::pattern(1, 9, 8, 3)});

  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(std::string(f.label) + " type " + std::to_string(f.image.color_type) + " depth " +
                 std::to_string(f.image.bit_depth));
    service_test::check_png_conversions(png_builder::encode(f.image));
  }
}

TEST(Conversion, DocumentedTypeWords) {
  // 100 x 50 RGB565 container: word 0x06419001 (1 + 100*1024 + 50*2097152);
  // header bytes 4-15: variant 4 with type 8, depth 16, window 8192, width
  // 100, height 50, filter flag 0, no palette, reserved.
  {
    const Result r = convert(pattern_png(100, 50, 8, 2), "RGB565", 0, 1);
    ASSERT_GT(r.length, 20u);
    const std::vector<unsigned char> word(r.bytes.begin(), r.bytes.begin() + 4);
    EXPECT_EQ(word, (std::vector<unsigned char>{0x01, 0x90, 0x41, 0x06}));
    const std::vector<unsigned char> header(r.bytes.begin() + 8, r.bytes.begin() + 20);
    EXPECT_EQ(header, (std::vector<unsigned char>{0x48, 0x10, 0x20, 0x00, 0x00, 0x64, 0x00, 0x32, 0x00, 0x00,
                                                  0x00, 0x00}));
    EXPECT_EQ(be32(payload(r.bytes), 0) + 4, r.length);
  }
  // 1 x 1 RGBA as RGB888A raw: word 0x00200405, then 11 22 33 44 blue first.
  {
    const Result r = convert(png_of(1, 1, 8, 6, {0x11, 0x22, 0x33, 0x44}), "RGB888A", 0, 0);
    EXPECT_EQ(r.bytes, (std::vector<unsigned char>{0x05, 0x04, 0x20, 0x00, 0x33, 0x22, 0x11, 0x44}));
  }
  // 240 x 320 RGB565 raw: word 0x2803C004, 240*320*2 + 4 bytes.
  {
    const Result r = convert(pattern_png(240, 320, 8, 2), "RGB565", 0, 0);
    ASSERT_EQ(r.length, 153604u);
    EXPECT_EQ(std::vector<unsigned char>(r.bytes.begin(), r.bytes.begin() + 4),
              (std::vector<unsigned char>{0x04, 0xC0, 0x03, 0x28}));
  }
  // 2 x 2 RGB565 raw: word 0x00400804. Red F800, green 07E0 and blue 001F lose
  // no bits, so nothing diffuses; white comes last, so its loss goes nowhere.
  // Each value low byte first.
  {
    const Result r = convert(png_of(2, 2, 8, 2, {248, 0, 0, 0, 252, 0, 0, 0, 248, 255, 255, 255}), "RGB565", 0, 0);
    EXPECT_EQ(r.bytes, (std::vector<unsigned char>{0x04, 0x08, 0x40, 0x00, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00,
                                                   0xFF, 0xFF}));
  }
}

TEST(Conversion, LargestSizeConvertsWithFullTypeWord) {
  // 2047 x 2047 as a grey-with-alpha container: 2 + 2047*1024 + 2047*2097152
  // = 0xFFFFFC02, every width and height bit set.
  std::vector<unsigned> samples(size_t(2047) * 2047, 1);
  const Result r = convert(png_of(2047, 2047, 1, 0, std::move(samples)), "RGB_GREY_A", 1, 1);
  ASSERT_GT(r.length, 20u);
  EXPECT_EQ(std::vector<unsigned char>(r.bytes.begin(), r.bytes.begin() + 4),
            (std::vector<unsigned char>{0x02, 0xFC, 0xFF, 0xFF}));
  EXPECT_EQ(be16(payload(r.bytes), 8), 2047u);
  EXPECT_EQ(be16(payload(r.bytes), 10), 2047u);
}

TEST(Conversion, PaletteHandOver) {
  png_builder::Image image;
  image.width = 3;
  image.height = 5;
  image.bit_depth = 8;
  image.color_type = 3;
  image.palette = {{0xFF, 0x00, 0x00, 0xFF}, {0x00, 0x00, 0xFF, 0x80}};
  for (unsigned i = 0; i < 15; ++i) image.samples.push_back(i % 3 == 1);
  const std::vector<unsigned char> png8 = png_builder::encode(image);

  // 8-bit indices: the palette travels to the container as blue, green, red,
  // alpha (FF 00 00 FF -> 00 00 FF FF; 00 00 FF 80 -> FF 00 00 80), and the
  // row-group word (4 rows, 2 groups) follows the 8 palette bytes.
  const Result packed = convert(png8, "RGB_PAL", 0, 1);
  const std::vector<unsigned char> c = payload(packed.bytes);
  ASSERT_GE(c.size(), 28u);
  EXPECT_EQ(c[13], 2);
  EXPECT_EQ(std::vector<unsigned char>(c.begin() + 16, c.begin() + 24),
            (std::vector<unsigned char>{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80}));
  EXPECT_EQ(be32(c, 24), 0x00040002u);
  EXPECT_EQ(g_palettesize, 2);
  EXPECT_EQ(std::vector<unsigned char>(g_palette, g_palette + 8),
            (std::vector<unsigned char>{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80}));

  const Result raw = convert(png8, "RGB_PAL", 0, 0);
  std::vector<unsigned char> expected = {0x05, 0x0C, 0xA0, 0x00};  // 5 + 3*1024 + 5*2097152
  for (unsigned v : image.samples) expected.push_back(static_cast<unsigned char>(v));
  EXPECT_EQ(raw.bytes, expected);

  // The blue-first palette reads back as blue-first pixels: the container's
  // RGB888A is the PNG's RGB888A.
  EXPECT_EQ(convert(c, "RGB888A", 1, 0).bytes, convert(png8, "RGB888A", 1, 0).bytes);

  // 4-bit indices carry their palette just the same: the container, the
  // raw indices and the pixels they show are those of the 8-bit image.
  image.bit_depth = 4;
  const std::vector<unsigned char> png4 = png_builder::encode(image);
  EXPECT_EQ(convert(png4, "RGB_PAL", 0, 1).bytes, packed.bytes);
  EXPECT_EQ(g_palettesize, 2);
  EXPECT_EQ(convert(png4, "RGB_PAL", 0, 0).bytes, raw.bytes);
  EXPECT_EQ(convert(payload(convert(png4, "RGB_PAL", 0, 1).bytes), "RGB888A", 1, 0).bytes,
            convert(png8, "RGB888A", 1, 0).bytes);
}

TEST(Conversion, LowerAndMixedCaseNamesWorkLikeUpperCase) {
  const std::vector<unsigned char> png = pattern_png(6, 5, 8, 3);
  const char* const kPairs[][2] = {{"rgb565", "RGB565"},       {"Rgb888a", "RGB888A"}, {"rgb_grey_a", "RGB_GREY_A"},
                                   {"rGb_PaL", "RGB_PAL"},     {"rgb565a", "RGB565A"}};
  for (const auto& pair : kPairs) {
    for (int32_t compressed : {0, 1}) {
      SCOPED_TRACE(std::string(pair[0]) + (compressed ? " compressed" : " raw"));
      const Result lower = convert(png, pair[0], 0, compressed);
      EXPECT_GT(lower.length, 0u);
      EXPECT_EQ(lower.bytes, convert(png, pair[1], 0, compressed).bytes);
    }
  }
}

TEST(Conversion, ForceCountsOnlyItsLowEightBits) {
  // "RGB888" for a palette PNG switches to RGB888A (4 bytes a pixel) unless forced.
  const std::vector<unsigned char> png = pattern_png(4, 4, 8, 3);
  const uint32_t switched = 4 * 4 * 4 + 4, kept = 4 * 4 * 3 + 4;
  const struct {
    int32_t force;
    uint32_t length;
  } kCases[] = {{0, switched},   {1, kept},   {256, switched},        {257, kept},
                {-256, switched}, {-1, kept}, {0x7FFFFF00, switched}, {0x100080, kept}};
  for (const auto& c : kCases) {
    EXPECT_EQ(convert(png, "RGB888", c.force, 0).length, c.length) << "force " << c.force;
    EXPECT_EQ(g_mandatoryColorType, static_cast<uint8_t>(c.force));
  }
}

TEST(Conversion, RefusedConversionsReturnNothing) {
  const std::vector<unsigned char> png = pattern_png(5, 4, 8, 6);
  const std::vector<unsigned char> signature = {137, 80, 78, 71, 13, 10, 26, 10};
  struct Case {
    std::string label;
    std::vector<unsigned char> input;
    const char* name;
  };
  std::vector<Case> cases = {
      {"name with a trailing letter", png, "RGB565X"},
      {"name with an inner blank", png, "RGB 565"},
      {"name with a leading blank", png, " RGB565"},
      {"name with a letter left out", png, "RGB88"},
      {"empty name", png, ""},
      {"no name", png, nullptr},
      // Cut to its first 19 characters, which no format name is.
      {"19 characters", png, "RGB565AAAAAAAAAAAAA"},
      {"25 characters", png, "RGB_GREY_AAAAAAAAAAAAAAAA"},
      {"palette for an RGBA image", png, "RGB_PAL"},
      {"signature only", signature, "RGB565"},
      {"not an image", std::vector<unsigned char>(64, 0x41), "RGB565"},
  };
  // Shorter than 8 bytes: a container, which the decoder rejects; the
  // signature's own first bytes must not fool the detection.
  for (size_t n = 0; n < 8; ++n)
    cases.push_back({"signature prefix of " + std::to_string(n), std::vector<unsigned char>(png.begin(), png.begin() + n),
                     "RGB888A"});
  for (const Case& c : cases) {
    for (int32_t compressed : {0, 1}) {
      SCOPED_TRACE(c.label + (compressed ? " compressed" : " raw"));
      const Result r = convert(c.input, c.name, 0, compressed);
      EXPECT_EQ(r.length, 0u);
      EXPECT_TRUE(r.out_null);
    }
  }
}

TEST(Conversion, EveryCutInputFailsCleanly) {
  // Inputs in exact-size buffers: a cut PNG fails in the decoder (a chunk past
  // the end, or no room for the next chunk), never by reading past the cut.
  const std::vector<unsigned char> png = pattern_png(3, 5, 8, 2);
  for (size_t n = 0; n < png.size(); ++n) {
    const Result r = convert(png.data(), n, "RGB888", 0, n % 2);
    EXPECT_EQ(r.length, 0u) << "PNG cut to " << n << " bytes";
  }
  // A cut container may only fail or, when the cut spares what the decoder
  // reads, give the full result.
  const Result whole = convert(png, "RGB888", 0, 1);
  const std::vector<unsigned char> container = payload(whole.bytes);
  ASSERT_FALSE(container.empty());
  const Result full = convert(container, "RGB888", 0, 0);
  ASSERT_GT(full.length, 0u);
  for (size_t n = 0; n < container.size(); ++n) {
    const Result r = convert(container.data(), n, "RGB888", 0, 0);
    if (r.length) {
      EXPECT_EQ(r.bytes, full.bytes) << "container cut to " << n << " bytes";
    }
  }
}

TEST(Conversion, SizesFrom2048AreRefusedBeforeDecoding) {
  // The inflater resets self_png_dcBlockNum whenever it starts; a sentinel that
  // survives the conversion shows that no pixel was decoded.
  constexpr uint32_t kSentinel = 0xDEADBEEF;
  struct Case {
    std::string label;
    std::vector<unsigned char> input;
    uint32_t code_word;  // 0: refused
  };
  auto grey_png = [](unsigned w, unsigned h) { return png_of(w, h, 1, 0, std::vector<unsigned>(size_t(w) * h, 1)); };
  const std::vector<Case> cases = {
      {"PNG 2048 wide", grey_png(2048, 1), 0},
      {"PNG 2048 high", grey_png(1, 2048), 0},
      {"PNG 2049 x 3", grey_png(2049, 3), 0},
      {"PNG 4096 wide", grey_png(4096, 1), 0},  // its low 11 bits are 0
      {"PNG 1 x 65536", grey_png(1, 65536), 0},
      {"container 2048 wide", grey_container(2048, 1), 0},
      {"container 2048 high", grey_container(1, 2048), 0},
      // Controls: 4 + 2047*1024 + 2097152 = 0x003FFC04, 4 + 1024 + 2047*2097152 = 0xFFE00404.
      {"PNG 2047 wide", grey_png(2047, 1), 0x003FFC04},
      {"PNG 2047 high", grey_png(1, 2047), 0xFFE00404},
      {"container 2047 wide", grey_container(2047, 1), 0x003FFC04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_FALSE(c.input.empty());
    for (int32_t compressed : {0, 1}) {
      self_png_dcBlockNum = kSentinel;
      const Result r = convert(c.input, "RGB_GREY", 0, compressed);
      if (c.code_word == 0) {
        EXPECT_EQ(r.length, 0u);
        EXPECT_TRUE(r.out_null);
        EXPECT_EQ(self_png_dcBlockNum, kSentinel) << "the image was decoded";
      } else {
        ASSERT_GT(r.length, 4u);
        EXPECT_NE(self_png_dcBlockNum, kSentinel) << "the control did not decode";
        const uint32_t word = c.code_word - 4 + (compressed ? 1 : 4);
        EXPECT_EQ(type_word(r.bytes).code + type_word(r.bytes).width * 1024 + type_word(r.bytes).height * 2097152,
                  word);
      }
    }
  }
}

TEST(Conversion, SettingsKeepThePresetAfterAConversion) {
  const std::vector<unsigned char> png = pattern_png(5, 4, 8, 2);
  for (const char* name : {"RGB_GREY", "NOT_A_FORMAT"}) {
    SCOPED_TRACE(name);
    // Values a previous caller may have left behind.
    self_png_asicOrder = 0;
    self_png_dcLimitW = 1;
    self_png_dcUpLimitH = 1000;
    self_png_dcIndicatedLineBlock = 2;
    self_png_ecWinSize = 512;
    self_png_ecBlockSize = 7;
    g_autoConvert = 0;
    g_palettesize = 300;
    const Result r = convert(png, name, 0x1234, 1);
    EXPECT_EQ(r.length > 0, std::string(name) == "RGB_GREY");
    EXPECT_EQ(self_png_ec, 1);
    EXPECT_EQ(self_png_ecMultiBlock, 1);
    EXPECT_EQ(self_png_ecOneHuffcode, 1);
    EXPECT_EQ(self_png_ecFilterless, 0);
    EXPECT_EQ(g_mandatoryColorType, 0x34);
    EXPECT_EQ(self_png_asicOrder, 1);
    EXPECT_EQ(self_png_dcLimitW, 0xFFFFFFFFu);
    EXPECT_EQ(self_png_dcUpLimitH, 0xFFFFFFFFu);
    EXPECT_EQ(self_png_dcIndicatedLineBlock, 0xFFFFFFFFu);
    EXPECT_EQ(g_autoConvert, 1);
    EXPECT_EQ(g_palettesize, 0);
  }
  // The preset is the same for raw output.
  convert(png, "RGB_GREY", 0, 0);
  EXPECT_EQ(self_png_ec, 1);
  EXPECT_EQ(self_png_ecRowSize, 4u) << "a failing or raw conversion never reaches the deflate writer";
}

TEST(Conversion, Png2daxoReportsOnlyThroughTheLength) {
  const std::vector<unsigned char> png = pattern_png(3, 2, 8, 0);
  unsigned char* out = nullptr;
  uint32_t length = 77;
  EXPECT_EQ(png2daxo(png.data(), uint32_t(png.size()), "RGB_GREY", 0, 0, &out, &length), 0);
  EXPECT_EQ(length, 3u * 2u + 4u);
  ASSERT_NE(out, nullptr);
  free_daxo(&out);
  out = nullptr;
  EXPECT_EQ(png2daxo(png.data(), uint32_t(png.size()), "GREY", 0, 1, &out, &length), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(png2daxo(png.data(), uint32_t(png.size()), "RGB_GREY", 0, 1, nullptr, &length), 0);
  EXPECT_EQ(png2daxo_middle(png.data(), uint32_t(png.size()), "RGB_GREY", 0, 1, nullptr), 0u);
  EXPECT_EQ(png2daxo_middle(nullptr, 100, "RGB_GREY", 0, 1, &out), 0u);
  EXPECT_EQ(out, nullptr);
}

TEST(Conversion, StagesCalledOneByOneStayInsideTheirBuffers) {
  const std::vector<unsigned char> png = pattern_png(6, 5, 8, 6);
  const Result grey = convert(png, "RGB_GREY", 0, 1);  // leaves the driver in compressed mode
  ASSERT_GT(grey.length, 0u);

  char name[20] = "RGB_GREY";
  unsigned char* out = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(decode_daxo_to_pixel_data(png.data(), uint32_t(png.size()), name, &out, &length), 0);
  EXPECT_EQ(out, nullptr) << "compressed mode keeps the pixels in the driver";
  // RGB888A would need four times the bytes the driver holds.
  char wider[20] = "RGB888A";
  EXPECT_EQ(encode_pixel_data_to_daxo(wider, 8, &out, &length), -1);
  EXPECT_EQ(length, 0u);
  free_daxo(&out);
  out = nullptr;
  ASSERT_EQ(encode_pixel_data_to_daxo(name, 8, &out, &length), 0);
  EXPECT_EQ(std::vector<unsigned char>(out, out + length), grey.bytes);
  free_daxo(&out);

  // After raw output the pixels belong to the caller: nothing is left to encode.
  ASSERT_GT(convert(png, "RGB_GREY", 0, 0).length, 0u);
  out = nullptr;
  EXPECT_EQ(encode_pixel_data_to_daxo(name, 8, &out, &length), -1);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
