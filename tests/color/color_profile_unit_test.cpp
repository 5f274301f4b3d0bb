// Color statistics and the automatic choice of the stored color mode: the
// choice rules on small images built for each rule, the key (its proposal,
// withdrawal and late re-check), 16-bit detection and palette order.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "support/failing_alloc.h"
#include "color/color_profile.h"
#include "color/mode_builder.h"

namespace {

using Rgba = std::array<unsigned char, 4>;

// `count` pixels cycling through `colors`, then `tail` appended.
Bytes rgba_image(const std::vector<Rgba>& colors, size_t count,
                 const std::vector<Rgba>& tail = {}) {
  Bytes out;
  for (size_t i = 0; i < count; ++i)
    out.insert(out.end(), colors[i % colors.size()].begin(), colors[i % colors.size()].end());
  for (const Rgba& c : tail) out.insert(out.end(), c.begin(), c.end());
  return out;
}

// n distinct opaque colors that are never grey.
std::vector<Rgba> colored(unsigned n) {
  std::vector<Rgba> out;
  for (unsigned i = 0; i < n; ++i)
    out.push_back({static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8), 200, 255});
  return out;
}

struct Choice {
  unsigned error;
  LodePNGColorType type;
  unsigned depth;
  unsigned key_present, key_red, key_green, key_blue;
  Bytes palette;
};

Choice choose(const Bytes& image, unsigned w, unsigned h, const Mode& in) {
  Mode out(LCT_RGBA, 8);
  Choice c;
  c.error = lodepng_auto_choose_color(out.get(), image.data(), w, h, in.get());
  const LodePNGColorMode* m = out.get();
  c.type = m->color_type;
  c.depth = m->bit_depth;
  c.key_present = m->key_present;
  c.key_red = m->key_red;
  c.key_green = m->key_green;
  c.key_blue = m->key_blue;
  if (m->palette) c.palette.assign(m->palette, m->palette + 4 * m->palette_size);
  return c;
}

class AutoColor : public ColorTest {
 protected:
  Mode rgba_{LCT_RGBA, 8};
};

TEST_F(AutoColor, BlackAndWhiteIsOneBitGrey) {
  // Not colored, and 1 bit per channel is no more than the 1 palette bit.
  Choice c = choose(rgba_image({{0, 0, 0, 255}, {255, 255, 255, 255}}, 100), 100, 1, rgba_);
  EXPECT_EQ(c.error, 0u);
  EXPECT_EQ(c.type, LCT_GREY);
  EXPECT_EQ(c.depth, 1u);
  EXPECT_EQ(c.key_present, 0u);
}

TEST_F(AutoColor, SixteenGreyLevelsAreFourBitGrey) {
  // Multiples of 17 need 4 bits; 16 colors would need 4 palette bits too.
  std::vector<Rgba> levels;
  for (unsigned v = 0; v < 16; ++v)
    levels.push_back({static_cast<unsigned char>(17 * v), static_cast<unsigned char>(17 * v),
                      static_cast<unsigned char>(17 * v), 255});
  Choice c = choose(rgba_image(levels, 100), 10, 10, rgba_);
  EXPECT_EQ(c.type, LCT_GREY);
  EXPECT_EQ(c.depth, 4u);
}

TEST_F(AutoColor, ThreeColorsInAHundredPixelsMakeATwoBitPalette) {
  std::vector<Rgba> three = {{200, 10, 10, 255}, {10, 200, 10, 255}, {10, 10, 200, 255}};
  Choice c = choose(rgba_image(three, 100), 10, 10, rgba_);
  EXPECT_EQ(c.type, LCT_PALETTE);
  EXPECT_EQ(c.depth, 2u);
  EXPECT_EQ(c.palette, rgba_image(three, 3));  // in order of first appearance
}

TEST_F(AutoColor, TooFewPixelsForThePaletteGiveRgb) {
  // 10 pixels < 2 x 8 colors.
  Choice c = choose(rgba_image(colored(8), 10), 10, 1, rgba_);
  EXPECT_EQ(c.type, LCT_RGB);
  EXPECT_EQ(c.depth, 8u);
  EXPECT_EQ(c.key_present, 0u);
}

TEST_F(AutoColor, ManyColorsAndOneTransparentColorGiveRgbWithKey) {
  Choice c = choose(rgba_image(colored(300), 300, {{7, 8, 9, 0}}), 301, 1, rgba_);
  EXPECT_EQ(c.type, LCT_RGB);
  EXPECT_EQ(c.depth, 8u);
  EXPECT_EQ(c.key_present, 1u);
  EXPECT_EQ(c.key_red, 7u);
  EXPECT_EQ(c.key_green, 8u);
  EXPECT_EQ(c.key_blue, 9u);
}

