// The tool's pixel options end to end: generated PNGs through `daxo convert`
// with --dither, --background, --swap, --row-align, --alpha, --grey,
// --premultiply, --quantize and --best, the raw output taken apart and checked
// against values worked out from the definitions; the quantized palettes
// held against the original pixels; previews of laid-out raw output.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/png_builder.h"
#include "support/png_oracle.h"

namespace {

using Bytes = std::vector<unsigned char>;

class PixelOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/daxo-pixels-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string write(const std::string& name, const Bytes& bytes) const {
    std::ofstream f(path(name), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path(name);
  }

  Bytes read(const std::string& name) const {
    std::ifstream f(path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

  bool exists(const std::string& name) const { return access(path(name).c_str(), F_OK) == 0; }

  // Runs the tool; its exit status. Standard error is kept in err.txt.
  int daxo(const std::string& arguments) const {
    // In a cross build the tool is a target program: the emulator runs it.
    const std::string command = std::string(DAXO_TOOL_RUNNER) + "'" + DAXO_TOOL_PATH + "' " + arguments + " >'" + path("out.txt") +
                                "' 2>'" + path("err.txt") + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string errors() const {
    const Bytes b = read("err.txt");
    return std::string(b.begin(), b.end());
  }

  std::string dir_;
};

struct Raw {
  unsigned code = 0, width = 0, height = 0;
  Bytes pixels;
};

Raw take_apart(const Bytes& out) {
  Raw r;
  if (out.size() < 4) return r;
  const uint32_t word = uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
  r.code = word & 1023;
  r.width = (word >> 10) & 2047;
  r.height = word >> 21;
  r.pixels.assign(out.begin() + 4, out.end());
  return r;
}

png_builder::Image flat_rgb(unsigned w, unsigned h, unsigned r, unsigned g, unsigned b) {
  png_builder::Image image;
  image.width = w;
  image.height = h;
  image.color_type = 2;
  for (unsigned i = 0; i < w * h; ++i) image.samples.insert(image.samples.end(), {r, g, b});
  return image;
}

// Many colors: red and green follow the position, blue both.
png_builder::Image gradient(unsigned w, unsigned h) {
  png_builder::Image image;
  image.width = w;
  image.height = h;
  image.color_type = 2;
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x)
      image.samples.insert(image.samples.end(), {x * 255 / (w - 1), y * 255 / (h - 1), (x + y) * 255 / (w + h - 2)});
  return image;
}

unsigned value565(const Bytes& pixels, size_t i, unsigned bpp) {
  return pixels[bpp * i] | unsigned(pixels[bpp * i + 1]) << 8;
}

// The display shows a 5-bit field f as f << 3 | f >> 2 and a 6-bit one as
// m << 2 | m >> 4.
unsigned shown5(unsigned f) { return f << 3 | f >> 2; }
unsigned shown6(unsigned m) { return m << 2 | m >> 4; }

TEST_F(PixelOptions, DitherNoneKeepsAFlatColorFlat) {
  // (100, 101, 102): red 12 shows 99 (13 shows 107), green 25 shows 101,
  // blue 12 shows 99 (13 shows 107): 0x632C everywhere.
  const std::string in = write("flat.png", png_builder::encode(flat_rgb(16, 16, 100, 101, 102)));
  ASSERT_EQ(daxo("convert '" + in + "' -f RGB565 --raw --dither none -o '" + path("none.raw") + "'"), 0) << errors();
  const Raw none = take_apart(read("none.raw"));
  ASSERT_EQ(none.pixels.size(), 16u * 16 * 2);
  for (size_t i = 0; i < 256; ++i) ASSERT_EQ(value565(none.pixels, i, 2), 0x632Cu) << "pixel " << i;

  // The default diffusion breaks the same color into a pattern.
  ASSERT_EQ(daxo("convert '" + in + "' -f RGB565 --raw -o '" + path("diffused.raw") + "'"), 0) << errors();
  const Raw diffused = take_apart(read("diffused.raw"));
  std::set<unsigned> values;
  for (size_t i = 0; i < 256; ++i) values.insert(value565(diffused.pixels, i, 2));
  EXPECT_GT(values.size(), 1u);
}

TEST_F(PixelOptions, DitherNoneRoundsEveryLevelToTheNearestShownValue) {
  // Every 8-bit level on all three channels, with alpha, as RGB565A.
  png_builder::Image ramp;
  ramp.width = 256;
  ramp.height = 1;
  ramp.color_type = 6;
  for (unsigned v = 0; v < 256; ++v) ramp.samples.insert(ramp.samples.end(), {v, v, v, 255 - v});
  const std::string in = write("ramp.png", png_builder::encode(ramp));
  ASSERT_EQ(daxo("convert '" + in + "' -f RGB565 --raw --dither none -o '" + path("ramp.raw") + "'"), 0) << errors();
  const Raw r = take_apart(read("ramp.raw"));
  ASSERT_EQ(r.code, 5u) << "the input's alpha keeps RGB565A";
  ASSERT_EQ(r.pixels.size(), 256u * 3);
  for (unsigned v = 0; v < 256; ++v) {
    SCOPED_TRACE(v);
    const unsigned value = value565(r.pixels, v, 3);
    const int red = int(shown5(value >> 11)), green = int(shown6((value >> 5) & 63)), blue = int(shown5(value & 31));
    EXPECT_EQ(red, blue);
    for (unsigned f = 0; f < 32; ++f) EXPECT_LE(std::abs(red - int(v)), std::abs(int(shown5(f)) - int(v)));
    for (unsigned m = 0; m < 64; ++m) EXPECT_LE(std::abs(green - int(v)), std::abs(int(shown6(m)) - int(v)));
    EXPECT_EQ(r.pixels[3 * v + 2], 255 - v);
  }
}

TEST_F(PixelOptions, DitherOrderedFollowsTheThresholdPattern) {
  // A flat (100, 101, 102) on a panel that repeats the high bits: red 100
  // lies 1 of 8 above level 12 (99) toward 13 (107), blue 102 3 of 8, green
  // 101 is level 25 exactly. The upper level goes to the ranks r of the 8 x 8
  // Bayer matrix with 128 f > (2 r + 1) d: r <= 7 for red, r <= 23 for blue,
  // never for green. Row 0's ranks are 0 32 8 40 2 34 10 42.
  const std::string in = write("flat.png", png_builder::encode(flat_rgb(8, 8, 100, 101, 102)));
  ASSERT_EQ(daxo("convert '" + in + "' -f RGB565 --raw --dither ordered -o '" + path("o.raw") + "'"), 0) << errors();
  const Raw r = take_apart(read("o.raw"));
  ASSERT_EQ(r.pixels.size(), 64u * 2);
  const unsigned red[8] = {13, 12, 12, 12, 13, 12, 12, 12};
  const unsigned blue[8] = {13, 12, 13, 12, 13, 12, 13, 12};
  for (unsigned x = 0; x < 8; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(value565(r.pixels, x, 2), red[x] << 11 | 25u << 5 | blue[x]);
  }
  // Unbiased: over the whole 8 x 8 pattern the shown levels average to the
  // source, 8 of 64 red pixels at 107 (99 + 8 x 8 / 64 = 100), 24 of 64 blue.
  unsigned red_up = 0, blue_up = 0;
  for (unsigned i = 0; i < 64; ++i) {
    const unsigned v = value565(r.pixels, i, 2);
    red_up += (v >> 11) == 13;
    blue_up += (v & 31) == 13;
    EXPECT_EQ((v >> 5) & 63, 25u);
  }
  EXPECT_EQ(red_up, 8u);
  EXPECT_EQ(blue_up, 24u);
}

TEST_F(PixelOptions, SwapWritesRawRgb565MostSignificantByteFirst) {
  // Pure red sits on the RGB565 grid, so no diffusion: F800 everywhere.
  const std::string in = write("red.png", png_builder::encode(flat_rgb(3, 2, 248, 0, 0)));
  ASSERT_EQ(daxo("convert '" + in + "' -f RGB565 --raw -o '" + path("le.raw") + "'"), 0) << errors();
  ASSERT_EQ(daxo("convert '" + in + "' -f RGB565 --raw --swap -o '" + path("be.raw") + "'"), 0) << errors();
  const Bytes le = read("le.raw"), be = read("be.raw");
  ASSERT_EQ(le.size(), 4u + 12);
  ASSERT_EQ(be.size(), le.size());
  EXPECT_TRUE(std::equal(le.begin(), le.begin() + 4, be.begin())) << "the type word stays little-endian";
  for (size_t i = 4; i < le.size(); i += 2) {
    EXPECT_EQ(le[i], 0x00);
    EXPECT_EQ(le[i + 1], 0xF8);
    EXPECT_EQ(be[i], 0xF8);
    EXPECT_EQ(be[i + 1], 0x00);
  }

  // RGB565A: the two color bytes swap, the alpha stays third.
  png_builder::Image rgba;
  rgba.width = 2;
  rgba.height = 1;
  rgba.color_type = 6;
  rgba.samples = {0, 0, 248, 7, 8, 4, 0, 200};
  const std::string alpha_in = write("rgba.png", png_builder::encode(rgba));
  ASSERT_EQ(daxo("convert '" + alpha_in + "' -f RGB565A --raw --swap -o '" + path("a.raw") + "'"), 0) << errors();
  EXPECT_EQ(take_apart(read("a.raw")).pixels, (Bytes{0x00, 0x1F, 7, 0x08, 0x20, 200}));

  // A container keeps the hardware's order, and only RGB565 has one to swap.
  EXPECT_EQ(daxo("convert '" + in + "' -f RGB565 --swap -o '" + path("x.daxo") + "'"), 2);
  EXPECT_EQ(daxo("convert '" + in + "' -f RGB888 --raw --swap -o '" + path("x.raw") + "'"), 2);
  EXPECT_FALSE(exists("x.daxo") || exists("x.raw"));
}

TEST_F(PixelOptions, BestWritesASmallerContainerOfTheSamePixels) {
  png_builder::Image im;
  im.width = 48;
  im.height = 20;
  im.color_type = 2;
  uint32_t seed = 7;
  for (unsigned y = 0; y < im.height; ++y)
    for (unsigned x = 0; x < im.width; ++x)
      for (unsigned k = 0; k < 3; ++k) {
        seed = seed * 1664525u + 1013904223u;
        im.samples.push_back((x * 5 + y * 3 + k * 40 + (seed >> 29)) % 256);
      }
  const std::string in = write("scene.png", png_builder::encode(im));
  ASSERT_EQ(daxo("convert '" + in + "' -f RGB565 -o '" + path("plain.daxo") + "'"), 0) << errors();
  ASSERT_EQ(daxo("convert '" + in + "' -f RGB565 --best -o '" + path("best.daxo") + "'"), 0) << errors();
  const Bytes plain = read("plain.daxo"), best = read("best.daxo");
  EXPECT_LT(best.size(), plain.size());
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 4, best.begin())) << "the same type word";
  // Both containers back to raw pixels: the same bytes.
  ASSERT_EQ(daxo("convert '" + path("plain.daxo") + "' -f RGB565 --raw -o '" + path("plain.raw") + "'"), 0)
      << errors();
  ASSERT_EQ(daxo("convert '" + path("best.daxo") + "' -f RGB565 --raw -o '" + path("best.raw") + "'"), 0)
      << errors();
  EXPECT_EQ(read("best.raw"), read("plain.raw"));
  // Raw output has no container to shrink.
  EXPECT_EQ(daxo("convert '" + in + "' -f RGB565 --raw --best -o '" + path("x.raw") + "'"), 2);
  EXPECT_FALSE(exists("x.raw"));
}

TEST_F(PixelOptions, BackgroundFlattensAlpha) {
  // Background (0x33, 0x66, 0x99) = (51, 102, 153). Alpha 0 gives it, 255
  // the pixel; (200, 100, 50) at 128: (200*128 + 51*127 + 127) / 255 = 126,
  // (100*128 + 102*127 + 127) / 255 = 101, (50*128 + 153*127 + 127) / 255 = 101.
  png_builder::Image rgba;
  rgba.width = 3;
  rgba.height = 1;
  rgba.color_type = 6;
  rgba.samples = {9, 9, 9, 0, 200, 100, 50, 128, 10, 20, 30, 255};
  const std::string in = write("alpha.png", png_builder::encode(rgba));
  ASSERT_EQ(daxo("convert '" + in + "' -f RGB888 --raw --background 336699 -o '" + path("bg.raw") + "'"), 0)
      << errors();
  const Raw r = take_apart(read("bg.raw"));
  EXPECT_EQ(r.code, 4u) << "flattened, RGB888 stays without alpha";
  // The display's order: blue, green, red.
  EXPECT_EQ(r.pixels, (Bytes{153, 102, 51, 101, 101, 126, 30, 20, 10}));

  // RGB565 of the same, not forced: opaque now, so it stays RGB565.
  ASSERT_EQ(daxo("convert '" + in + "' -f RGB565 --raw --background 336699 -o '" + path("bg565.raw") + "'"), 0)
      << errors();
  EXPECT_EQ(take_apart(read("bg565.raw")).code, 4u);

  EXPECT_EQ(daxo("convert '" + in + "' -f RGB565A --background 336699 -o '" + path("x.daxo") + "'"), 2);
  EXPECT_EQ(daxo("convert '" + in + "' -f RGB565 --background 3366 -o '" + path("x.daxo") + "'"), 2);
}

// Raw RGB_PAL output and its palette file back to RGBA.
Bytes shown_palette_image(const Raw& raw, const Bytes& pal) {
  Bytes rgba;
  for (unsigned char index : raw.pixels) {
    const size_t at = 4 * size_t(index);
    if (at + 4 > pal.size()) return Bytes();
    rgba.insert(rgba.end(), {pal[at + 2], pal[at + 1], pal[at], pal[at + 3]});
  }
  return rgba;
}

TEST_F(PixelOptions, QuantizeMakesRgbPalWorkForAnyImage) {
  const png_builder::Image image = gradient(64, 64);
  const Bytes png = png_builder::encode(image);
  const png_oracle::Pixels original = png_oracle::decode_rgba8(png);
  ASSERT_TRUE(original.ok);
  const std::string in = write("gradient.png", png);

  EXPECT_EQ(daxo("convert '" + in + "' -f RGB_PAL -o '" + path("plain.daxo") + "'"), 1);
  EXPECT_NE(errors().find("--quantize"), std::string::npos) << errors();

  // Mean error over the RGBA bytes, and the worst 4 x 4 block mean of a
  // channel. The 64 x 64 gradient holds about 4096 colors: 256 entries leave
  // cells about 16 levels wide, so nearest entries miss by about 4 and the
  // diffusion keeps block means closer than that; 16 entries cells of about
  // 64 (the gamut's corners lie outside every entry's reach); 2 colors must
  // still beat a single mid grey, whose mean error would be 64 a channel, 48
  // over RGBA.
  const struct {
    unsigned colors;
    double mean_bound, block_bound;
  } cases[] = {{256, 4, 4}, {16, 16, 32}, {2, 48, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colors);
    const std::string n = std::to_string(c.colors);
    ASSERT_EQ(daxo("convert '" + in + "' -f RGB_PAL --quantize=" + n + " -o '" + path(n + ".daxo") + "'"), 0)
        << errors();
    ASSERT_EQ(daxo("convert '" + in + "' -f RGB_PAL --raw --quantize=" + n + " -o '" + path(n + ".raw") + "'"), 0)
        << errors();
    const Raw raw = take_apart(read(n + ".raw"));
    const Bytes pal = read(n + ".raw.pal");
    ASSERT_EQ(raw.pixels.size(), 64u * 64);
    ASSERT_EQ(pal.size() % 4, 0u);
    EXPECT_LE(pal.size() / 4, c.colors);
    const Bytes shown = shown_palette_image(raw, pal);
    ASSERT_EQ(shown.size(), original.rgba.size()) << "every index has a palette entry";

    double total = 0, worst_block = 0;
    for (size_t i = 0; i < shown.size(); ++i) total += std::abs(int(shown[i]) - int(original.rgba[i]));
    for (unsigned by = 0; by < 64; by += 4)
      for (unsigned bx = 0; bx < 64; bx += 4)
        for (int ch = 0; ch < 3; ++ch) {
          int diff = 0;
          for (unsigned y = by; y < by + 4; ++y)
            for (unsigned x = bx; x < bx + 4; ++x) {
              const size_t at = 4 * (size_t(y) * 64 + x) + size_t(ch);
              diff += int(shown[at]) - int(original.rgba[at]);
            }
          worst_block = std::max(worst_block, std::abs(diff) / 16.0);
        }
    EXPECT_LT(total / double(shown.size()), c.mean_bound);
    EXPECT_LT(worst_block, c.block_bound);
  }
}

TEST_F(PixelOptions, QuantizeKeepsFewColorsAndTransparencyExact) {
  // Three colors, one of them transparent, fewer than asked: kept exactly.
  png_builder::Image icon;
  icon.width = 5;
  icon.height = 4;
  icon.color_type = 6;
  for (unsigned i = 0; i < 20; ++i) {
    if (i % 3 == 0)
      icon.samples.insert(icon.samples.end(), {i, 2 * i, 3 * i, 0});  // any RGB under alpha 0
    else if (i % 3 == 1)
      icon.samples.insert(icon.samples.end(), {250, 20, 20, 255});
    else
      icon.samples.insert(icon.samples.end(), {20, 20, 250, 128});
  }
  const std::string in = write("icon.png", png_builder::encode(icon));
  ASSERT_EQ(daxo("convert '" + in + "' -f RGB_PAL --raw --quantize=4 -o '" + path("icon.raw") + "'"), 0)
      << errors();
  const Bytes pal = read("icon.raw.pal");
  EXPECT_EQ(pal.size(), 3u * 4);
  const Bytes shown = shown_palette_image(take_apart(read("icon.raw")), pal);
  ASSERT_EQ(shown.size(), 20u * 4);
  for (unsigned i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shown[4 * i + 3], icon.samples[4 * i + 3]);
    if (icon.samples[4 * i + 3] == 0) continue;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(shown[4 * i + c], icon.samples[4 * i + c]);
  }
}

