// Conversions one after another in one process never influence each other:
// each result equals the one computed from the library's load-time state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/state.h"
#include "convert/png2daxo.h"
#include "convert/settings.h"
#include "service_support.h"
#include "support/png_builder.h"

namespace {

using service_test::convert;
using service_test::Result;

// What a freshly loaded library holds: every process-wide value zero. (The
// driver's own state needs no reset: each conversion ends with no pixel
// buffer, and every decode rewrites the sizes before they are read.)
void reset_to_load_state() {
  // Every process-wide value the library gains has to be cleared here too, or the reference
  // results would themselves depend on what ran before them.
  self_png_dc = self_png_dcMultiBlock = self_png_dcOneHuffcode = self_png_dcFilterless = 0;
  self_png_dcRowSize = self_png_dcIndicatedLineBlock = self_png_dcLimitW = self_png_dcLimitH = 0;
  self_png_dcUpLimitW = self_png_dcUpLimitH = self_png_dcH = self_png_dcW = self_png_dcBpp = 0;
  self_png_dcWinSize = g_chunkLength = self_png_dcBlockSize = self_png_dcBlockNum = 0;
  std::memset(&self_png_dcLodeInfo, 0, sizeof self_png_dcLodeInfo);
  self_png_ec = self_png_ecMultiBlock = self_png_ecOneHuffcode = self_png_ecFilterless = 0;
  self_png_ecRowSize = self_png_ecWinSize = self_png_ecBlockSize = 0;
  self_png_ecW = self_png_ecH = self_png_ecBpp = self_png_ecBlockNum = 0;
  self_png_asicOrder = g_mandatoryColorType = g_autoConvert = 0;
  std::memset(g_palette, 0, sizeof g_palette);
  g_palettesize = OPTIONAL_PALETTE_SIZE = 0;
}

// Leftovers a previous conversion or another native caller might leave.
void scramble_state() {
  self_png_dc = 1;
  self_png_dcMultiBlock = self_png_dcOneHuffcode = 1;
  self_png_dcFilterless = 1;
  self_png_dcRowSize = 3;
  self_png_dcIndicatedLineBlock = 1;
  self_png_dcLimitW = self_png_dcLimitH = 2;
  self_png_dcUpLimitW = self_png_dcUpLimitH = 500;
  self_png_ec = 0;
  self_png_ecRowSize = 1;
  self_png_ecWinSize = 256;
  self_png_ecBlockSize = 3;
  self_png_ecFilterless = 1;
  self_png_asicOrder = 0;
  g_mandatoryColorType = 1;
  g_autoConvert = 0;
  // Nonzero filler makes any stale palette entry show up in the output, where zeros would match
  // the cleared table behind the references.
  std::memset(g_palette, 0xA5, sizeof g_palette);
  g_palettesize = 200;
  OPTIONAL_PALETTE_SIZE = 64;
}

struct Step {
  std::string label;
  // Borrowed: it points at a vector local to the test, which must outlive the steps.
  const std::vector<unsigned char>* input;
  const char* name;
  int32_t force;
  int32_t compressed;
  // Empty until the reference loop fills it; the later runs only compare against it.
  Result reference;
};

TEST(ConversionSequence, ResultsDoNotDependOnEarlierConversions) {
  const std::vector<unsigned char> rgba = png_builder::encode(png_builder::pattern(11, 9, 8, 6));
  const std::vector<unsigned char> palette8 = png_builder::encode(png_builder::pattern(7, 6, 8, 3));
  const std::vector<unsigned char> palette2 = png_builder::encode(png_builder::pattern(9, 3, 2, 3));
  const std::vector<unsigned char> grey16 = png_builder::encode(png_builder::pattern(5, 13, 16, 0));
  const std::vector<unsigned char> rgb = png_builder::encode(png_builder::pattern(17, 2, 8, 2));
  // The first three of the eight PNG signature bytes, so the input ends before any chunk.
  const std::vector<unsigned char> tiny = {137, 80, 78};
  // The type word holds the width in 11 bits, at most 2047, so 2048 is the first width that does
  // not fit.
  std::vector<unsigned char> wide = png_builder::encode(png_builder::pattern(2048, 1, 1, 0));

  reset_to_load_state();
  const Result packed = convert(rgba, "RGB565A", 1, 1);
  // The first 4 bytes are the type word; without more than that, payload() would leave no
  // container to feed back in as input.
  ASSERT_GT(packed.length, 4u);
  const std::vector<unsigned char> container = service_test::payload(packed.bytes);
  reset_to_load_state();
  const Result packed_pal = convert(palette8, "RGB_PAL", 0, 1);
  ASSERT_GT(packed_pal.length, 4u);
  const std::vector<unsigned char> container_pal = service_test::payload(packed_pal.bytes);

  std::vector<Step> steps = {
      {"rgba 565A packed", &rgba, "RGB565A", 1, 1, {}},   {"rgba 888 raw", &rgba, "RGB888", 0, 0, {}},
      {"pal8 PAL packed", &palette8, "RGB_PAL", 0, 1, {}}, {"pal2 PAL packed", &palette2, "RGB_PAL", 0, 1, {}},
      {"pal8 PAL raw", &palette8, "RGB_PAL", 0, 0, {}},    {"grey16 565 packed", &grey16, "rgb565", 0, 1, {}},
      {"container raw", &container, "RGB565", 0, 0, {}},   {"container packed", &container, "RGB565A", 0, 1, {}},
      {"pal container packed", &container_pal, "RGB_PAL", 0, 1, {}},
      {"pal container 888A", &container_pal, "RGB888A", 1, 0, {}},
      {"rgb grey_a packed", &rgb, "RGB_GREY_A", 0, 1, {}}, {"rgb 888A forced raw", &rgb, "RGB888A", 1, 0, {}},
      {"unknown name", &rgb, "RGB999", 0, 1, {}},          {"too short", &tiny, "RGB565", 0, 1, {}},
      {"too wide", &wide, "RGB_GREY", 0, 0, {}},           {"pal2 grey raw", &palette2, "RGB_GREY", 0, 0, {}},
  };
  // The reset belongs inside the loop: done once, it would let each reference inherit the state of
  // the step before. Whatever comes back is recorded, a zero length included, so refused inputs
  // are compared like the others.
  for (Step& s : steps) {
    reset_to_load_state();
    s.reference = convert(*s.input, s.name, s.force, s.compressed);
  }

  // Forward, backward and interleaved from both ends, twice over.
  std::vector<size_t> order;
  for (size_t i = 0; i < steps.size(); ++i) order.push_back(i);
  // The test precedes the decrement, so the unsigned index runs from 15 to 0 for the 16 steps
  // without wrapping. Step 15 thus directly follows itself.
  for (size_t i = steps.size(); i-- > 0;) order.push_back(i);
  // Even i counts up from the front and odd i down from the back: 0, 15, 1, 14, and so on to 7, 8,
  // each step once.
  for (size_t i = 0; i < steps.size(); ++i) order.push_back(i % 2 ? steps.size() - 1 - i / 2 : i / 2);
  // Scrambled once and never reset afterwards, so from the second conversion on each one starts
  // from what its predecessor left. The second round begins after step 8 instead of the scrambled
  // values.
  scramble_state();
  for (int round = 0; round < 2; ++round) {
    for (size_t i : order) {
      const Step& s = steps[i];
      const Result r = convert(*s.input, s.name, s.force, s.compressed);
      EXPECT_EQ(r.length, s.reference.length) << s.label;
      EXPECT_EQ(r.bytes, s.reference.bytes) << s.label;
    }
  }
}

}  // namespace
