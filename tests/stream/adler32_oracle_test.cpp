// Every Adler-32 path this machine can run, held against the portable
// reference and against zlib's adler32, at random lengths and start
// alignments, and on the all-0xFF data that drives every lane sum to its
// largest around the 5552-byte reduction runs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "stream/adler32_paths.h"
#include <cstring>

#include "base/cpu_features.h"

using namespace daxo;

namespace {

uint32_t zlib_adler(const unsigned char* data, size_t n) {
  return static_cast<uint32_t>(adler32(adler32(0L, Z_NULL, 0), data, static_cast<uInt>(n)));
}

TEST(Adler32Paths, EveryAvailablePathAgreesWithTheReferenceAndZlib) {
  size_t count = 0;
  const Adler32Path* paths = adler32_paths(&count);
  ASSERT_GE(count, 1u);
  ASSERT_TRUE(paths[0].available) << "the portable reference always runs";

  std::mt19937 rng(20240611);
  std::vector<unsigned char> buffer(200000 + 64);
  for (auto& b : buffer) b = static_cast<unsigned char>(rng());
  std::vector<unsigned char> ones(30000 + 64, 0xFF);

  for (size_t p = 0; p < count; ++p) {
    if (!paths[p].available) {
      std::printf("Adler-32 path %s: not supported here, skipped\n", paths[p].name);
      continue;
    }
    const Adler32Function f = paths[p].function;
    for (int trial = 0; trial < 400; ++trial) {
      const size_t align = rng() % 64;
      // Mostly short and medium lengths, where blocks and tails mix, some long.
      const size_t n = trial % 10 == 0 ? rng() % 200000 : rng() % 2000;
      const unsigned char* data = buffer.data() + align;
      const uint32_t expect = zlib_adler(data, n);
      ASSERT_EQ(paths[0].function(data, static_cast<unsigned>(n)), expect) << "reference, n " << n;
      ASSERT_EQ(f(data, static_cast<unsigned>(n)), expect) << paths[p].name << ", n " << n << ", align " << align;
    }
    // Run ends of the 16-, 32- and 64-byte paths, where the 0xFF sums peak.
    for (size_t n : {5440u, 5503u, 5504u, 5505u, 5536u, 5551u, 5552u, 5553u, 5567u, 5568u, 5569u, 5584u, 11008u,
                     11009u, 11104u, 11105u, 16656u, 30000u}) {
      for (size_t align : {0u, 1u, 31u}) {
        const unsigned char* data = ones.data() + align;
        ASSERT_EQ(f(data, static_cast<unsigned>(n)), zlib_adler(data, n)) << paths[p].name << ", 0xFF x " << n;
      }
    }
  }
}

// Each vector path is marked as running exactly where the one CPU feature
// home says this machine has its instructions, so the test above holds
// every such path wherever it can run.
TEST(Adler32Paths, EachPathRunsExactlyWhereTheCpuHasItsInstructions) {
  size_t count = 0;
  const Adler32Path* paths = adler32_paths(&count);
  const daxo::CpuFeatures& cpu = daxo::cpu_features();
  for (size_t p = 0; p < count; ++p) {
    const char* name = paths[p].name;
    if (std::strcmp(name, "portable") == 0) {
      EXPECT_TRUE(paths[p].available);
    } else if (std::strcmp(name, "ssse3") == 0) {
      EXPECT_EQ(paths[p].available, cpu.ssse3);
    } else if (std::strcmp(name, "avx2") == 0) {
      EXPECT_EQ(paths[p].available, cpu.avx2);
    } else if (std::strcmp(name, "neon") == 0) {
      EXPECT_EQ(paths[p].available, cpu.neon);
    } else {
      ADD_FAILURE() << "path " << name << " is not known to this test";
    }
  }
#if defined(__x86_64__)
  EXPECT_EQ(count, 3u) << "SSSE3 and AVX2 paths are compiled on x86-64";
#elif defined(__aarch64__) && defined(__ARM_NEON)
  EXPECT_EQ(count, 2u) << "the NEON path is compiled on aarch64";
#endif
}

}  // namespace