TEST_F(PixelOptions, RawPaletteOfAPalettePngIsItsPaletteInDisplayOrder) {
  png_builder::Image image = png_builder::pattern(6, 5, 8, 3);
  const std::string in = write("pal.png", png_builder::encode(image));
  ASSERT_EQ(daxo("convert '" + in + "' -f RGB_PAL --raw -o '" + path("pal.raw") + "'"), 0) << errors();
  const Bytes pal = read("pal.raw.pal");
  ASSERT_EQ(pal.size(), 4 * image.palette.size());
  for (size_t i = 0; i < image.palette.size(); ++i) {
    const auto& e = image.palette[i];
    EXPECT_EQ((Bytes{pal[4 * i], pal[4 * i + 1], pal[4 * i + 2], pal[4 * i + 3]}), (Bytes{e[2], e[1], e[0], e[3]}));
  }
  // A container carries its palette itself; no file beside it.
  ASSERT_EQ(daxo("convert '" + in + "' -f RGB_PAL -o '" + path("pal.daxo") + "'"), 0) << errors();
  EXPECT_FALSE(exists("pal.daxo.pal"));
}

TEST_F(PixelOptions, BatchTakesTheOptionsAndRefusesBadOnesFirst) {
  ASSERT_EQ(std::system(("mkdir -p '" + path("in/sub") + "'").c_str()), 0);
  write("in/sub/g.png", png_builder::encode(gradient(20, 12)));
  ASSERT_EQ(daxo("batch '" + path("in") + "' '" + path("out") + "' -f RGB_PAL --raw --quantize=32"), 0) << errors();
  const Raw raw = take_apart(read("out/sub/g.raw"));
  EXPECT_EQ(raw.pixels.size(), 20u * 12);
  const Bytes pal = read("out/sub/g.raw.pal");
  EXPECT_GT(pal.size(), 0u);
  EXPECT_LE(pal.size(), 32u * 4);
  EXPECT_EQ(shown_palette_image(raw, pal).size(), 20u * 12 * 4);

  // Usage errors before any file is looked at, the input does not exist.
  EXPECT_EQ(daxo("batch '" + path("none") + "' '" + path("out2") + "' -f RGB888 --dither none"), 2);
  EXPECT_EQ(daxo("convert '" + path("none.png") + "' -f RGB565 --quantize=1 -o '" + path("x") + "'"), 2);
  EXPECT_EQ(daxo("convert '" + path("none.png") + "' -f RGB565 --dither sometimes -o '" + path("x") + "'"), 2);
}


}  // namespace

