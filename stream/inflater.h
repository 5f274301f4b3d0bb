// libdaxo - one inflate call's state, shared by the reference path and the
// block loop (stream/inflate.cpp) and the fast symbol loops
// (stream/inflate_fast.cpp), and the fast loops' entry.
#ifndef DAXO_STREAM_INFLATER_H
#define DAXO_STREAM_INFLATER_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "base/ucvector.h"
#include "stream/inflate_tables.h"

namespace daxo {

struct Inflater {
  const unsigned char* in;
  size_t size;
  uint64_t bit_length;  // 8 x size; 64 bits so that no input size wraps it
  uint64_t bp;          // may pass bit_length only through 32-bit rounding
  ucvector* out;
  bool fast;            // use the table-driven path (off: the tree walk alone)
  bool cpu_specific;    // the fast loops built for this CPU where there are any
  uint32_t max_output;  // more output than this is an error (91)
};

// Room the fast path needs in the output. A match copied in 16-byte steps
// (distances 16 to 31) writes whole steps: 3 bytes take 16 and 258 take
// 272. One copied 16 bytes and then in 32-byte steps (a distance of 1 or of
// at least 32) writes 16 + 32 k, again 272 for 258. One copied
// 16 bytes and then in 8-byte steps (distances 8 to 15) writes at most 264
// for 258; a short-distance match stores 8 bytes at steps of at least 5, so
// it ends at most 7 bytes past its end.
constexpr uint32_t kLongestMatch = 258;
constexpr uint32_t kWideStep = 16;
constexpr uint32_t kOutputMargin = (kLongestMatch + kWideStep - 1) / kWideStep * kWideStep;
constexpr uint32_t kDoubleStepEnd =
    kWideStep + (kLongestMatch - kWideStep + 2 * kWideStep - 1) / (2 * kWideStep) * (2 * kWideStep);
static_assert(kOutputMargin >= 272 && kOutputMargin >= kDoubleStepEnd && kOutputMargin >= 264 &&
                  kOutputMargin >= 3 + 13,
              "word-wise copies overshoot");

// The plain match copy, byte by byte where the match overlaps itself: it
// writes exactly the match, so it needs no margin.
inline void copy_match(unsigned char* out, uint32_t pos, uint32_t distance, uint32_t length) {
  unsigned char* dst = out + pos;
  const unsigned char* src = dst - distance;
  if (distance >= length) {
    memcpy(dst, src, length);
  } else {
    for (uint32_t i = 0; i < length; ++i) dst[i] = src[i];
  }
}

enum class FastExit { kEndOfBlock, kHandOver };

// Symbols of a block through the packed tables while they allow it: returns
// at the end of the block, or hands over a symbol it does not take, before
// consuming any of its bits, to the reference path.
FastExit fast_symbols(Inflater& z, const Code& litlen, const Code& dist);

}  // namespace daxo

#endif
