// libdaxo - the NEON unfilter kernels for ARM: Up, Sub and Average.
// Included by codec/unfilter.cpp alone, after its plain kernels, whose
// helpers (add8) they use; the plain kernels are the reference every one is
// held against, in the cross suite under emulation.
//
// A pixel at a time in the low bytes of a 64-bit vector: 8 bytes are loaded
// while they lie inside the row, and only the pixel's own bytes are stored,
// after its loads, so the kernels are safe in place. The lanes are
// independent, so the bytes above the pixel do not matter. The halving add
// is the floor average Average needs, which makes its chain from pixel to
// pixel two instructions, as Sub's is one.
#ifndef DAXO_CODEC_UNFILTER_NEON_H
#define DAXO_CODEC_UNFILTER_NEON_H

#ifdef DAXO_UNFILTER_NEON
#include <arm_neon.h>

namespace daxo {
namespace {

template <size_t kU>
inline void store_pixel(unsigned char* dst, uint8x8_t v) {
  unsigned char bytes[8];
  vst1_u8(bytes, v);
  memcpy(dst, bytes, kU);
}

void unfilter_up_fast(unsigned char* r, const unsigned char* s, const unsigned char* p, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) vst1q_u8(r + i, vaddq_u8(vld1q_u8(s + i), vld1q_u8(p + i)));
  for (; i < n; ++i) r[i] = add8(s[i], p[i]);
}

template <size_t kU>
void unfilter_sub_fast(unsigned char* r, const unsigned char* s, size_t n) {
  uint8x8_t a = vdup_n_u8(0);
  size_t i = 0;
  for (; i + 8 <= n; i += kU) {
    a = vadd_u8(vld1_u8(s + i), a);
    store_pixel<kU>(r + i, a);
  }
  for (; i < n; ++i) r[i] = i < kU ? s[i] : add8(s[i], r[i - kU]);
}

template <size_t kU>
void unfilter_average_fast(unsigned char* r, const unsigned char* s, const unsigned char* p, size_t n) {
  if (n < kU) return;
  unsigned char first[8] = {};
  for (size_t k = 0; k < kU; ++k) first[k] = r[k] = add8(s[k], p[k] >> 1);
  uint8x8_t a = vld1_u8(first);
  size_t i = kU;
  for (; i + 8 <= n; i += kU) {
    a = vadd_u8(vld1_u8(s + i), vhadd_u8(a, vld1_u8(p + i)));
    store_pixel<kU>(r + i, a);
  }
  for (; i < n; ++i) r[i] = add8(s[i], (r[i - kU] + p[i]) >> 1);
}

}  // namespace
}  // namespace daxo

#endif
#endif