namespace {

// Every pixel a color the display shows exactly under either expansion
// family's replicate rule: 8-bit values v5 << 3 | v5 >> 2 and v6 << 2 | v6 >> 4.
png_builder::Image on_the_grid(unsigned w, unsigned h, bool alpha) {
  png_builder::Image image;
  image.width = w;
  image.height = h;
  image.color_type = alpha ? 6 : 2;
  for (unsigned i = 0; i < w * h; ++i) {
    const unsigned r5 = (7 * i) % 32, g6 = (13 * i + 5) % 64, b5 = (3 * i + 11) % 32;
    image.samples.insert(image.samples.end(), {r5 << 3 | r5 >> 2, g6 << 2 | g6 >> 4, b5 << 3 | b5 >> 2});
    if (alpha) image.samples.push_back((40 * i) % 256);
  }
  return image;
}

// One row of RGBA pixels.
png_builder::Image rgba_row(std::vector<unsigned> samples) {
  png_builder::Image image;
  image.width = unsigned(samples.size() / 4);
  image.height = 1;
  image.color_type = 6;
  image.samples = std::move(samples);
  return image;
}

Bytes samples_as_rgba(const png_builder::Image& image) {
  Bytes rgba;
  const unsigned channels = image.color_type == 6 ? 4 : 3;
  for (size_t i = 0; i < image.samples.size(); i += channels) {
    for (unsigned c = 0; c < 3; ++c) rgba.push_back(static_cast<unsigned char>(image.samples[i + c]));
    rgba.push_back(static_cast<unsigned char>(channels == 4 ? image.samples[i + 3] : 255));
  }
  return rgba;
}

}  // namespace

