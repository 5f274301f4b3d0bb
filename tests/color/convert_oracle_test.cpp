// Pixel conversion against libpng over the PNG conformance suite: libpng's
// stored samples, converted by lodepng_convert, must equal libpng's own
// expansion of the same file, into RGBA 8 (the whole-image reader) and RGBA 16
// (the one-pixel and 16-bit paths). Then the automatic color choice must be
// exact: every image, stored in the chosen mode and read back, is unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "color/color_profile.h"
#include "color/mode_builder.h"
#include "support/png_oracle.h"
#include "support/png_stored.h"
#include "support/pngsuite_dir.h"

namespace {

namespace fs = std::filesystem;

struct SuiteFile {
  std::string name;
  Bytes png;
};

// Every file libpng itself accepts; the deliberately broken ones are skipped.
std::vector<SuiteFile> suite_files() {
  std::vector<SuiteFile> files;
  const fs::path dir = test_support::pngsuite_dir();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() != ".png") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.push_back({entry.path().filename().string(),
                     Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
  }
  return files;
}

class SuiteConversion : public ColorTest {
 protected:
  void SetUp() override {
    ColorTest::SetUp();
    files_ = suite_files();
    if (files_.empty()) GTEST_SKIP() << "PNG conformance suite not found at " << test_support::pngsuite_dir();
  }
  std::vector<SuiteFile> files_;
};

TEST_F(SuiteConversion, StoredSamplesConvertAsLibpngExpandsThem) {
  unsigned compared = 0;
  for (const SuiteFile& f : files_) {
    png_stored::Image raw = png_stored::decode(f.png);
    if (!raw.ok) continue;
    png_oracle::Pixels want8 = png_oracle::decode_rgba8(f.png);
    png_oracle::Pixels want16 = png_oracle::decode_rgba16(f.png);
    ASSERT_TRUE(want8.ok && want16.ok) << f.name;
    SCOPED_TRACE(f.name);

    Mode in(static_cast<LodePNGColorType>(raw.color_type), raw.bit_depth);
    if (raw.key) in.key(raw.key_red, raw.key_green, raw.key_blue);
    for (const auto& e : raw.palette) in.entry(e[0], e[1], e[2], e[3]);
    Mode rgba8(LCT_RGBA, 8), rgba16(LCT_RGBA, 16);
    Converted got8 = convert(rgba8, in, raw.samples, raw.width, raw.height);
    Converted got16 = convert(rgba16, in, raw.samples, raw.width, raw.height);
    EXPECT_EQ(got8.error, 0u);
    EXPECT_EQ(got16.error, 0u);
    EXPECT_TRUE(got8.bytes == want8.rgba);
    EXPECT_TRUE(got16.bytes == want16.rgba);
    ++compared;
  }
  EXPECT_GT(compared, 0u);
}

// Stores `pixels` (in `mode`) in the mode the automatic choice picks, then
// converts back; the choice is exact when nothing changed.
void expect_exact_choice(const Bytes& pixels, unsigned w, unsigned h, const Mode& mode) {
  Mode chosen(LCT_RGBA, 8);
  ASSERT_EQ(lodepng_auto_choose_color(chosen.get(), pixels.data(), w, h, mode.get()), 0u);
  Converted stored = convert(chosen, mode, pixels, w, h);
  ASSERT_EQ(stored.error, 0u) << "into type " << chosen.get()->color_type << " depth "
                              << chosen.get()->bit_depth;
  Converted back = convert(mode, chosen, stored.bytes, w, h);
  ASSERT_EQ(back.error, 0u);
  EXPECT_TRUE(back.bytes == pixels)
      << "through type " << chosen.get()->color_type << " depth " << chosen.get()->bit_depth
      << " key " << chosen.get()->key_present;
  // Never larger than what it was given.
  EXPECT_LE(lodepng_get_bpp(chosen.get()), lodepng_get_bpp(mode.get()));
}

TEST_F(SuiteConversion, AutomaticChoiceHoldsEveryImageExactly) {
  Mode rgba8(LCT_RGBA, 8), rgba16(LCT_RGBA, 16);
  for (const SuiteFile& f : files_) {
    png_oracle::Pixels p8 = png_oracle::decode_rgba8(f.png);
    if (!p8.ok) continue;
    png_oracle::Pixels p16 = png_oracle::decode_rgba16(f.png);
    ASSERT_TRUE(p16.ok) << f.name;
    SCOPED_TRACE(f.name);
    expect_exact_choice(p8.rgba, p8.width, p8.height, rgba8);
    expect_exact_choice(p16.rgba, p16.width, p16.height, rgba16);
  }
}

}  // namespace
