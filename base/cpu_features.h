// libdaxo - what the processor and the operating system let the library's
// vector paths use, detected once per process in one place. Every path
// table (Adler-32, CRC-32, RGB to RGBA, unfiltering) asks here, so teaching
// the library a new instruction set extension touches this file alone.
//
// A feature reads true only when the build can emit code for it and this
// machine runs it: on x86 from cpuid (and, for AVX2, XCR0, which says that
// the operating system saves the wide registers); on aarch64 Linux and
// Android from the kernel's HWCAP word; elsewhere from what the compiler
// targets.
#ifndef DAXO_BASE_CPU_FEATURES_H
#define DAXO_BASE_CPU_FEATURES_H

namespace daxo {

struct CpuFeatures {
  // x86
  bool sse2;
  bool ssse3;
  bool avx2;
  bool pclmul;  // carry-less multiplication, with SSE2
  bool bmi1;    // bit-field extraction by a start and length in one register
  bool bmi2;    // shifts and bit-field extraction without flags or CL
  // ARM
  bool neon;    // Advanced SIMD (aarch64; 32-bit ARM when built for it)
  bool crc32;   // aarch64's CRC32B/H/W/X instructions
};

// Made on first use, as a function-local static; never changes afterwards.
// Default visibility, like the checksum path lists, so that the test library
// exports it; the library's version script keeps it out of libdaxo.so.
__attribute__((visibility("default"))) const CpuFeatures& cpu_features();

}  // namespace daxo

#endif
