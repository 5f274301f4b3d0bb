// The option calls leave the process-wide settings, working values and
// published values as they found them, and do not depend on them: with every
// variable at an odd value the bytes are those of the defaults, and a plain
// codec call afterwards works as on a fresh process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/decoder.h"
#include "convert/daxo_options.h"
#include "convert/settings.h"
#include "options_support.h"
#include "support/png_builder.h"
#include "support/settings_guard.h"

namespace {

using options_test::Bytes;

// Every exported variable set to a value no conversion would leave.
void set_odd_values() {
  self_png_dc = 7, self_png_dcMultiBlock = 3, self_png_dcOneHuffcode = 5, self_png_dcRowSize = 3;
  self_png_dcIndicatedLineBlock = 1, self_png_dcLimitW = 2, self_png_dcLimitH = 2, self_png_dcUpLimitW = 1000;
  self_png_dcUpLimitH = 1000, self_png_dcFilterless = 1, self_png_dcH = 77, self_png_dcW = 78, self_png_dcBpp = 79;
  self_png_dcWinSize = 80, g_chunkLength = 81, self_png_dcBlockSize = 82, self_png_dcBlockNum = 83;
  self_png_ec = 0, self_png_ecMultiBlock = 0, self_png_ecOneHuffcode = 0, self_png_ecRowSize = 1;
  self_png_ecWinSize = 256, self_png_ecBlockSize = 5, self_png_ecFilterless = 1, self_png_ecW = 84;
  self_png_ecH = 85, self_png_ecBpp = 86, self_png_ecBlockNum = 87, self_png_ecUsedBlockSize = 88;
  self_png_asicOrder = 0, g_mandatoryColorType = 1, g_autoConvert = 0;
  // The cast keeps the low byte, so the pattern wraps: index 36 gives 255 and index 37 gives 262 -
  // 256 = 6. Neighbouring bytes differ, so a palette that was cleared or partly rewritten shows in
  // the comparison.
  for (size_t i = 0; i < sizeof g_palette; ++i) g_palette[i] = static_cast<unsigned char>(i * 7 + 3);
  g_palettesize = 300, OPTIONAL_PALETTE_SIZE = 12;
}

// The variables' bytes, in one vector.
Bytes all_values() {
  Bytes v;
  // Appends the raw bytes of one object, so scalars and the whole g_palette array go through the
  // same path and a single vector comparison covers them all.
  auto add = [&](const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    v.insert(v.end(), b, b + n);
  };
// Takes the variable itself, not a pointer to it: sizeof then gives the full size of g_palette,
// where a decayed array would give only the size of a pointer.
#define DAXO_ADD(x) add(&x, sizeof x)
  DAXO_ADD(self_png_dc), DAXO_ADD(self_png_dcMultiBlock), DAXO_ADD(self_png_dcOneHuffcode);
  DAXO_ADD(self_png_dcRowSize), DAXO_ADD(self_png_dcIndicatedLineBlock), DAXO_ADD(self_png_dcLimitW);
  DAXO_ADD(self_png_dcLimitH), DAXO_ADD(self_png_dcUpLimitW), DAXO_ADD(self_png_dcUpLimitH);
  DAXO_ADD(self_png_dcFilterless), DAXO_ADD(self_png_dcH), DAXO_ADD(self_png_dcW), DAXO_ADD(self_png_dcBpp);
  // self_png_dcLodeInfo gets no value in set_odd_values, so it is compared with whatever it held
  // when the snapshot was taken.
  DAXO_ADD(self_png_dcWinSize), DAXO_ADD(self_png_dcLodeInfo), DAXO_ADD(g_chunkLength);
  DAXO_ADD(self_png_dcBlockSize), DAXO_ADD(self_png_dcBlockNum), DAXO_ADD(self_png_ec);
  DAXO_ADD(self_png_ecMultiBlock), DAXO_ADD(self_png_ecOneHuffcode), DAXO_ADD(self_png_ecRowSize);
  DAXO_ADD(self_png_ecWinSize), DAXO_ADD(self_png_ecBlockSize), DAXO_ADD(self_png_ecFilterless);
  DAXO_ADD(self_png_ecW), DAXO_ADD(self_png_ecH), DAXO_ADD(self_png_ecBpp), DAXO_ADD(self_png_ecBlockNum);
  DAXO_ADD(self_png_ecUsedBlockSize), DAXO_ADD(self_png_asicOrder), DAXO_ADD(g_mandatoryColorType);
  DAXO_ADD(g_autoConvert), DAXO_ADD(g_palette), DAXO_ADD(g_palettesize), DAXO_ADD(OPTIONAL_PALETTE_SIZE);
#undef DAXO_ADD
  return v;
}

// Three parallel lists: the same index in each belongs to the same image, format and output kind.
// Every combination pushes one entry to each list, an empty one on failure, so the indices stay
// aligned: 3 images x 7 formats x 2 outputs = 42 entries.
struct Outputs {
  std::vector<Bytes> converted, palettes, rendered;
};

// The three calls over images of several kinds, formats and outputs.
Outputs run_all() {
  Outputs o;
  // The arguments are width, height, bit depth and color type: 8-bit RGBA, a 4-bit palette image
  // and 16-bit grey.
  const Bytes inputs[] = {png_builder::encode(png_builder::pattern(9, 7, 8, 6)),
                          png_builder::encode(png_builder::pattern(9, 7, 4, 3)),
                          png_builder::encode(png_builder::pattern(9, 7, 16, 0))};
  for (const Bytes& in : inputs) {
    for (const char* name : options_test::kFormats) {
      for (int32_t compressed : {0, 1}) {
        daxo_options opts = options_test::defaults(name, 0, compressed);
        const options_test::Converted c = options_test::convert(in, opts);
        o.converted.push_back(c.bytes);
        const options_test::Palette p = options_test::palette(in, opts);
        o.palettes.push_back(p.rgba);
        // Rendering gets the palette made from the same input and options. After a failed
        // conversion it runs on empty bytes, which puts the failure paths under the same check.
        o.rendered.push_back(options_test::render(c.bytes, &opts, p.rgba).rgba);
      }
    }
  }
  return o;
}

TEST(OptionCallsGlobals, NeitherReadNorWrittenByTheThreeCalls) {
  SettingsGuard guard;
  inital_parameter();
  const Outputs expected = run_all();
  // The first entry is the RGBA image as raw RGB565, which must succeed. Without this check, two
  // runs that failed throughout would compare equal.
  ASSERT_FALSE(expected.converted.front().empty());

  set_odd_values();
  // Taken after the odd values are set and right before the second run, so the comparison sees
  // only what the three calls change.
  const Bytes before = all_values();
  const Outputs got = run_all();
  EXPECT_EQ(all_values(), before) << "a call changed a process-wide variable";
  EXPECT_EQ(got.converted, expected.converted);
  EXPECT_EQ(got.palettes, expected.palettes);
  EXPECT_EQ(got.rendered, expected.rendered);
}

TEST(OptionCallsGlobals, APlainDecodeWorksAfterThem) {
  SettingsGuard guard;
  inital_parameter();
  const Bytes png = png_builder::encode(png_builder::pattern(5, 4, 8, 2));
  // The results are dropped on purpose: only what the calls leave behind in the process matters to
  // the decode that follows.
  run_all();
  unsigned char* rgba = nullptr;
  unsigned w = 0, h = 0;
  EXPECT_EQ(lodepng_decode32(&rgba, &w, &h, png.data(), png.size()), 0u);
  EXPECT_EQ(w, 5u);
  EXPECT_EQ(h, 4u);
  // The decoder hands over a buffer that the caller must release.
  std::free(rgba);
}

}  // namespace
