// Replays every stored fuzz finding through the entry it was found with, so a
// fault that once crashed, leaked, hung or broke a round trip stays fixed.
// A fixture's name starts with its target ("png_decode-", "container_decode-",
// "zlib_decompress-", "png2daxo-", "option_calls-", "roundtrip-", and "tool_readers-" for the
// command-line tool's readers, replayed where the tool's code is linked in;
// the differential targets' findings are left to the fuzz stage);
// the sanitizer build of this suite is what turns a returning out-of-bounds
// access into a failure.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_entries.h"
#if DAXO_HAVE_TOOL_READERS
#include "tests/fuzz/fuzz_tool_entry.h"
#endif

namespace {

const char kDir[] = DAXO_SOURCE_DIR "/tests/fuzz/regressions";

std::vector<std::string> fixture_names() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(kDir)) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool read_file(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + got);
  std::fclose(f);
  return true;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

TEST(FuzzRegressions, EveryFixtureReplaysCleanly) {
  std::vector<std::string> names = fixture_names();
  ASSERT_FALSE(names.empty()) << "no fixtures found in " << kDir;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_file(std::string(kDir) + "/" + name, &bytes));
    // An empty vector has no guaranteed data pointer; the targets never see null.
    const uint8_t dummy = 0;
    const uint8_t* data = bytes.empty() ? &dummy : bytes.data();
    if (starts_with(name, "png_decode-")) {
      fuzz_entry::png_decode(data, bytes.size());
    } else if (starts_with(name, "container_decode-")) {
      fuzz_entry::container_decode(data, bytes.size());
    } else if (starts_with(name, "zlib_decompress-")) {
      fuzz_entry::zlib_decompress(data, bytes.size());
    } else if (starts_with(name, "png2daxo-")) {
      fuzz_entry::png2daxo(data, bytes.size());
    } else if (starts_with(name, "option_calls-")) {
      EXPECT_TRUE(fuzz_entry::option_calls(data, bytes.size())) << "a successful conversion did not render";
    } else if (starts_with(name, "roundtrip-")) {
      EXPECT_TRUE(fuzz_entry::roundtrip(data, bytes.size())) << "pixels changed on the way through";
    } else if (starts_with(name, "tool_readers-")) {
#if DAXO_HAVE_TOOL_READERS
      fuzz_entry::tool_readers(data, bytes.size());
#else
      std::printf("%s: skipped, the tool is not built\n", name.c_str());
#endif
    } else if (starts_with(name, "png_differential-") || starts_with(name, "inflate_differential-")) {
      // These judge the library against libpng or zlib, which this suite
      // must not load; the fuzz stage seeds its run with them instead.
      std::printf("%s: replayed by the fuzz stage, against its oracle\n", name.c_str());
    } else {
      ADD_FAILURE() << "fixture name names no fuzz target";
    }
  }
  inital_parameter();
}
