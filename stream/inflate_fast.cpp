// libdaxo - the inflater's fast symbol loops: a main loop that decodes with
// no check but the named budgets, and a careful loop beside it that takes
// the last symbols of the input or of the output room with every check.
//
// Both run only while the symbol is one they can prove: they hand a symbol
// they do not take (a bad code, a distance too far back, a code deeper than
// the tables, bits past the real input) back to the reference path before
// consuming any of its bits, and the reference path, which alone raises the
// errors, decodes it. What they do take they decode exactly as the tree
// walk does: the packed tables give its result for every index.
//
// Budgets. The main loop runs while the input has a whole word to refill
// from (8 bytes) and the output has room for a longest match with the
// overshoot of word copies (kOutputMargin). After a word refill all 64 bits
// of the buffer are real input, and one round takes at most kSymbolBits of
// them (a match), or up to two literal entries of at most 15 bits each;
// so the next entry is looked up as soon as a round's bits are consumed,
// before the refill and the match copy, and it waits on no refill.
#include <cstdint>
#include <cstring>

#include "base/byte_order.h"
#include "base/cpu_features.h"
#include "stream/inflate_tables.h"
#include "stream/inflater.h"

#if defined(__x86_64__) && defined(__GNUC__)
// The same loops built for BMI1, BMI2 and AVX2 as well, chosen at run time:
// BMI2's shifts take any register as the count and set no flags, and BMI1's
// bit-field extraction takes a folded length entry as its own control word
// (start: the bits it consumes; width: its bits 8-15, which read as the
// distance root's width), both of which shorten the chain from entry to
// entry; AVX2 stores a 32-byte step of a match copy at once.
#define DAXO_INFLATE_BMI2_AVX2 1
#include <immintrin.h>
#endif

