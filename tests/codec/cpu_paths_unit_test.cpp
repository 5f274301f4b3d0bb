// Which run-time path each checksum, the RGB to RGBA conversion and the
// unfiltering take,
// against what this processor offers, read here with cpuid apart from the
// library's own detection: the fastest path the processor runs, never one it
// lacks. Run under emulated processors without SSSE3, AVX2 or PCLMULQDQ
// (tests/cross/run_cross.sh), so the portable and middle paths are proven on
// every change. DAXO_EXPECT_PATHS, when set (adler32=NAME,crc32=NAME,
// rgb_to_rgba=NAME,unfilter=NAME), names the paths the emulated processor
// must give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "codec/crc32_paths.h"
#include "codec/unfilter.h"
#include "color/rgba8_rows.h"
#include "stream/adler32_paths.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define DAXO_TEST_X86 1
#endif

namespace {

// The last available entry is the one in use.
template <class Path>
std::string path_in_use(const Path* paths, size_t count) {
  std::string name;
  for (size_t i = 0; i < count; ++i)
    if (paths[i].available) name = paths[i].name;
  return name;
}

std::map<std::string, std::string> paths_in_use() {
  size_t count = 0;
  std::map<std::string, std::string> in_use;
  const daxo::Adler32Path* adler = daxo::adler32_paths(&count);
  in_use["adler32"] = path_in_use(adler, count);
  const daxo::Crc32Path* crc = daxo::crc32_paths(&count);
  in_use["crc32"] = path_in_use(crc, count);
  in_use["rgb_to_rgba"] = daxo::rgba8_rows_rgb_path();
  in_use["unfilter"] = daxo::unfilter_vector_kernels_run() ? "vector" : "portable";
  return in_use;
}

#ifdef DAXO_TEST_X86
struct X86 {
  bool sse2 = false, ssse3 = false, pclmul = false, avx2 = false;
};

X86 this_processor() {
  X86 cpu;
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return cpu;
  cpu.sse2 = (d & bit_SSE2) != 0;
  cpu.ssse3 = (c & bit_SSSE3) != 0;
  cpu.pclmul = (c & bit_PCLMUL) != 0 && (d & bit_SSE2) != 0;
  // AVX2 also needs the operating system to save the YMM registers.
  const bool avx_os = (c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0;
  if (avx_os && __get_cpuid_max(0, nullptr) >= 7) {
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    __cpuid_count(7, 0, a, b, c, d);
    cpu.avx2 = (lo & 6) == 6 && (b & bit_AVX2) != 0;
  }
  return cpu;
}
#endif

TEST(CpuPaths, EachChecksumAndConversionTakesTheFastestPathThisProcessorRuns) {
  const std::map<std::string, std::string> in_use = paths_in_use();
  std::string taken;
  for (const auto& p : in_use) taken += p.first + "=" + p.second + " ";
  RecordProperty("paths", taken);
  std::printf("paths in use: %s\n", taken.c_str());

  if (const char* expect = std::getenv("DAXO_EXPECT_PATHS")) {
    std::stringstream list(expect);
    std::string item;
    while (std::getline(list, item, ',')) {
      const size_t eq = item.find('=');
      ASSERT_NE(eq, std::string::npos) << item;
      ASSERT_TRUE(in_use.count(item.substr(0, eq))) << item;
      EXPECT_EQ(in_use.at(item.substr(0, eq)), item.substr(eq + 1)) << "DAXO_EXPECT_PATHS " << expect;
    }
  }
#ifdef DAXO_TEST_X86
  const X86 cpu = this_processor();
  EXPECT_EQ(in_use.at("adler32"), cpu.avx2 ? "avx2" : cpu.ssse3 ? "ssse3" : "portable");
  EXPECT_EQ(in_use.at("crc32"), cpu.pclmul ? "pclmul" : "table");
  EXPECT_EQ(in_use.at("rgb_to_rgba"), cpu.ssse3 ? "ssse3" : "portable");
  EXPECT_EQ(in_use.at("unfilter"), cpu.sse2 ? "vector" : "portable");
#else
  EXPECT_EQ(in_use.at("rgb_to_rgba"), "portable");
#endif
}

}  // namespace
