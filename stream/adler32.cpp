// libdaxo - RFC 1950 Adler-32.
//
// 5552 is the largest n for which 255 n (n + 1) / 2 + (n + 1)(65521 - 1)
// stays below 2^32; the sums are reduced after every run of that length.
//
// Inside a run the bytes go 16 at a time into 16-bit lanes, split by byte
// order within a lane into `low` and `high` (pure masks and shifts, which
// every vector unit does well). Per group of K blocks, from (s1, s2):
//   s1' = s1 + sum of all lanes
//   s2' = s2 + 16 K s1 + 16 sum(before) + sum over byte positions i of (16 - i) * lane(i)
// where `before` gathers, ahead of each block, the bytes seen so far: that
// is the byte-by-byte recurrence regrouped. With K <= 15 a lane of `before`
// stays below 510 * 15 * 14 / 2 = 53550, so 16 bits hold every lane; the
// combination is done in 64 bits.
#include "stream/adler32.h"

#include <stdint.h>
#include <string.h>

namespace {

constexpr unsigned kModulus = 65521;
constexpr unsigned kMaxRun = 5552;
constexpr unsigned kBlock = 16;
constexpr unsigned kBlocksPerGroup = 15;

typedef uint16_t Lanes __attribute__((vector_size(16)));

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr unsigned kLowByteOffset = 1;  // the low half of lane j is byte 2j + 1
#else
constexpr unsigned kLowByteOffset = 0;  // the low half of lane j is byte 2j
#endif

}  // namespace

unsigned adler32_checksum(const unsigned char* data, unsigned length) {
  uint64_t s1 = 1, s2 = 0;
  while (length > 0) {
    unsigned run = length < kMaxRun ? length : kMaxRun;
    length -= run;
    while (run >= kBlock) {
      unsigned blocks = run / kBlock;
      if (blocks > kBlocksPerGroup) blocks = kBlocksPerGroup;
      const Lanes byte_mask = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
      Lanes low = {}, high = {}, before = {};
      for (unsigned k = 0; k < blocks; ++k) {
        Lanes v;
        memcpy(&v, data, kBlock);
        before += low + high;
        low += v & byte_mask;
        high += v >> 8;
        data += kBlock;
      }
      uint64_t total = 0, prior = 0, weighted = 0;
      for (unsigned j = 0; j < 8; ++j) {
        const unsigned low_pos = 2 * j + kLowByteOffset, high_pos = 2 * j + 1 - kLowByteOffset;
        total += unsigned(low[j]) + high[j];
        prior += before[j];
        weighted += uint64_t(kBlock - low_pos) * low[j] + uint64_t(kBlock - high_pos) * high[j];
      }
      s2 += uint64_t(kBlock) * blocks * s1 + kBlock * prior + weighted;
      s1 += total;
      run -= blocks * kBlock;
    }
    while (run-- > 0) {
      s1 += *data++;
      s2 += s1;
    }
    s1 %= kModulus;
    s2 %= kModulus;
  }
  return static_cast<unsigned>(s2 << 16 | s1);
}
