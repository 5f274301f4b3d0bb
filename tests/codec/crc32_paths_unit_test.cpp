// Every CRC-32 path this machine can run against the definition computed bit
// by bit, at every length around the fold sizes and at random lengths and
// start offsets; zlib checks the dispatched function in crc_oracle_test.cpp.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/crc32_paths.h"
#include <cstring>

#include "base/cpu_features.h"

using namespace daxo;

namespace {

uint32_t crc_bitwise(const unsigned char* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

TEST(Crc32Paths, EveryAvailablePathAgreesWithTheBitwiseDefinition) {
  size_t count = 0;
  const Crc32Path* paths = crc32_paths(&count);
  ASSERT_GE(count, 1u);
  std::mt19937 rng(99);
  std::vector<unsigned char> data(20000 + 16);
  for (auto& b : data) b = static_cast<unsigned char>(rng());
  std::vector<unsigned char> ones(4096, 0xFF);
  for (size_t p = 0; p < count; ++p) {
    if (!paths[p].available) {
      std::printf("CRC-32 path %s: not available on this machine\n", paths[p].name);
      continue;
    }
    const Crc32Function f = paths[p].function;
    for (size_t n = 0; n <= 300; ++n) {
      const unsigned char* at = data.data() + n % 16;
      ASSERT_EQ(f(at, static_cast<unsigned>(n)), crc_bitwise(at, n)) << paths[p].name << ", length " << n;
      ASSERT_EQ(f(ones.data(), static_cast<unsigned>(n)), crc_bitwise(ones.data(), n)) << paths[p].name;
    }
    for (int i = 0; i < 200; ++i) {
      const size_t offset = rng() % 16, n = rng() % 20000;
      const unsigned char* at = data.data() + offset;
      ASSERT_EQ(f(at, static_cast<unsigned>(n)), crc_bitwise(at, n))
          << paths[p].name << ", offset " << offset << " length " << n;
    }
  }
}

// Each CPU-specific path is marked as running exactly where the one CPU
// feature home says this machine has its instructions, so the test above
// holds every such path wherever it can run.
TEST(Crc32Paths, EachPathRunsExactlyWhereTheCpuHasItsInstructions) {
  size_t count = 0;
  const Crc32Path* paths = crc32_paths(&count);
  const daxo::CpuFeatures& cpu = daxo::cpu_features();
  size_t checked = 0;
  for (size_t p = 0; p < count; ++p) {
    const char* name = paths[p].name;
    if (std::strcmp(name, "table") == 0) {
      EXPECT_TRUE(paths[p].available);
    } else if (std::strcmp(name, "pclmul") == 0) {
      EXPECT_EQ(paths[p].available, cpu.pclmul);
    } else if (std::strcmp(name, "arm-crc32") == 0) {
      EXPECT_EQ(paths[p].available, cpu.crc32);
    } else {
      ADD_FAILURE() << "path " << name << " is not known to this test";
    }
    ++checked;
  }
  EXPECT_EQ(checked, count);
#if defined(__x86_64__)
  EXPECT_EQ(count, 2u) << "the carry-less path is compiled on x86-64";
#elif defined(__aarch64__) && defined(__GNUC__)
  EXPECT_EQ(count, 2u) << "the CRC instruction path is compiled on aarch64";
#endif
}

}  // namespace
