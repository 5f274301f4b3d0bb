// libdaxo - the 4-byte type word in front of every conversion's output, packed
// and unpacked here alone.
//
// Type word = code + width x 1024 + height x 2097152, stored least significant
// byte first: code in bits 0-9, width in 10-20, height in 21-31. Codes 1/2
// precede a daxo container, 4/5 raw pixels; the higher code of each pair marks
// a format name holding a capital A (an alpha or palette format). The
// driver's packed size, carried from the decode to the encode, is the same
// word with code 0.
#ifndef DAXO_CONVERT_TYPE_WORD_H
#define DAXO_CONVERT_TYPE_WORD_H

#include <stdint.h>

#include "base/byte_order.h"

namespace daxo {

constexpr uint32_t kTypeWordBytes = 4;
constexpr unsigned kTypeCodeBits = 10;
constexpr unsigned kTypeSizeBits = 11;

/* Widths and heights from this value on do not fit the 11-bit fields of the
   type word and of the packed size. */
constexpr uint32_t kFramedSizeLimit = uint32_t{1} << kTypeSizeBits;

constexpr uint32_t kTypeCodeMask = (uint32_t{1} << kTypeCodeBits) - 1;
constexpr uint32_t kTypeSizeMask = kFramedSizeLimit - 1;
static_assert(kTypeCodeBits + 2 * kTypeSizeBits == 32, "the three fields fill the word");

struct TypeWord {
  uint32_t code;
  uint32_t width;
  uint32_t height;
};

/* Each field is cut to its width; a caller that must not lose bits checks
   the size against kFramedSizeLimit first. */
constexpr uint32_t pack_type_word(uint32_t code, uint32_t width, uint32_t height) {
  return (code & kTypeCodeMask) | (width & kTypeSizeMask) << kTypeCodeBits |
         (height & kTypeSizeMask) << (kTypeCodeBits + kTypeSizeBits);
}

constexpr TypeWord unpack_type_word(uint32_t word) {
  return TypeWord{word & kTypeCodeMask, (word >> kTypeCodeBits) & kTypeSizeMask,
                  (word >> (kTypeCodeBits + kTypeSizeBits)) & kTypeSizeMask};
}

/* The word as it lies in front of an output: kTypeWordBytes bytes. */
inline TypeWord read_type_word(const unsigned char* p) { return unpack_type_word(load_le32(p)); }

inline void write_type_word(unsigned char* p, uint32_t code, uint32_t width, uint32_t height) {
  store_le32(p, pack_type_word(code, width, height));
}

}  // namespace daxo

#endif
