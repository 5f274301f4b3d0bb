// The one CPU-feature home against the compiler's own detection (x86) and
// against what the architecture guarantees (SSE2 on x86-64, Advanced SIMD on
// aarch64), so that no path table is steered by a wrong bit.
#include <gtest/gtest.h>

#include "base/cpu_features.h"

namespace {

TEST(CpuFeatures, AgreeWithTheCompilersDetectionAndTheArchitecture) {
  const daxo::CpuFeatures& f = daxo::cpu_features();
  EXPECT_EQ(&f, &daxo::cpu_features()) << "detected once";
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  EXPECT_EQ(f.sse2, __builtin_cpu_supports("sse2") != 0);
  EXPECT_EQ(f.ssse3, __builtin_cpu_supports("ssse3") != 0);
  EXPECT_EQ(f.avx2, __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(f.pclmul, __builtin_cpu_supports("pclmul") != 0);
  EXPECT_EQ(f.bmi1, __builtin_cpu_supports("bmi") != 0);
  EXPECT_EQ(f.bmi2, __builtin_cpu_supports("bmi2") != 0);
  EXPECT_FALSE(f.neon || f.crc32);
#endif
#if defined(__x86_64__)
  EXPECT_TRUE(f.sse2);
#endif
#if defined(__aarch64__)
  EXPECT_TRUE(f.neon);
  EXPECT_FALSE(f.sse2 || f.ssse3 || f.avx2 || f.pclmul || f.bmi1 || f.bmi2);
  std::printf("aarch64 CRC-32 instructions: %s\n", f.crc32 ? "present" : "absent");
#endif
}

}  // namespace
