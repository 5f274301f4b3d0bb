// Adler-32 against its definition (both sums reduced after every byte), at
// lengths around the 16-byte blocks and the 5552-byte reduction runs, where a
// regrouped or lane-wise sum could lose or wrap a term.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stream/adler32.h"

using namespace daxo;

namespace {

uint32_t adler_by_definition(const std::vector<unsigned char>& data) {
  uint32_t s1 = 1, s2 = 0;
  for (unsigned char b : data) {
    s1 = (s1 + b) % 65521;
    s2 = (s2 + s1) % 65521;
  }
  return s2 << 16 | s1;
}

std::vector<unsigned char> pattern(size_t n, unsigned kind) {
  std::vector<unsigned char> data(n);
  uint32_t x = 0x12345678u + kind;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    data[i] = kind == 0 ? 0xFF : kind == 1 ? 0 : static_cast<unsigned char>(x >> 24);
  }
  return data;
}

TEST(Adler32, MatchesTheDefinitionAcrossBlockAndRunBoundaries) {
  // All 0xFF makes every sum as large as it can get; all zeros leaves only
  // the initial 1 in s1; random bytes catch lane or weight mix-ups.
  const size_t lengths[] = {0,    1,    15,   16,   17,   31,   32,    33,    100,   5551,
                            5552, 5553, 5567, 5568, 5569, 11104, 11105, 65536, 100003};
  for (unsigned kind = 0; kind < 3; ++kind) {
    for (size_t n : lengths) {
      const std::vector<unsigned char> data = pattern(n, kind);
      EXPECT_EQ(adler32_checksum(data.data(), static_cast<unsigned>(n)), adler_by_definition(data))
          << "length " << n << ", pattern " << kind;
    }
  }
}

TEST(Adler32, KnownValue) {
  // "Wikipedia": the letters add up to 919, so s1 = 920 = 0x398; s2 = 4582 =
  // 0x11E6 is the running s1 after each letter (88, 193, 300, 405, 517, 618,
  // 718, 823, 920) added up.
  const unsigned char text[] = {'W', 'i', 'k', 'i', 'p', 'e', 'd', 'i', 'a'};
  EXPECT_EQ(adler32_checksum(text, 9), 0x11E60398u);
}

}  // namespace
