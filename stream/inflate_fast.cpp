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
// them (a match), or up to three literal entries of at most 15 bits each;
// so the next entry is looked up as soon as a round's bits are consumed,
// before the refill and the match copy, and it waits on no refill.
#include <cstdint>
#include <cstring>

#include "base/byte_order.h"
#include "stream/inflate_tables.h"
#include "stream/inflater.h"

namespace daxo {
namespace {

// Bits the fast path needs in its buffer for one whole symbol: a 15-bit
// length code, 5 extra bits, a 15-bit distance code and 13 extra bits.
constexpr unsigned kSymbolBits = 15 + 5 + 15 + 13;

static_assert(kSymbolBits <= 56 && 3 * kFastCodeBits <= 56, "a round fits what a word refill guarantees");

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

inline void store_literals(unsigned char* dst, uint32_t entry) {
  dst[0] = static_cast<unsigned char>(entry >> 16);
  dst[1] = static_cast<unsigned char>(entry >> 24);
}

enum class Step { kNext, kEndOfBlock, kHandOver };

// kWidest: both tables have the widest roots, as every long block's have,
// and the compiler knows their masks.
template <bool kWidest>
FastExit fast_symbols_with(Inflater& z, const Code& litlen, const Code& dist) {
  const uint32_t* lt = litlen.fast;
  const uint32_t* dt = dist.fast;
  const unsigned lroot = kWidest ? kLitLenRootBits : litlen.root_bits;
  const unsigned droot = kWidest ? kDistanceRootBits : dist.root_bits;
  if (!lt || !dt || !z.fast) return FastExit::kHandOver;
  // Past the end of the input only the reference path knows the answer.
  if (z.bp >= z.bit_length) return FastExit::kHandOver;
  unsigned char* out = z.out->bytes;
  uint32_t pos = z.out->length;
  // Never past the call's output limit, even where the buffer has room.
  const uint32_t cap = z.out->capacity < z.max_output ? z.out->capacity : z.max_output;
  if (!out || pos >= cap) return FastExit::kHandOver;
  // At or below out_limit a whole symbol with its overshoot fits.
  const bool roomy = cap >= kOutputMargin;
  const uint32_t out_limit = roomy ? cap - kOutputMargin : 0;

  const unsigned char* const in = z.in;
  const size_t size = z.size;
  size_t ip = static_cast<size_t>(z.bp >> 3);
  uint64_t buf = 0;
  unsigned count = 0;
  // The buffer only ever holds real input bits; above `count` it holds either
  // zeros or the very bits that a later refill adds again.
  auto refill_bytes = [&] {
    while (count <= 56 && ip < size) {
      buf |= uint64_t(in[ip++]) << count;
      count += 8;
    }
  };
  // A word refill needs count below 64, and leaves at least 56 bits.
  auto refill_word = [&] {
    buf |= load_le64(in + ip) << count;
    ip += (63 - count) >> 3;
    count |= 56;
  };
  auto consume = [&](unsigned bits) {
    buf >>= bits;
    count -= bits;
  };
  if (ip + 8 <= size) {
    refill_word();
  } else {
    refill_bytes();
  }
  consume(static_cast<unsigned>(z.bp & 7));
  Step r = Step::kNext;

  // The main loop.
  const uint32_t lmask = (1u << lroot) - 1;
  if (roomy && ip + 8 <= size && pos <= out_limit) {
    refill_word();
    uint32_t e = lt[buf & lmask];
    for (;;) {
      if (e & kLink) e = lt[(e >> 16) + ((buf >> lroot) & ((1u << ((e >> 4) & 15)) - 1))];
      if (e & kLiteral) {
        // Two bytes are stored either way; the second is overwritten later
        // when the entry holds one.
        store_literals(out + pos, e);
        pos += 1 + ((e >> 13) & 1);
        consume(e & 15);
        e = lookup(lt, buf, lroot);
        if (e & kLiteral) {
          store_literals(out + pos, e);
          pos += 1 + ((e >> 13) & 1);
          consume(e & 15);
          e = lookup(lt, buf, lroot);
          if (e & kLiteral) {
            store_literals(out + pos, e);
            pos += 1 + ((e >> 13) & 1);
            consume(e & 15);
            e = lt[buf & lmask];
          }
        }
        if (ip + 8 > size || pos > out_limit) break;
        refill_word();
        continue;
      }
      if (!(e & kBase)) {
        if (e & kEndOfBlock) {
          consume(e & 15);
          r = Step::kEndOfBlock;
        } else {
          r = Step::kHandOver;
        }
        break;
      }
      unsigned used = e & 15;
      const uint32_t length = length_with_extra(e, buf, &used);
      const uint64_t rest = buf >> used;
      const uint32_t d = lookup(dt, rest, droot);
      if (!(d & kBase)) {
        r = Step::kHandOver;
        break;
      }
      const unsigned dbits = d & 31, dcode_bits = (d >> 12) & 15;
      const uint32_t distance =
          (d >> 16) + static_cast<uint32_t>((rest & ((uint64_t(1) << dbits) - 1)) >> dcode_bits);
      if (distance > pos) {
        r = Step::kHandOver;
        break;
      }
      // From `rest`, which is already shifted, so the next lookup waits on
      // one shift after the distance entry rather than an add and a shift.
      buf = rest >> dbits;
      count -= used + dbits;
      e = lt[buf & lmask];
      unsigned char* const dst = out + pos;
      pos += length;
      if (ip + 8 > size) {
        fast_copy(dst, distance, length);
        break;
      }
      refill_word();
      fast_copy(dst, distance, length);
      if (pos > out_limit) break;
    }
  }

  // The careful loop: one symbol a round, taken only when every bit it
  // needs is real input (bits above `count` read as zero, so an entry whose
  // bits all lie below `count` is exactly what the tree walk finds) and its
  // bytes fit the room left; a match is copied with word steps only while
  // their overshoot fits too. The last 8 bytes of the input come in a byte
  // at a time.
  while (r == Step::kNext) {
    if (ip + 8 <= size) {
      refill_word();
    } else {
      refill_bytes();
    }
    const uint32_t e = lookup(lt, buf, lroot);
    const unsigned bits = e & 15;
    if (e & kLiteral) {
      const uint32_t n = 1 + ((e >> 13) & 1);
      if (bits > count || n > cap - pos) break;
      out[pos] = static_cast<unsigned char>(e >> 16);
      if (n == 2) out[pos + 1] = static_cast<unsigned char>(e >> 24);
      pos += n;
      consume(bits);
      continue;
    }
    if (e & kBase) {
      unsigned used = bits;
      const uint32_t length = length_with_extra(e, buf, &used);
      if (used > count) break;
      const uint64_t rest = buf >> used;
      const uint32_t d = lookup(dt, rest, droot);
      if (!(d & kBase)) break;
      const unsigned dbits = d & 31, dcode_bits = (d >> 12) & 15;
      if (used + dbits > count) break;
      const uint32_t distance =
          (d >> 16) + static_cast<uint32_t>((rest & ((uint64_t(1) << dbits) - 1)) >> dcode_bits);
      if (distance > pos || length > cap - pos) break;
      consume(used + dbits);
      if (roomy && pos <= out_limit) {
        fast_copy(out + pos, distance, length);
      } else {
        copy_match(out, pos, distance, length);
      }
      pos += length;
      continue;
    }
    if ((e & kEndOfBlock) && bits <= count) {
      consume(bits);
      r = Step::kEndOfBlock;
    }
    break;
  }
  z.bp = uint64_t(ip) * 8 - count;
  z.out->length = pos;
  return r == Step::kEndOfBlock ? FastExit::kEndOfBlock : FastExit::kHandOver;
}

}  // namespace

FastExit fast_symbols(Inflater& z, const Code& litlen, const Code& dist) {
  if (litlen.root_bits == kLitLenRootBits && dist.root_bits == kDistanceRootBits) {
    return fast_symbols_with<true>(z, litlen, dist);
  }
  return fast_symbols_with<false>(z, litlen, dist);
}

}  // namespace daxo