// preview shows swapped, row-aligned and raw palette output as the panel
// does when given the options it was made with: the pixels on the RGB565
// grid come back exactly.
TEST_F(PixelOptions, PreviewOfLaidOutRawOutputShowsTheImage) {
  const png_builder::Image image = on_the_grid(5, 3, true);
  const std::string in = write("grid.png", png_builder::encode(image));
  const Bytes expected = samples_as_rgba(image);
  const struct {
    const char* label;
    std::string convert, preview;
  } cases[] = {
      {"swapped", "-f RGB565A --raw --swap", "--swap"},
      {"row-aligned", "-f RGB565A --raw --row-align 8", "--row-align 8 -f RGB565A"},
      {"swapped and row-aligned", "-f RGB565A --raw --swap --row-align 4", "--swap --row-align 4"},
      {"container", "-f RGB565A", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Nearest shown values: pixels on the grid stay as they are.
    ASSERT_EQ(daxo("convert '" + in + "' --dither none " + c.convert + " -o '" + path("out.raw") + "'"), 0)
        << errors();
    ASSERT_EQ(daxo("preview '" + path("out.raw") + "' " + c.preview + " -o '" + path("shown.png") + "'"), 0)
        << errors();
    const png_oracle::Pixels shown = png_oracle::decode_rgba8(read("shown.png"));
    ASSERT_TRUE(shown.ok) << shown.error;
    EXPECT_EQ(shown.width, 5u);
    EXPECT_EQ(shown.height, 3u);
    EXPECT_EQ(shown.rgba, expected);
  }
  // Row alignment pads each 15-byte row of 5 RGB565A pixels to 16 with zeros.
  ASSERT_EQ(daxo("convert '" + in + "' -f RGB565A --raw --row-align 8 -o '" + path("padded.raw") + "'"), 0);
  const Raw padded = take_apart(read("padded.raw"));
  ASSERT_EQ(padded.pixels.size(), 3u * 16);
  for (unsigned y = 0; y < 3; ++y) EXPECT_EQ(padded.pixels[16 * y + 15], 0) << "row " << y;

  // Raw RGB_PAL of a palette image: the palette written beside it is found.
  const png_builder::Image pal = png_builder::pattern(6, 5, 8, 3);
  const std::string pal_in = write("pal.png", png_builder::encode(pal));
  ASSERT_EQ(daxo("convert '" + pal_in + "' -f RGB_PAL --raw -o '" + path("pal.raw") + "'"), 0) << errors();
  ASSERT_EQ(daxo("preview '" + path("pal.raw") + "' -o '" + path("pal-shown.png") + "'"), 0) << errors();
  const png_oracle::Pixels original = png_oracle::decode_rgba8(read("pal.png"));
  const png_oracle::Pixels shown = png_oracle::decode_rgba8(read("pal-shown.png"));
  ASSERT_TRUE(original.ok && shown.ok);
  EXPECT_EQ(shown.rgba, original.rgba);
}

// An opaque RGBA image keeps RGB565 (alpha by content, the tool's default)
// and says why; --alpha type takes the service's switch by color type.
TEST_F(PixelOptions, AlphaByContentKeepsAnOpaqueImageWithoutAlpha) {
  png_builder::Image opaque = on_the_grid(4, 4, true);
  for (size_t i = 3; i < opaque.samples.size(); i += 4) opaque.samples[i] = 255;
  const std::string in = write("opaque.png", png_builder::encode(opaque));
  ASSERT_EQ(daxo("convert '" + in + "' -f RGB565 --raw -o '" + path("content.raw") + "'"), 0) << errors();
  EXPECT_EQ(take_apart(read("content.raw")).code, 4u);
  const Bytes said = read("out.txt");
  EXPECT_NE(std::string(said.begin(), said.end()).find("no pixel is transparent"), std::string::npos);
  ASSERT_EQ(daxo("convert '" + in + "' -f RGB565 --raw --alpha type -o '" + path("type.raw") + "'"), 0) << errors();
  EXPECT_EQ(take_apart(read("type.raw")).code, 5u);
  EXPECT_EQ(daxo("convert '" + in + "' -f RGB565 --alpha sometimes -o '" + path("x.daxo") + "'"), 2);
}

// Grey of pure blue: the average (the tool's default) in both grey formats,
// red under --grey service for RGB_GREY_A, 0.114 x 255 under luma.
TEST_F(PixelOptions, GreyOfBlueFollowsTheGreyOption) {
  const std::string in = write("blue.png", png_builder::encode(rgba_row({0, 0, 255, 128, 0, 0, 255, 255})));
  const struct {
    const char* options;
    unsigned grey;
  } cases[] = {{"-f RGB_GREY_A", 85}, {"-f RGB_GREY", 85}, {"-f RGB_GREY_A --grey service", 0},
               {"-f RGB_GREY_A --grey luma", 29}, {"-f RGB_GREY --grey luma", 29}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_EQ(daxo("convert '" + in + "' " + c.options + " --raw -o '" + path("g.raw") + "'"), 0) << errors();
    const Raw r = take_apart(read("g.raw"));
    const unsigned bpp = r.code == 5 ? 2 : 1;
    ASSERT_EQ(r.pixels.size(), 2u * bpp);
    EXPECT_EQ(r.pixels[0], c.grey);
    EXPECT_EQ(r.pixels[bpp], c.grey);
    if (bpp == 2) {
      EXPECT_EQ(r.pixels[1], 128);
    }
  }
}

// Premultiplied: each color channel times alpha / 255, rounded; alpha stays.
TEST_F(PixelOptions, PremultiplyScalesColorByAlpha) {
  const std::string in = write("pm.png", png_builder::encode(rgba_row({200, 100, 50, 128, 10, 20, 30, 255})));
  ASSERT_EQ(daxo("convert '" + in + "' -f RGB888A --raw --premultiply -o '" + path("pm.raw") + "'"), 0) << errors();
  // 200 x 128 / 255 = 100.4, 100 x 128 / 255 = 50.2, 50 x 128 / 255 = 25.1;
  // the display's order: blue, green, red, alpha.
  EXPECT_EQ(take_apart(read("pm.raw")).pixels, (Bytes{25, 50, 100, 128, 30, 20, 10, 255}));
  EXPECT_EQ(daxo("convert '" + in + "' -f RGB_GREY --premultiply -o '" + path("x.daxo") + "'"), 2);
}
