// inital_parameter() writes every setting back to its default and leaves the
// working and published values, and g_palette, as they were.
#include <gtest/gtest.h>

#include <cstring>

#include "base/settings.h"
#include "base/settings_list.h"
#include "support/settings_defaults.h"
#include "support/settings_guard.h"

namespace {

constexpr unsigned char kJunk = 0xA5;

bool all_junk(const void* p, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != kJunk) return false;
  return true;
}

TEST(Settings, ResetWritesEverySettingAndKeepsEveryValue) {
  SettingsGuard guard;
#define DAXO_JUNK_SETTING(type, name, initial) std::memset(&name, kJunk, sizeof name);
#define DAXO_JUNK_VALUE(type, name) std::memset(&name, kJunk, sizeof name);
  DAXO_PROCESS_WIDE(DAXO_JUNK_SETTING, DAXO_JUNK_VALUE)
#undef DAXO_JUNK_SETTING
#undef DAXO_JUNK_VALUE
  inital_parameter();

  expect_settings_at_defaults();

  // Working and published values, and the palette, untouched.
  const void* kept[] = {&self_png_dcH, &self_png_dcW, &self_png_dcBpp, &self_png_dcWinSize, &g_chunkLength,
                        &self_png_dcBlockSize, &self_png_dcBlockNum, &self_png_ecW, &self_png_ecH,
                        &self_png_ecBpp, &self_png_ecBlockNum, &self_png_ecUsedBlockSize};
  for (const void* p : kept) EXPECT_TRUE(all_junk(p, sizeof(uint32_t)));
  EXPECT_TRUE(all_junk(g_palette, sizeof g_palette));
}

}  // namespace
