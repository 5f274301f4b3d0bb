// The tool's readers (info, verify, preview) on converted outputs whose
// row-group table disagrees with the height: every such file is refused as a
// header problem before any group is decoded, and a sound one still verifies.
// The fixtures are the service's output for a PNG that libpng reads back
// (tests/support), with single fields rewritten.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "convert/png2daxo.h"
#include "support/png_builder.h"
#include "tools/readers.h"

namespace {

using Bytes = std::vector<unsigned char>;

// 3 x 10 RGB as RGB565: the service writes 4 rows per group, so the table
// lists 3 groups (rows 0-3, 4-7, 8-9). Type word, then the container: height
// at bytes 14-15, the row-group word at 20-23 (no palette).
Bytes converted_fixture() {
  Bytes png = png_builder::encode(png_builder::pattern(3, 10, 8, 2));
  unsigned char* out = nullptr;
  uint32_t n = png2daxo_middle(png.data(), uint32_t(png.size()), "RGB565", 1, 1, &out);
  Bytes result(out, out + n);
  free_daxo(&out);
  return result;
}

void put_be16(Bytes* b, size_t at, unsigned v) {
  (*b)[at] = static_cast<unsigned char>(v >> 8);
  (*b)[at + 1] = static_cast<unsigned char>(v);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ToolReaders, SoundConvertedOutputVerifiesEveryGroup) {
  Bytes file = converted_fixture();
  ASSERT_GT(file.size(), 24u);
  ASSERT_EQ(file[20], 0);
  ASSERT_EQ(file[21], 4);  // rows per group
  ASSERT_EQ(file[23], 3);  // groups
  std::string report, error;
  EXPECT_EQ(daxo_tool::verify_report("f", file, &report, &error), 0) << report;
  EXPECT_TRUE(contains(report, "ok   group 2: rows 8-9")) << report;
  EXPECT_TRUE(contains(report, "f: verified")) << report;
  std::string json;
  EXPECT_TRUE(daxo_tool::info_report("f", file, true, &json));
  EXPECT_FALSE(contains(json, "\"problem\"")) << json;
}

TEST(ToolReaders, GroupTableThatDisagreesWithTheHeightIsAHeaderProblem) {
  struct Case {
    const char* name;
    size_t at;       // field rewritten: 14 height, 20 rows per group
    unsigned value;
    const char* problem;
  };
  const Case kCases[] = {
      {"height of one group", 14, 4, "the group table lists 3 groups where 4 rows need 1"},
      {"height of two groups", 14, 7, "the group table lists 3 groups where 7 rows need 2"},
      {"more rows per group", 20, 5, "the group table lists 3 groups where 10 rows need 2"},
      {"fewer rows per group", 20, 3, "the group table lists 3 groups where 10 rows need 4"},
      {"no rows per group", 20, 0, "0 rows per group for a height of 10"},
      {"more rows per group than rows", 20, 11, "11 rows per group for a height of 10"},
  };
  const Bytes sound = converted_fixture();
  ASSERT_GT(sound.size(), 24u);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes file = sound;
    put_be16(&file, c.at, c.value);
    std::string report, error;
    EXPECT_EQ(daxo_tool::verify_report("f", file, &report, &error), 1);
    EXPECT_EQ(report, std::string("FAIL header: ") + c.problem + "\n");
    std::string json;
    EXPECT_TRUE(daxo_tool::info_report("f", file, true, &json));
    EXPECT_TRUE(contains(json, c.problem)) << json;
    Bytes png;
    unsigned w = 0, h = 0;
    EXPECT_FALSE(daxo_tool::preview_png("f", file, &png, &w, &h, &error));
    EXPECT_EQ(error, std::string("f: ") + c.problem);
  }
}

// The bare container that once made verify compare rows past the decoded
// image: 1 x 2 grey, 1 row per group, 4 groups listed.
TEST(ToolReaders, ExtraGroupsOfTheStoredFindingAreRefused) {
  FILE* f = std::fopen(DAXO_SOURCE_DIR "/tests/fuzz/regressions/tool_readers-verify-extra-groups", "rb");
  ASSERT_NE(f, nullptr);
  Bytes file(64);
  file.resize(std::fread(file.data(), 1, file.size(), f));
  std::fclose(f);
  ASSERT_EQ(file.size(), 56u);
  std::string report, error;
  EXPECT_EQ(daxo_tool::verify_report("f", file, &report, &error), 1);
  EXPECT_EQ(report, "FAIL header: the group table lists 4 groups where 2 rows need 2\n");
}

}  // namespace