TEST_F(AutoColor, SmallImageUsesAlphaInsteadOfAKey) {
  // 16 pixels: 8 opaque colors (some twice) and one transparent color; 9
  // colors need 18 pixels for a palette.
  Choice c = choose(rgba_image(colored(8), 15, {{7, 8, 9, 0}}), 4, 4, rgba_);
  EXPECT_EQ(c.type, LCT_RGBA);
  EXPECT_EQ(c.depth, 8u);
  EXPECT_EQ(c.key_present, 0u);
}

TEST_F(AutoColor, KeyIsWithdrawnByWhatOneKeyCannotExpress) {
  struct {
    const char* name;
    std::vector<Rgba> head;
  } cases[] = {
      // The opaque pixel of the key color comes first: only the re-check sees it.
      {"OpaqueKeyColorBeforeTheKey", {{10, 20, 30, 255}, {10, 20, 30, 0}}},
      {"OpaqueKeyColorAfterTheKey", {{10, 20, 30, 0}, {10, 20, 30, 255}}},
      {"TwoTransparentColors", {{10, 20, 30, 0}, {11, 20, 30, 0}}},
      {"Translucent", {{10, 20, 30, 0}, {40, 50, 60, 128}}},
  };
  for (const auto& c : cases) {
    Bytes image = rgba_image(c.head, c.head.size(), colored(300));
    Choice r = choose(image, static_cast<unsigned>(image.size() / 4), 1, rgba_);
    EXPECT_EQ(r.type, LCT_RGBA) << c.name;
    EXPECT_EQ(r.depth, 8u) << c.name;
    EXPECT_EQ(r.key_present, 0u) << c.name;
  }
}

TEST_F(AutoColor, GreyKeyIsMaskedToTheChosenDepth) {
  // Greys 0 and 255 need 1 bit, transparent 85 needs 2; three colors would
  // need 2 palette bits, so grey 2 is no larger. 85 is level 1 of 2 bits:
  // its 16-bit form 0x5555 masked with 3.
  Choice c = choose(rgba_image({{0, 0, 0, 255}, {255, 255, 255, 255}}, 99, {{85, 85, 85, 0}}), 100,
                    1, rgba_);
  EXPECT_EQ(c.type, LCT_GREY);
  EXPECT_EQ(c.depth, 2u);
  EXPECT_EQ(c.key_present, 1u);
  EXPECT_EQ(c.key_red, 1u);
}

// Two bytes per 16-bit sample, both `high` then `low`.
Bytes rgba16_image(const std::vector<std::array<unsigned, 4>>& colors, size_t count) {
  Bytes out;
  for (size_t i = 0; i < count; ++i)
    for (unsigned v : colors[i % colors.size()])
      out.insert(out.end(), {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
  return out;
}

TEST_F(AutoColor, SixteenBitImageWithEqualBytesIsTreatedAsEightBit) {
  Mode rgba16(LCT_RGBA, 16);
  Choice c = choose(rgba16_image({{0, 0, 0, 0xFFFF}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}}, 100), 100,
                    1, rgba16);
  EXPECT_EQ(c.type, LCT_GREY);
  EXPECT_EQ(c.depth, 1u);
  // One differing byte pair anywhere makes it truly 16-bit.
  Bytes image = rgba16_image({{0, 0, 0, 0xFFFF}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}}, 100);
  image[image.size() - 1] = 0xFE;  // last alpha 0xFFFE
  Choice d = choose(image, 100, 1, rgba16);
  EXPECT_EQ(d.type, LCT_GREY_ALPHA);
  EXPECT_EQ(d.depth, 16u);
}

TEST_F(AutoColor, SixteenBitKeyKeepsItsSixteenBits) {
  Mode rgba16(LCT_RGBA, 16);
  Bytes image = rgba16_image({{0x1234, 0x5678, 0x9ABC, 0xFFFF}, {0x1111, 0x2222, 0x3334, 0}}, 40);
  Choice c = choose(image, 40, 1, rgba16);
  EXPECT_EQ(c.type, LCT_RGB);
  EXPECT_EQ(c.depth, 16u);
  EXPECT_EQ(c.key_present, 1u);
  EXPECT_EQ(c.key_red, 0x1111u);
  EXPECT_EQ(c.key_green, 0x2222u);
  EXPECT_EQ(c.key_blue, 0x3334u);
}

