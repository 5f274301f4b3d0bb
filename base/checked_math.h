// libdaxo - overflow-checked 32-bit size arithmetic. Every size that comes from
// input goes through these before anything is allocated or indexed.
//
// One polarity throughout: each check answers "did it fit?", true when the
// result is usable. Sizes worked out in 64 bits (products of a width and a
// height, sums over the Adam7 passes) are checked once with fits_u32 before
// they are narrowed.
#ifndef DAXO_BASE_CHECKED_MATH_H
#define DAXO_BASE_CHECKED_MATH_H

#include <stdint.h>

namespace daxo {

/* Store the wrapped result and return true when it did not wrap. */
static inline bool add_ok(uint32_t a, uint32_t b, uint32_t* result) {
  *result = a + b;
  return *result >= a;
}

static inline bool mul_ok(uint32_t a, uint32_t b, uint32_t* result) {
  uint64_t wide = static_cast<uint64_t>(a) * b;
  *result = static_cast<uint32_t>(wide);
  return (wide >> 32) == 0;
}

/* The largest 32-bit size. */
constexpr uint64_t kMax32 = 0xFFFFFFFFu;

static inline bool fits_u32(uint64_t value) { return value <= kMax32; }

}  // namespace daxo

#endif
