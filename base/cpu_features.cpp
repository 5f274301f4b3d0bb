// libdaxo - run-time CPU feature detection, once per process.
#include "base/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define DAXO_CPU_X86 1
#elif defined(__aarch64__) && defined(__linux__)
#include <sys/auxv.h>
#define DAXO_CPU_AARCH64_HWCAP 1
#endif

namespace daxo {
namespace {

#ifdef DAXO_CPU_X86
void detect_x86(CpuFeatures* f) {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return;
  f->sse2 = (d & bit_SSE2) != 0;
  f->ssse3 = (c & bit_SSSE3) != 0;
  f->pclmul = f->sse2 && (c & bit_PCLMUL) != 0;
  if (__get_cpuid_max(0, nullptr) >= 7) {
    unsigned a7, b7, c7, d7;
    __cpuid_count(7, 0, a7, b7, c7, d7);
    f->bmi1 = (b7 & bit_BMI) != 0;
    f->bmi2 = (b7 & bit_BMI2) != 0;
  }
  // AVX2 needs the instructions and an operating system that saves the YMM
  // registers (OSXSAVE set, XCR0 bits 1 and 2).
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return;
  unsigned xcr0_low, xcr0_high;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  (void)xcr0_high;
  if ((xcr0_low & 6) != 6 || __get_cpuid_max(0, nullptr) < 7) return;
  __cpuid_count(7, 0, a, b, c, d);
  f->avx2 = (b & bit_AVX2) != 0;
}
#endif

#ifdef DAXO_CPU_AARCH64_HWCAP
// The kernel's bits of AT_HWCAP on aarch64, stable since they were given.
constexpr unsigned long kHwcapAsimd = 1ul << 1;
constexpr unsigned long kHwcapCrc32 = 1ul << 7;

void detect_aarch64(CpuFeatures* f) {
  const unsigned long hwcap = getauxval(AT_HWCAP);
  f->neon = (hwcap & kHwcapAsimd) != 0;
  f->crc32 = (hwcap & kHwcapCrc32) != 0;
}
#endif

CpuFeatures detect() {
  CpuFeatures f{};
#if defined(DAXO_CPU_X86)
  detect_x86(&f);
#elif defined(DAXO_CPU_AARCH64_HWCAP)
  detect_aarch64(&f);
#else
  // Without a way to ask, what the compiler was told the target has.
#if defined(__ARM_NEON)
  f.neon = true;
#endif
#if defined(__ARM_FEATURE_CRC32) && defined(__aarch64__)
  f.crc32 = true;
#endif
#endif
  return f;
}

}  // namespace

const CpuFeatures& cpu_features() {
  static const CpuFeatures features = detect();
  return features;
}

}  // namespace daxo