TEST_F(AutoColor, PaletteInputThatFitsKeepsItsOrder) {
  // Indices 3 1 0 ...: three colors, 2 palette bits, as the input's depth.
  Mode in(LCT_PALETTE, 2);
  in.entry(200, 0, 0).entry(0, 200, 0).entry(0, 0, 200).entry(90, 90, 0);
  const Bytes indices = {0xD0, 0xD0, 0x00};  // 11 01 00 00 | 11 01 00 00 | 00 00 00 00
  Choice c = choose(indices, 12, 1, in);
  EXPECT_EQ(c.type, LCT_PALETTE);
  EXPECT_EQ(c.depth, 2u);
  EXPECT_EQ(c.palette, (Bytes{200, 0, 0, 255, 0, 200, 0, 255, 0, 0, 200, 255, 90, 90, 0, 255}));
  // At 8 bits the depths differ: a new palette in order of appearance.
  Mode in8(LCT_PALETTE, 8);
  in8.entry(200, 0, 0).entry(0, 200, 0).entry(0, 0, 200).entry(90, 90, 0);
  Choice d = choose({3, 1, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0}, 12, 1, in8);
  EXPECT_EQ(d.type, LCT_PALETTE);
  EXPECT_EQ(d.depth, 2u);
  EXPECT_EQ(d.palette, (Bytes{90, 90, 0, 255, 0, 200, 0, 255, 200, 0, 0, 255}));
}

TEST_F(ColorTest, ProfileReportsKeyInSixteenBitFormAndFirstColors) {
  LodePNGColorProfile p;
  lodepng_color_profile_init(&p);
  Mode rgba(LCT_RGBA, 8);
  Bytes image = rgba_image({{10, 20, 30, 0}, {1, 2, 3, 255}, {10, 20, 30, 0}, {4, 5, 6, 255}}, 4);
  EXPECT_EQ(lodepng_get_color_profile(&p, image.data(), 4, 1, rgba.get()), 0u);
  EXPECT_EQ(p.use_key, 1u);
  EXPECT_EQ(p.needs_alpha, 0u);
  EXPECT_EQ(p.key_red16, 10 * 257);
  EXPECT_EQ(p.key_green16, 20 * 257);
  EXPECT_EQ(p.key_blue16, 30 * 257);
  EXPECT_EQ(p.is_colored, 1u);
  EXPECT_EQ(p.channel_bits, 8u);
  EXPECT_EQ(p.color_count, 3u);
  EXPECT_EQ(Bytes(p.first_colors, p.first_colors + 12),
            (Bytes{10, 20, 30, 0, 1, 2, 3, 255, 4, 5, 6, 255}));
}

TEST_F(ColorTest, ProfileStopsCountingAtTheLimitOfTheDepth) {
  // A 1-bit grey image can hold 2 colors; a palette 8 image 256; RGBA 257.
  LodePNGColorProfile p;
  lodepng_color_profile_init(&p);
  Mode grey1(LCT_GREY, 1);
  const Bytes bits = {0x5A, 0x5A};
  EXPECT_EQ(lodepng_get_color_profile(&p, bits.data(), 16, 1, grey1.get()), 0u);
  EXPECT_EQ(p.color_count, 2u);
  EXPECT_EQ(p.channel_bits, 1u);

  lodepng_color_profile_init(&p);
  Bytes many = rgba_image(colored(400), 400);
  Mode rgba(LCT_RGBA, 8);
  EXPECT_EQ(lodepng_get_color_profile(&p, many.data(), 400, 1, rgba.get()), 0u);
  EXPECT_EQ(p.color_count, 257u);
}

TEST_F(ColorTest, ProfileRefusesLayoutsItCannotRead) {
  LodePNGColorProfile p;
  lodepng_color_profile_init(&p);
  Mode odd(LCT_RGB565, 8);
  const Bytes pixels(8, 0);
  EXPECT_EQ(lodepng_get_color_profile(&p, pixels.data(), 2, 2, odd.get()), 59u);
  Mode out(LCT_RGBA, 8);
  EXPECT_EQ(lodepng_auto_choose_color(out.get(), pixels.data(), 2, 2, odd.get()), 59u);
  Mode rgba(LCT_RGBA, 8);
  EXPECT_EQ(lodepng_get_color_profile(&p, pixels.data(), 65536, 65536, rgba.get()), 92u);
}

TEST_F(ColorTest, AutoChoiceSurvivesEveryFailingAllocation) {
  SKIP_WITHOUT_FAILING_ALLOC();
  const Bytes image = rgba_image(colored(5), 100);
  Mode rgba(LCT_RGBA, 8);
  for (long successes = 0;; ++successes) {
    Mode out(LCT_RGBA, 8);
    unsigned error;
    {
      failing_alloc::Guard guard(successes);
      error = lodepng_auto_choose_color(out.get(), image.data(), 100, 1, rgba.get());
    }
    if (error == 0) {
      EXPECT_EQ(out.get()->color_type, LCT_PALETTE);
      EXPECT_EQ(out.get()->palette_size, 5u);
      break;
    }
    ASSERT_EQ(error, 83u) << successes;
  }
}

}  // namespace
