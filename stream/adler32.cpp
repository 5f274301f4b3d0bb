// libdaxo - RFC 1950 Adler-32.
//
// 5552 is the largest n for which 255 n (n + 1) / 2 + (n + 1)(65521 - 1)
// stays below 2^32, so both sums can run that long between reductions.
#include "stream/zlib_internal.h"

namespace {
constexpr unsigned kModulus = 65521;
constexpr unsigned kMaxRun = 5552;
}  // namespace

unsigned adler32_checksum(const unsigned char* data, unsigned length) {
  unsigned s1 = 1, s2 = 0;
  while (length > 0) {
    unsigned run = length < kMaxRun ? length : kMaxRun;
    length -= run;
    // Unrolled by 8: the sums are independent of the order of reduction.
    while (run >= 8) {
      s1 += data[0]; s2 += s1;
      s1 += data[1]; s2 += s1;
      s1 += data[2]; s2 += s1;
      s1 += data[3]; s2 += s1;
      s1 += data[4]; s2 += s1;
      s1 += data[5]; s2 += s1;
      s1 += data[6]; s2 += s1;
      s1 += data[7]; s2 += s1;
      data += 8;
      run -= 8;
    }
    while (run-- > 0) {
      s1 += *data++;
      s2 += s1;
    }
    s1 %= kModulus;
    s2 %= kModulus;
  }
  return (s2 << 16) | s1;
}