namespace daxo {
namespace {

// Bits the fast path needs in its buffer for one whole symbol: a 15-bit
// length code, 5 extra bits, a 15-bit distance code and 13 extra bits.
constexpr unsigned kSymbolBits = 15 + 5 + 15 + 13;

static_assert(kSymbolBits <= 56 && 2 * kFastCodeBits <= 56, "a round fits what a word refill guarantees");

// Copies of up to 16 bytes, the common case, take no data-dependent branch.
inline void fast_copy(unsigned char* dst, uint32_t distance, uint32_t length) {
  const unsigned char* src = dst - distance;
  unsigned char* const end = dst + length;
  if (distance >= 2 * kWideStep) {
    // Long matches of far distances (wide images' rows) dominate the
    // few-colour images: after a first wide step they go twice as wide, and
    // 16 + 32 k still ends within the margin of 16-byte steps. Each read
    // ends at or before the write position: only final bytes are read.
    std::memcpy(dst, src, kWideStep);
    dst += kWideStep;
    src += kWideStep;
    while (dst < end) {
      std::memcpy(dst, src, 2 * kWideStep);
      dst += 2 * kWideStep;
      src += 2 * kWideStep;
    }
  } else if (distance >= kWideStep) {
    do {
      std::memcpy(dst, src, kWideStep);
      dst += kWideStep;
      src += kWideStep;
    } while (dst < end);
  } else if (distance >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + 8, src + 8, 8);
    dst += 16;
    src += 16;
    while (dst < end) {
      std::memcpy(dst, src, 8);
      dst += 8;
      src += 8;
    }
  } else if (distance == 1) {
    // Runs of one byte fill the flat areas of few-colour images: a first
    // wide step, then twice as wide, as for far distances.
    const uint64_t run = 0x0101010101010101ull * *src;
    unsigned char wide[kWideStep];
    std::memcpy(wide, &run, 8);
    std::memcpy(wide + 8, &run, 8);
    std::memcpy(dst, wide, kWideStep);
    dst += kWideStep;
    while (dst < end) {
      std::memcpy(dst, wide, kWideStep);
      std::memcpy(dst + kWideStep, wide, kWideStep);
      dst += 2 * kWideStep;
    }
  } else {
    // Distances 2 to 7: the first 8 output bytes repeat the distance's
    // bytes, which are final; that word, held in a register, is stored again
    // every `step` bytes, the largest multiple of the distance within 8, so
    // each store starts at the same phase of the pattern. Nothing just
    // written is read back.
    unsigned char first[8];
    for (uint32_t i = 0; i < 8; ++i) first[i] = src[i % distance];
    uint64_t pattern;
    std::memcpy(&pattern, first, 8);
    const uint32_t step = 8 - 8 % distance;
    do {
      std::memcpy(dst, &pattern, 8);
      dst += step;
    } while (dst < end);
  }
}

// A length entry's final length: its base plus the extra bits that follow
// the `*used` bits of its code in buf; *used grows by their count.
inline uint32_t length_with_extra(uint32_t e, uint64_t buf, unsigned* used) {
  uint32_t length = e >> 16;
  if (e & 0xF0) {
    const unsigned extra = (e >> 4) & 15;
    length += static_cast<uint32_t>((buf >> *used) & ((uint64_t(1) << extra) - 1));
    *used += extra;
  }
  return length;
}

enum class Step { kNext, kEndOfBlock, kHandOver };

// What the main loop hands back: where it stopped in the input and the
// output, the bit buffer, its count of bits, and why it stopped.
struct MainLoopState {
  const unsigned char* next;
  unsigned char* op;
  uint64_t buf;
  uint32_t left;
  Step step;
};

#define DAXO_FAST_LOOP_NAME fast_symbols_portable
#define DAXO_FAST_MAIN_LOOP_NAME main_loop_portable
#define DAXO_FAST_LOOP_TARGET
#define DAXO_FAST_LOOP_LOW_BITS(x, n) ((x) & ((uint64_t(1) << ((n) & 255)) - 1))
#define DAXO_FAST_LOOP_DIST_INDEX(widest, rest, buf, e, dmask) ((rest) & (dmask))
#include "stream/inflate_fast_loop.h"
#undef DAXO_FAST_LOOP_NAME
#undef DAXO_FAST_MAIN_LOOP_NAME
#undef DAXO_FAST_LOOP_TARGET
#undef DAXO_FAST_LOOP_LOW_BITS
#undef DAXO_FAST_LOOP_DIST_INDEX

#ifdef DAXO_INFLATE_BMI2_AVX2
#define DAXO_FAST_LOOP_NAME fast_symbols_bmi2_avx2
#define DAXO_FAST_MAIN_LOOP_NAME main_loop_bmi2_avx2
#define DAXO_FAST_LOOP_TARGET __attribute__((target("bmi,bmi2,avx2")))
#define DAXO_FAST_LOOP_LOW_BITS(x, n) _bzhi_u64((x), (n))
#define DAXO_FAST_LOOP_DIST_INDEX(widest, rest, buf, e, dmask) \
  ((widest) ? __builtin_ia32_bextr_u64((buf), (e)) : (rest) & (dmask))
#include "stream/inflate_fast_loop.h"
#undef DAXO_FAST_LOOP_NAME
#undef DAXO_FAST_MAIN_LOOP_NAME
#undef DAXO_FAST_LOOP_TARGET
#undef DAXO_FAST_LOOP_LOW_BITS
#undef DAXO_FAST_LOOP_DIST_INDEX
#endif

// Both tables with the widest roots, as every long block's have, take the
// variant whose masks are constants.
inline bool widest(const Code& litlen, const Code& dist) {
  return litlen.root_bits == kLitLenRootBits && dist.root_bits == kDistanceRootBits;
}

}  // namespace

FastExit fast_symbols(Inflater& z, const Code& litlen, const Code& dist) {
#ifdef DAXO_INFLATE_BMI2_AVX2
  static const bool wide = cpu_features().bmi1 && cpu_features().bmi2 && cpu_features().avx2;
  if (wide && z.cpu_specific) {
    return widest(litlen, dist) ? fast_symbols_bmi2_avx2<true>(z, litlen, dist)
                                : fast_symbols_bmi2_avx2<false>(z, litlen, dist);
  }
#endif
  return widest(litlen, dist) ? fast_symbols_portable<true>(z, litlen, dist)
                              : fast_symbols_portable<false>(z, litlen, dist);
}

}  // namespace daxo
