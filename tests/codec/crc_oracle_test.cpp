// lodepng_crc32 against zlib's crc32 on random data of random lengths and
// start offsets, so every tail length and alignment of the sliced loop runs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "codec/chunks.h"

namespace {

TEST(CrcOracle, MatchesZlibOnRandomLengthsAndOffsets) {
  std::mt19937 rng(20180611);
  std::vector<unsigned char> data(70000);
  for (auto& b : data) b = static_cast<unsigned char>(rng());
  std::uniform_int_distribution<size_t> offset_of(0, 15);
  std::uniform_int_distribution<size_t> length_of(0, 65536);
  for (int i = 0; i < 400; ++i) {
    size_t offset = offset_of(rng);
    size_t length = i < 64 ? static_cast<size_t>(i) : length_of(rng);
    const unsigned char* p = data.data() + offset;
    uLong expected = crc32(crc32(0L, Z_NULL, 0), p, static_cast<uInt>(length));
    ASSERT_EQ(lodepng_crc32(p, static_cast<unsigned>(length)), expected)
        << "offset " << offset << " length " << length;
  }
}

TEST(CrcOracle, MatchesZlibOnConstantRuns) {
  for (int value : {0x00, 0xFF, 0x80}) {
    std::vector<unsigned char> run(1 << 20, static_cast<unsigned char>(value));
    uLong expected = crc32(crc32(0L, Z_NULL, 0), run.data(), static_cast<uInt>(run.size()));
    EXPECT_EQ(lodepng_crc32(run.data(), static_cast<unsigned>(run.size())), expected) << value;
  }
}

}  // namespace
