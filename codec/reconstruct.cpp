// libdaxo - scanline reconstruction: inflate the gathered compressed data,
// check its size, undo the filters, drop sub-byte row padding and put Adam7
// passes back together, giving the packed pixels of the stored color mode.
//
// Design: unfiltering is the decoder's hot loop. The filter type is decided
// once per row and the filter unit (1, 2, 3, 4, 6 or 8 bytes) is a template
// constant, so each kernel is a branch-free loop; the left neighbours live in
// registers, which keeps the store-to-load round trip out of the dependency
// chain. Every kernel also works in place with the output behind its input
// (row y written at y * L while read from y * (L + 1) + 1), which the sub-byte
// and Adam7 paths rely on to need no second buffer: each output byte is
// written only after the input bytes at and before its position were read.
//
// The plain kernels are the reference; SSE2 (always there on x86-64) and
// NEON kernels for Up, Sub and Average are chosen at build time, and the
// vector-extension Paeth serves every target. Two rows of the same type can
// run side by side, each row's chain filling the other's waits, when their
// outputs lie apart from the input. A decode into RGBA 8 from a mode that
// converts row by row unfilters into a ring of three rows and converts each
// at once, so the packed image is never held whole; without inflate hooks
// its scanlines inflate into the tail of the RGBA buffer itself, so the
// image is held once (the size budget is at scanlines_fit_in_output).
#include "codec/reconstruct.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "base/checked_math.h"
#include "base/error_codes.h"
#include "base/settings.h"
#include "codec/adam7.h"
#include "codec/paeth.h"
#include "color/pixel_io.h"
#include "color/rgba8_rows.h"
#include "stream/zlib_decompress.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define DAXO_UNFILTER_SSE2 1
#define DAXO_UNFILTER_VECTOR 1
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#define DAXO_UNFILTER_NEON 1
#define DAXO_UNFILTER_VECTOR 1
#endif

namespace daxo {

namespace {

// Empty rows may come with null pointers, which memmove does not accept.
inline void move_bytes(void* dst, const void* src, size_t n) {
  if (n) memmove(dst, src, n);
}

inline unsigned char add8(unsigned x, unsigned y) { return static_cast<unsigned char>(x + y); }

uint64_t packed_size(uint64_t w, uint64_t h, uint64_t bpp) {
  const uint64_t pixels = w * h;
  return (pixels / 8) * bpp + ((pixels % 8) * bpp + 7) / 8;
}

// Filter unit known at compile time (kU > 0) or only at run time (kU == 0,
// for units no valid color mode has). The head is the first `unit` bytes,
// whose left neighbours are zero.

template <size_t kU>
void unfilter_sub(unsigned char* r, const unsigned char* s, size_t n, size_t unit) {
  if (kU == 0 || n % kU != 0) {
    const size_t u = kU ? kU : unit;
    const size_t head = u < n ? u : n;
    for (size_t i = 0; i < head; ++i) r[i] = s[i];
    for (size_t i = head; i < n; ++i) r[i] = add8(s[i], r[i - u]);
    return;
  }
  if (n == 0) return;
  unsigned char a[kU ? kU : 1];
  for (size_t k = 0; k < kU; ++k) r[k] = a[k] = s[k];
  for (size_t i = kU; i < n; i += kU) {
    for (size_t k = 0; k < kU; ++k) r[i + k] = a[k] = add8(s[i + k], a[k]);
  }
}

void unfilter_up(unsigned char* r, const unsigned char* s, const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) r[i] = add8(s[i], p[i]);
}

template <size_t kU>
void unfilter_average(unsigned char* r, const unsigned char* s, const unsigned char* p, size_t n,
                      size_t unit) {
  if (kU == 0 || n % kU != 0) {
    const size_t u = kU ? kU : unit;
    const size_t head = u < n ? u : n;
    for (size_t i = 0; i < head; ++i) r[i] = add8(s[i], p[i] >> 1);
    for (size_t i = head; i < n; ++i) r[i] = add8(s[i], (r[i - u] + p[i]) >> 1);
    return;
  }
  if (n == 0) return;
  unsigned a[kU ? kU : 1];
  for (size_t k = 0; k < kU; ++k) r[k] = static_cast<unsigned char>(a[k] = add8(s[k], p[k] >> 1));
  for (size_t i = kU; i < n; i += kU) {
    for (size_t k = 0; k < kU; ++k) {
      a[k] = add8(s[i + k], (a[k] + p[i + k]) >> 1);
      r[i + k] = static_cast<unsigned char>(a[k]);
    }
  }
}

template <size_t kU>
void unfilter_average_first(unsigned char* r, const unsigned char* s, size_t n, size_t unit) {
  if (kU == 0 || n % kU != 0) {
    const size_t u = kU ? kU : unit;
    const size_t head = u < n ? u : n;
    for (size_t i = 0; i < head; ++i) r[i] = s[i];
    for (size_t i = head; i < n; ++i) r[i] = add8(s[i], r[i - u] >> 1);
    return;
  }
  if (n == 0) return;
  unsigned a[kU ? kU : 1];
  for (size_t k = 0; k < kU; ++k) r[k] = static_cast<unsigned char>(a[k] = s[k]);
  for (size_t i = kU; i < n; i += kU) {
    for (size_t k = 0; k < kU; ++k) {
      a[k] = add8(s[i + k], a[k] >> 1);
      r[i + k] = static_cast<unsigned char>(a[k]);
    }
  }
}

// Paeth's chain runs through the left neighbour of every byte, so a unit's
// channels are best computed side by side: 16-bit lanes of one vector hold
// a whole pixel (up to 8 bytes) and the chain is one vector op per step.
// Eight bytes are loaded at a time while they lie inside the row; only the
// pixel's own bytes are stored, so the kernel stays safe in place. The rest
// of the row, and units of one byte, take the scalar predictor.
typedef short PixelLanes __attribute__((vector_size(16)));
typedef unsigned char PixelBytes __attribute__((vector_size(8)));

// The predictor on whole pixels; on SSE2 with its signed 16-bit maximum and
// minimum, and selections made by masks, fewer instructions than the
// portable form compiles to.
inline PixelLanes paeth_lanes(PixelLanes a, PixelLanes b, PixelLanes c) {
#ifdef DAXO_UNFILTER_SSE2
  const __m128i va = (__m128i)a, vb = (__m128i)b, vc = (__m128i)c, zero = _mm_setzero_si128();
  const __m128i dp = _mm_sub_epi16(vb, vc), dq = _mm_sub_epi16(va, vc), dr = _mm_add_epi16(dp, dq);
  const __m128i pa = _mm_max_epi16(dp, _mm_sub_epi16(zero, dp));
  const __m128i pb = _mm_max_epi16(dq, _mm_sub_epi16(zero, dq));
  const __m128i pc = _mm_max_epi16(dr, _mm_sub_epi16(zero, dr));
  const __m128i b_wins = _mm_cmpgt_epi16(pa, pb);
  const __m128i ab = _mm_xor_si128(va, _mm_and_si128(_mm_xor_si128(va, vb), b_wins));
  const __m128i c_wins = _mm_cmpgt_epi16(_mm_min_epi16(pa, pb), pc);
  return (PixelLanes)_mm_xor_si128(ab, _mm_and_si128(_mm_xor_si128(ab, vc), c_wins));
#else
  const PixelLanes dp = b - c, dq = a - c, dr = dp + dq;
  const PixelLanes pa = dp < 0 ? -dp : dp;
  const PixelLanes pb = dq < 0 ? -dq : dq;
  const PixelLanes pc = dr < 0 ? -dr : dr;
  const PixelLanes ab = pb < pa ? b : a;
  const PixelLanes pab = pb < pa ? pb : pa;
  return pc < pab ? c : ab;
#endif
}

template <size_t kU>
size_t unfilter_paeth_lanes(unsigned char* r, const unsigned char* s, const unsigned char* p, size_t n) {
  static_assert(kU >= 2 && kU <= 8, "a pixel must fit the lanes");
  PixelLanes a = {0, 0, 0, 0, 0, 0, 0, 0}, c = {0, 0, 0, 0, 0, 0, 0, 0};
  size_t i = 0;
  for (; i + 8 <= n; i += kU) {
    PixelBytes above, filtered;
    memcpy(&above, p + i, 8);
    memcpy(&filtered, s + i, 8);
    const PixelLanes b = __builtin_convertvector(above, PixelLanes);
    const PixelLanes x = __builtin_convertvector(filtered, PixelLanes);
    a = (x + paeth_lanes(a, b, c)) & 255;
    c = b;
    const PixelBytes bytes = __builtin_convertvector(a, PixelBytes);
    memcpy(r + i, &bytes, kU);  // the first kU bytes in memory are lanes 0 to kU - 1
  }
  return i;
}

// Two Paeth rows side by side, r1 below r0, outputs apart from the inputs
// and from each other: the lower row's above and upper-left are the upper
// row's lanes, so both chains run at once. Returns the bytes done.
template <size_t kU>
size_t unfilter_paeth_pair_lanes(unsigned char* r0, const unsigned char* s0, const unsigned char* p0,
                                 unsigned char* r1, const unsigned char* s1, size_t n) {
  static_assert(kU >= 2 && kU <= 8, "a pixel must fit the lanes");
  PixelLanes a0 = {0, 0, 0, 0, 0, 0, 0, 0}, c0 = a0, a1 = a0, c1 = a0;
  size_t i = 0;
  for (; i + 8 <= n; i += kU) {
    PixelBytes above, filtered0, filtered1;
    memcpy(&above, p0 + i, 8);
    memcpy(&filtered0, s0 + i, 8);
    memcpy(&filtered1, s1 + i, 8);
    const PixelLanes b0 = __builtin_convertvector(above, PixelLanes);
    a0 = (__builtin_convertvector(filtered0, PixelLanes) + paeth_lanes(a0, b0, c0)) & 255;
    c0 = b0;
    a1 = (__builtin_convertvector(filtered1, PixelLanes) + paeth_lanes(a1, a0, c1)) & 255;
    c1 = a0;
    const PixelBytes bytes0 = __builtin_convertvector(a0, PixelBytes);
    const PixelBytes bytes1 = __builtin_convertvector(a1, PixelBytes);
    memcpy(r0 + i, &bytes0, kU);
    memcpy(r1 + i, &bytes1, kU);
  }
  return i;
}

template <size_t kU>
void unfilter_paeth(unsigned char* r, const unsigned char* s, const unsigned char* p, size_t n,
                    size_t unit) {
  const size_t u = kU ? kU : unit;
  const size_t head = u < n ? u : n;
  size_t i = 0;
  if (kU >= 2 && kU <= 8 && n % u == 0) {
    i = unfilter_paeth_lanes<(kU >= 2 && kU <= 8) ? kU : 2>(r, s, p, n);
  } else if (kU == 1) {
    // One chain: the left byte stays in a register.
    if (n == 0) return;
    int a = r[0] = add8(s[0], p[0]);
    for (i = 1; i < n; ++i) {
      a = add8(s[i], paeth_choice(static_cast<short>(a), p[i], p[i - 1]));
      r[i] = static_cast<unsigned char>(a);
    }
    return;
  }
  // In the head a = c = 0, where the predictor is always b.
  for (; i < head; ++i) r[i] = add8(s[i], p[i]);
  for (; i < n; ++i) r[i] = add8(s[i], paeth_choice(r[i - u], p[i], p[i - u]));
}

// The byte-by-byte predictor, the reference for the kernels above.
template <size_t kU>
void unfilter_paeth_scalar(unsigned char* r, const unsigned char* s, const unsigned char* p, size_t n,
                           size_t unit) {
  const size_t u = kU ? kU : unit;
  const size_t head = u < n ? u : n;
  size_t i = 0;
  for (; i < head; ++i) r[i] = add8(s[i], p[i]);
  for (; i < n; ++i) r[i] = add8(s[i], paeth_choice(r[i - u], p[i], p[i - u]));
}

#ifdef DAXO_UNFILTER_SSE2
// Vector kernels for x86-64, where SSE2 is always there. A block is the
// whole pixels that fit in 16 bytes; 16 bytes are loaded while they lie
// inside the row, and only the block's own bytes are stored, after its loads,
// so that the kernels stay safe in place. The scalar kernels finish the row.

// Bytes [0, n) of v, n <= 16, at dst.
template <size_t kN>
inline void store_bytes(unsigned char* dst, __m128i v) {
  if (kN == 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
  } else {
    unsigned char bytes[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), v);
    memcpy(dst, bytes, kN);
  }
}

inline __m128i load16(const unsigned char* src) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)); }

// The low kU bytes set.
template <size_t kU>
inline __m128i unit_mask() {
  unsigned char bytes[16] = {};
  for (size_t k = 0; k < kU; ++k) bytes[k] = 0xFF;
  return load16(bytes);
}

void unfilter_up_fast(unsigned char* r, const unsigned char* s, const unsigned char* p, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_add_epi8(load16(s + i), load16(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), v);
  }
  for (; i < n; ++i) r[i] = add8(s[i], p[i]);
}

// Sub as a prefix sum over a block of a power-of-two number of pixels: the
// left neighbour enters the first pixel, then log2(pixels) shifted additions
// carry every pixel into all that follow it.
template <size_t kU, size_t kPixels>
inline __m128i prefix_pixels(__m128i v) {
  v = _mm_add_epi8(v, _mm_slli_si128(v, kU));
  if (kPixels >= 4) v = _mm_add_epi8(v, _mm_slli_si128(v, 2 * kU));
  if (kPixels >= 8) v = _mm_add_epi8(v, _mm_slli_si128(v, 4 * kU));
  if (kPixels >= 16) v = _mm_add_epi8(v, _mm_slli_si128(v, 8 * kU));
  return v;
}

template <size_t kU>
void unfilter_sub_fast(unsigned char* r, const unsigned char* s, size_t n) {
  constexpr size_t kPixels = kU == 1 ? 16 : kU == 2 ? 8 : kU <= 4 ? 4 : 2;
  constexpr size_t kBlock = kPixels * kU;
  const __m128i mask = unit_mask<kU>();
  __m128i a = _mm_setzero_si128();  // the left pixel, in the low kU bytes
  size_t i = 0;
  for (; i + 16 <= n; i += kBlock) {
    const __m128i v = prefix_pixels<kU, kPixels>(_mm_add_epi8(load16(s + i), a));
    store_bytes<kBlock>(r + i, v);
    a = _mm_and_si128(_mm_srli_si128(v, (kPixels - 1) * kU), mask);
  }
  if (i == 0) {  // a row shorter than one block
    const size_t head = kU < n ? kU : n;
    for (; i < head; ++i) r[i] = s[i];
  }
  for (; i < n; ++i) r[i] = add8(s[i], r[i - kU]);
}

// Average keeps the complement of the left pixel: with ~x = 255 - x,
// floor((a + b) / 2) = ~avg_up(~a, ~b), where avg_up rounds up as the
// instruction does, so ~new = avg_up(~a, ~b) - x and the chain from pixel
// to pixel is two instructions. Each pixel is worked in the low bytes; the
// lanes are independent, so the bytes above them do not matter.
//
// One block: x the filtered bytes, nb the complement of the row above, na
// the complement of the left pixel, carried on. Returns the complement of
// the block's bytes, zero past the block.
template <size_t kU>
inline __m128i average_block(__m128i* na, __m128i x, __m128i nb, __m128i mask) {
  constexpr size_t kPixels = 16 / kU;
  __m128i a = *na, out = _mm_setzero_si128();
#define DAXO_AVERAGE_PIXEL(k)                                                                       \
  if ((k) < kPixels) {                                                                              \
    a = _mm_sub_epi8(_mm_avg_epu8(a, _mm_srli_si128(nb, (k) * kU)), _mm_srli_si128(x, (k) * kU)); \
    out = _mm_or_si128(out, _mm_slli_si128(_mm_and_si128(a, mask), (k) * kU));                    \
  }
  DAXO_AVERAGE_PIXEL(0)
  DAXO_AVERAGE_PIXEL(1)
  DAXO_AVERAGE_PIXEL(2)
  DAXO_AVERAGE_PIXEL(3)
  DAXO_AVERAGE_PIXEL(4)
  DAXO_AVERAGE_PIXEL(5)
  DAXO_AVERAGE_PIXEL(6)
  DAXO_AVERAGE_PIXEL(7)
  DAXO_AVERAGE_PIXEL(8)
  DAXO_AVERAGE_PIXEL(9)
  DAXO_AVERAGE_PIXEL(10)
  DAXO_AVERAGE_PIXEL(11)
  DAXO_AVERAGE_PIXEL(12)
  DAXO_AVERAGE_PIXEL(13)
  DAXO_AVERAGE_PIXEL(14)
  DAXO_AVERAGE_PIXEL(15)
#undef DAXO_AVERAGE_PIXEL
  *na = a;
  return out;
}

// A whole 16-byte store is faster than a block's own bytes; the bytes past
// the block are written again by the next block or the tail, and they may
// stand on input bytes already loaded and never read again, which holds when
// the output is far enough behind the input, or apart from it.
template <size_t kBlock>
bool wide_stores(const unsigned char* r, const unsigned char* s, size_t n) {
  const uintptr_t out_at = reinterpret_cast<uintptr_t>(r), in_at = reinterpret_cast<uintptr_t>(s);
  return (out_at <= in_at && in_at - out_at >= 16 - kBlock) || out_at >= in_at + n;
}

template <size_t kBlock>
inline void store_block(unsigned char* dst, __m128i v, bool wide) {
  if (wide)
    store_bytes<16>(dst, v);
  else
    store_bytes<kBlock>(dst, v);
}

// The first pixel, whose left neighbour is zero; returns its complement.
template <size_t kU>
inline __m128i average_head(unsigned char* r, const unsigned char* s, const unsigned char* p) {
  unsigned char first[16] = {};
  for (size_t k = 0; k < kU; ++k) first[k] = r[k] = add8(s[k], p[k] >> 1);
  return _mm_xor_si128(load16(first), _mm_set1_epi8(-1));
}

// Units of 3 bytes and more go a pixel at a time: a 4-byte (8-byte) load
// of the filtered pixel and of the one above, the two-instruction chain, and
// a 4-byte (8-byte) store, whose bytes past a 3-byte (6-byte) pixel the next
// pixel's store writes again. Fewer instructions than placing pixels in a
// block, so two rows side by side can overlap fully.
template <size_t kU>
struct PixelMoves {
  static constexpr size_t kBytes = kU <= 4 ? 4 : 8;
  static __m128i load(const unsigned char* src) {
    if (kBytes == 4) {
      int32_t v;
      memcpy(&v, src, 4);
      return _mm_cvtsi32_si128(v);
    }
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
  }
  static void store(unsigned char* dst, __m128i v) {
    if (kBytes == 4) {
      const int32_t w = _mm_cvtsi128_si32(v);
      memcpy(dst, &w, 4);
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), v);
    }
  }
};

template <size_t kU>
inline __m128i average_pixel(__m128i na, const unsigned char* s, const unsigned char* p, __m128i ones) {
  typedef PixelMoves<kU> M;
  return _mm_sub_epi8(_mm_avg_epu8(na, _mm_xor_si128(M::load(p), ones)), M::load(s));
}

template <size_t kU>
void unfilter_average_fast(unsigned char* r, const unsigned char* s, const unsigned char* p, size_t n) {
  constexpr size_t kBlock = 16 / kU * kU;
  const __m128i mask = unit_mask<kU>();
  const __m128i ones = _mm_set1_epi8(-1);
  if (n < kU) return;
  __m128i na = average_head<kU>(r, s, p);
  size_t i = kU;
  if (kU >= 3) {
    // The store's bytes past the pixel stand on input already read when the
    // output is behind the input at all, or apart from it.
    typedef PixelMoves<kU> M;
    if (wide_stores<16 - (M::kBytes - kU)>(r, s, n)) {
      for (; i + M::kBytes <= n; i += kU) {
        na = average_pixel<kU>(na, s + i, p + i, ones);
        M::store(r + i, _mm_xor_si128(na, ones));
      }
    }
    for (; i < n; ++i) r[i] = add8(s[i], (r[i - kU] + p[i]) >> 1);
    return;
  }
  const bool wide = wide_stores<kBlock>(r, s, n);
  for (; i + 16 <= n; i += kBlock) {
    const __m128i out = average_block<kU>(&na, load16(s + i), _mm_xor_si128(load16(p + i), ones), mask);
    store_block<kBlock>(r + i, _mm_xor_si128(out, ones), wide);
  }
  for (; i < n; ++i) r[i] = add8(s[i], (r[i - kU] + p[i]) >> 1);
}

// Two rows that both use Average, r1 below r0, side by side: each row's
// chain is serial, but the two are independent of each other block by block,
// so the processor runs one in the other's waits. The lower row takes the
// upper row's block from the register. The output rows lie apart from the
// inputs and from each other.
template <size_t kU>
void unfilter_average_pair_fast(unsigned char* r0, const unsigned char* s0, const unsigned char* p0,
                                unsigned char* r1, const unsigned char* s1, size_t n) {
  constexpr size_t kBlock = 16 / kU * kU;
  const __m128i mask = unit_mask<kU>();
  const __m128i ones = _mm_set1_epi8(-1);
  if (n < kU) return;
  __m128i na0 = average_head<kU>(r0, s0, p0);
  __m128i na1 = average_head<kU>(r1, s1, r0);
  size_t i = kU;
  if (kU >= 3) {
    typedef PixelMoves<kU> M;
    for (; i + M::kBytes <= n; i += kU) {
      na0 = average_pixel<kU>(na0, s0 + i, p0 + i, ones);
      // The lower row's above is this pixel, complemented already.
      na1 = _mm_sub_epi8(_mm_avg_epu8(na1, na0), M::load(s1 + i));
      M::store(r0 + i, _mm_xor_si128(na0, ones));
      M::store(r1 + i, _mm_xor_si128(na1, ones));
    }
  }
  for (; kU < 3 && i + 16 <= n; i += kBlock) {
    const __m128i out0 = average_block<kU>(&na0, load16(s0 + i), _mm_xor_si128(load16(p0 + i), ones), mask);
    const __m128i out1 = average_block<kU>(&na1, load16(s1 + i), out0, mask);
    store_bytes<16>(r0 + i, _mm_xor_si128(out0, ones));
    store_bytes<16>(r1 + i, _mm_xor_si128(out1, ones));
  }
  for (size_t j = i; j < n; ++j) r0[j] = add8(s0[j], (r0[j - kU] + p0[j]) >> 1);
  for (size_t j = i; j < n; ++j) r1[j] = add8(s1[j], (r1[j - kU] + r0[j]) >> 1);
}
#endif

#ifdef DAXO_UNFILTER_NEON
// Vector kernels for ARM with NEON. A pixel at a time in the low bytes of a
// 64-bit vector: 8 bytes are loaded while they lie inside the row, and only
// the pixel's own bytes are stored, after its loads, so the kernels are safe
// in place. The lanes are independent, so the bytes above the pixel do not
// matter. The halving add is the floor average Average needs, which makes
// its chain from pixel to pixel two instructions, as Sub's is one.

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
#endif

// kFast: the vector kernels where this build has them; the plain kernels
// are the reference they are held against.
template <size_t kU, bool kFast>
unsigned unfilter_row_unit(unsigned char* r, const unsigned char* s, const unsigned char* p, size_t unit,
                           unsigned char type, size_t n) {
#ifdef DAXO_UNFILTER_VECTOR
  // The vector kernels take whole pixels of a unit known at compile time.
  const bool vector = kFast && kU != 0 && n % (kU ? kU : 1) == 0;
#endif
  if (type == 4 && !p) type = 1;  // Paeth with a zero row above predicts a
  switch (type) {
    case 0:
      move_bytes(r, s, n);  // in place the ranges overlap
      return 0;
    case 1:
#ifdef DAXO_UNFILTER_VECTOR
      if (vector) {
        unfilter_sub_fast<kU ? kU : 1>(r, s, n);
        return 0;
      }
#endif
      unfilter_sub<kU>(r, s, n, unit);
      return 0;
    case 2:
      if (p) {
#ifdef DAXO_UNFILTER_VECTOR
        if (kFast) {
          unfilter_up_fast(r, s, p, n);
          return 0;
        }
#endif
        unfilter_up(r, s, p, n);
      } else {
        move_bytes(r, s, n);
      }
      return 0;
    case 3:
      if (p) {
#ifdef DAXO_UNFILTER_VECTOR
        if (vector) {
          unfilter_average_fast<kU ? kU : 1>(r, s, p, n);
          return 0;
        }
#endif
        unfilter_average<kU>(r, s, p, n, unit);
      } else {
        unfilter_average_first<kU>(r, s, n, unit);
      }
      return 0;
    case 4:
      if (kFast)
        unfilter_paeth<kU>(r, s, p, n, unit);
      else
        unfilter_paeth_scalar<kU>(r, s, p, n, unit);
      return 0;
    default:
      return kErrIllegalFilterType;
  }
}

template <bool kFast>
unsigned unfilter_row_dispatch(unsigned char* recon, const unsigned char* scanline, const unsigned char* precon,
                               unsigned bytewidth, unsigned char filter_type, unsigned length) {
  switch (bytewidth) {
    case 1: return unfilter_row_unit<1, kFast>(recon, scanline, precon, 1, filter_type, length);
    case 2: return unfilter_row_unit<2, kFast>(recon, scanline, precon, 2, filter_type, length);
    case 3: return unfilter_row_unit<3, kFast>(recon, scanline, precon, 3, filter_type, length);
    case 4: return unfilter_row_unit<4, kFast>(recon, scanline, precon, 4, filter_type, length);
    case 6: return unfilter_row_unit<6, kFast>(recon, scanline, precon, 6, filter_type, length);
    case 8: return unfilter_row_unit<8, kFast>(recon, scanline, precon, 8, filter_type, length);
    default:
      return unfilter_row_unit<0, kFast>(recon, scanline, precon, bytewidth ? bytewidth : 1, filter_type,
                                         length);
  }
}

// Rows written before a failure are reported so the caller can clear the rest.
unsigned unfilter_rows_counted(unsigned char* out, const unsigned char* in, unsigned w, unsigned h,
                               unsigned bpp, uint32_t group, uint64_t* rows_done) {
  const size_t linebytes = static_cast<size_t>((uint64_t{w} * bpp + 7) / 8);
  const size_t unit = bpp < 8 ? 1 : (bpp + 7) / 8;
  // Rows go two at a time where the output lies apart from the input (the
  // in-place callers go a row at a time) and neither has a bad type, so a
  // failure still leaves exactly the rows before it.
  const uintptr_t out_at = reinterpret_cast<uintptr_t>(out), in_at = reinterpret_cast<uintptr_t>(in);
  const bool apart = out_at >= in_at + uint64_t{h} * (linebytes + 1) || in_at >= out_at + uint64_t{h} * linebytes;
  const unsigned char* prev = nullptr;
  for (uint64_t y = 0; y < h;) {
    if (group != 0 && y % group == 0) prev = nullptr;
    const unsigned char* src = in + y * (linebytes + 1);
    unsigned char* dst = out + y * linebytes;
    const unsigned char* below = src + linebytes + 1;
    if (apart && y + 1 < h && !(group != 0 && (y + 1) % group == 0) && src[0] <= 4 && below[0] <= 4) {
      unfilter_row_pair(dst, src + 1, prev, src[0], dst + linebytes, below + 1, below[0],
                        static_cast<unsigned>(unit), static_cast<unsigned>(linebytes));
      prev = dst + linebytes;
      y += 2;
      continue;
    }
    const unsigned error = unfilter_row(dst, src + 1, prev, static_cast<unsigned>(unit), src[0],
                                        static_cast<unsigned>(linebytes));
    if (error) {
      *rows_done = y;
      return error;
    }
    prev = dst;
    y += 1;
  }
  *rows_done = h;
  return 0;
}

template <size_t kB>
void deinterlace_bytes(unsigned char* out, const unsigned char* in, unsigned w, const unsigned passw[7],
                       const unsigned passh[7], const unsigned passstart[8], size_t bytewidth) {
  const size_t bw = kB ? kB : bytewidth;
  for (int i = 0; i < 7; ++i) {
    const unsigned char* src = in + passstart[i];
    for (uint64_t y = 0; y < passh[i]; ++y) {
      unsigned char* dst = out + ((kAdam7Iy[i] + y * kAdam7Dy[i]) * w + kAdam7Ix[i]) * bw;
      const size_t step = kAdam7Dx[i] * bw;
      for (uint64_t x = 0; x < passw[i]; ++x) {
        memcpy(dst, src, bw);
        dst += step;
        src += bw;
      }
    }
  }
}

}  // namespace

uint64_t filtered_data_size(unsigned w, unsigned h, const LodePNGColorMode* mode) {
  const uint64_t bpp = lodepng_get_bpp(mode);
  return h * ((w / 8) * bpp + 1 + ((w & 7) * bpp + 7) / 8);
}

unsigned unfilter_row(unsigned char* recon, const unsigned char* scanline, const unsigned char* precon,
                      unsigned bytewidth, unsigned char filter_type, unsigned length) {
  return unfilter_row_dispatch<true>(recon, scanline, precon, bytewidth, filter_type, length);
}

unsigned unfilter_row_pair(unsigned char* r0, const unsigned char* s0, const unsigned char* p0, unsigned char t0,
                           unsigned char* r1, const unsigned char* s1, unsigned char t1, unsigned bytewidth,
                           unsigned length) {
#ifdef DAXO_UNFILTER_SSE2
  if (t0 == 3 && t1 == 3 && p0 && bytewidth != 0 && length % bytewidth == 0) {
    switch (bytewidth) {
      case 1: unfilter_average_pair_fast<1>(r0, s0, p0, r1, s1, length); return 0;
      case 2: unfilter_average_pair_fast<2>(r0, s0, p0, r1, s1, length); return 0;
      case 3: unfilter_average_pair_fast<3>(r0, s0, p0, r1, s1, length); return 0;
      case 4: unfilter_average_pair_fast<4>(r0, s0, p0, r1, s1, length); return 0;
      case 6: unfilter_average_pair_fast<6>(r0, s0, p0, r1, s1, length); return 0;
      case 8: unfilter_average_pair_fast<8>(r0, s0, p0, r1, s1, length); return 0;
      default: break;
    }
  }
#endif
  if (t0 == 4 && t1 == 4 && p0 && bytewidth != 0 && length % bytewidth == 0) {
    size_t done = 0;
    switch (bytewidth) {
      case 2: done = unfilter_paeth_pair_lanes<2>(r0, s0, p0, r1, s1, length); break;
      case 3: done = unfilter_paeth_pair_lanes<3>(r0, s0, p0, r1, s1, length); break;
      case 4: done = unfilter_paeth_pair_lanes<4>(r0, s0, p0, r1, s1, length); break;
      case 6: done = unfilter_paeth_pair_lanes<6>(r0, s0, p0, r1, s1, length); break;
      case 8: done = unfilter_paeth_pair_lanes<8>(r0, s0, p0, r1, s1, length); break;
      default: break;
    }
    if (done) {
      // The rest of both rows byte by byte, the upper row first.
      const size_t u = bytewidth;
      for (size_t i = done; i < length; ++i) r0[i] = add8(s0[i], paeth_choice(r0[i - u], p0[i], p0[i - u]));
      for (size_t i = done; i < length; ++i) r1[i] = add8(s1[i], paeth_choice(r1[i - u], r0[i], r0[i - u]));
      return 0;
    }
  }
  const unsigned error = unfilter_row(r0, s0, p0, bytewidth, t0, length);
  return error ? error : unfilter_row(r1, s1, r0, bytewidth, t1, length);
}

unsigned unfilter_row_reference(unsigned char* recon, const unsigned char* scanline, const unsigned char* precon,
                                unsigned bytewidth, unsigned char filter_type, unsigned length) {
  return unfilter_row_dispatch<false>(recon, scanline, precon, bytewidth, filter_type, length);
}

unsigned unfilter_rows(unsigned char* out, const unsigned char* in, unsigned w, unsigned h, unsigned bpp,
                       uint32_t group_rows) {
  uint64_t rows_done;
  return unfilter_rows_counted(out, in, w, h, bpp, group_rows, &rows_done);
}

void strip_row_padding(unsigned char* out, const unsigned char* in, unsigned olinebits, unsigned ilinebits,
                       unsigned h) {
  if (ilinebits % 8 != 0 || olinebits > ilinebits) {
    // Input rows not byte aligned: only direct callers ask for this.
    const uint64_t keep = olinebits < ilinebits ? olinebits : ilinebits;
    uint64_t ibp = 0, obp = 0;
    for (unsigned y = 0; y < h; ++y) {
      for (uint64_t b = 0; b < keep; ++b) write_bit_msb_first(&obp, out, read_bit_msb_first(&ibp, in));
      ibp += ilinebits - keep;
    }
    return;
  }
  // Output bits gather in a small accumulator and leave a byte at a time; a
  // row that starts on a byte boundary of the output is a plain move. The
  // bits after the last pixel of the final byte are written as zero.
  const size_t ibytes = ilinebits / 8;
  const size_t full = olinebits / 8;
  const unsigned rest = olinebits % 8;
  uint32_t acc = 0;
  unsigned nacc = 0;
  size_t o = 0;
  for (uint64_t y = 0; y < h; ++y) {
    const unsigned char* src = in + y * ibytes;
    if (nacc == 0) {
      move_bytes(out + o, src, full);
      o += full;
    } else {
      for (size_t j = 0; j < full; ++j) {
        acc = (acc << 8) | src[j];
        out[o++] = static_cast<unsigned char>(acc >> nacc);
        acc &= (1u << nacc) - 1;
      }
    }
    if (rest) {
      acc = (acc << rest) | (static_cast<unsigned>(src[full]) >> (8 - rest));
      nacc += rest;
      if (nacc >= 8) {
        nacc -= 8;
        out[o++] = static_cast<unsigned char>(acc >> nacc);
        acc &= (1u << nacc) - 1;
      }
    }
  }
  if (nacc) out[o] = static_cast<unsigned char>(acc << (8 - nacc));
}

void deinterlace_adam7(unsigned char* out, const unsigned char* in, unsigned w, unsigned h, unsigned bpp) {
  unsigned passw[7], passh[7], filter_passstart[8], padded_passstart[8], passstart[8];
  if (!adam7_pass_geometry(passw, passh, filter_passstart, padded_passstart, passstart, w, h, bpp)) return;
  if (bpp >= 8) {
    const size_t bytewidth = bpp / 8;
    switch (bytewidth) {
      case 1: deinterlace_bytes<1>(out, in, w, passw, passh, passstart, 1); break;
      case 2: deinterlace_bytes<2>(out, in, w, passw, passh, passstart, 2); break;
      case 3: deinterlace_bytes<3>(out, in, w, passw, passh, passstart, 3); break;
      case 4: deinterlace_bytes<4>(out, in, w, passw, passh, passstart, 4); break;
      case 6: deinterlace_bytes<6>(out, in, w, passw, passh, passstart, 6); break;
      case 8: deinterlace_bytes<8>(out, in, w, passw, passh, passstart, 8); break;
      default: deinterlace_bytes<0>(out, in, w, passw, passh, passstart, bytewidth); break;
    }
    return;
  }
  const uint64_t olinebits = uint64_t{w} * bpp;
  for (int i = 0; i < 7; ++i) {
    uint64_t ibp = uint64_t{passstart[i]} * 8;
    for (uint64_t y = 0; y < passh[i]; ++y) {
      const uint64_t row = kAdam7Iy[i] + y * kAdam7Dy[i];
      for (uint64_t x = 0; x < passw[i]; ++x) {
        uint64_t obp = row * olinebits + (kAdam7Ix[i] + x * kAdam7Dx[i]) * bpp;
        for (unsigned b = 0; b < bpp; ++b) or_bit_msb_first(&obp, out, read_bit_msb_first(&ibp, in));
      }
    }
  }
}

unsigned reconstruct_scanlines(unsigned char* out, unsigned char* in, unsigned w, unsigned h,
                               const LodePNGInfo* info, uint32_t group_rows) {
  const unsigned bpp = lodepng_get_bpp(&info->color_mode);
  if (bpp == 0) return kErrIllegalColorType;
  // The output is left exactly as if it had been zeroed first: bytes no step
  // writes, and the rows after a bad filter type, read as zero.
  const uint64_t rawsize = packed_size(w, h, bpp);

  if (info->interlace_method != 1) {
    const uint64_t linebits = uint64_t{w} * bpp;
    if (bpp < 8 && linebits % 8 != 0) {
      const uint64_t linebytes = (linebits + 7) / 8;
      const unsigned error = unfilter_rows(in, in, w, h, bpp, group_rows);
      if (error) {
        memset(out, 0, rawsize);
        return error;
      }
      strip_row_padding(out, in, static_cast<unsigned>(linebits), static_cast<unsigned>(linebytes * 8), h);
      return 0;
    }
    uint64_t rows_done;
    const unsigned error = unfilter_rows_counted(out, in, w, h, bpp, group_rows, &rows_done);
    if (error) {
      const uint64_t linebytes = linebits / 8;
      memset(out + rows_done * linebytes, 0, (h - rows_done) * linebytes);
    }
    return error;
  }

  unsigned passw[7], passh[7], filter_passstart[8], padded_passstart[8], passstart[8];
  if (!adam7_pass_geometry(passw, passh, filter_passstart, padded_passstart, passstart, w, h, bpp))
    return kErrTooManyPixels;
  for (int i = 0; i < 7; ++i) {
    if (passh[i] == 0) continue;
    const unsigned error =
        unfilter_rows(in + padded_passstart[i], in + filter_passstart[i], passw[i], passh[i], bpp, group_rows);
    if (error) {
      memset(out, 0, rawsize);
      return error;
    }
    if (bpp < 8) {
      const uint64_t linebits = uint64_t{passw[i]} * bpp;
      strip_row_padding(in + passstart[i], in + padded_passstart[i], static_cast<unsigned>(linebits),
                        static_cast<unsigned>((linebits + 7) / 8 * 8), passh[i]);
    }
  }
  if (bpp < 8) memset(out, 0, rawsize);  // pixels are ORed in bit by bit
  deinterlace_adam7(out, in, w, h, bpp);
  return 0;
}

// Rows are unfiltered into a ring of three rows, two at a time where they
// allow it, and each converted at once; the scanlines are only read. Before any row a bad filter type is
// looked for, and the rows are then made again the plain way, so that the
// caller gets what the decode without this shortcut leaves: the packed
// pixels of the rows before, zeros after.
unsigned unfilter_and_convert_rows(unsigned char* out, unsigned char* ring, unsigned char* in, unsigned w,
                                   unsigned h, const LodePNGInfo* info, uint32_t group) {
  const unsigned bpp = lodepng_get_bpp(&info->color_mode);
  const size_t linebytes = static_cast<size_t>(uint64_t{w} * bpp / 8);
  const size_t unit = bpp / 8;
  const size_t stride = size_t{w} * 4;
  Rgba8Rows rows;
  rgba8_rows_init(&rows, &info->color_mode);
  const unsigned char* prev = nullptr;
  for (uint64_t y = 0; y < h;) {
    if (group != 0 && y % group == 0) prev = nullptr;
    const unsigned char* src = in + y * (linebytes + 1);
    unsigned char* row = ring + (y % 3) * linebytes;
    const bool pair = y + 1 < h && !(group != 0 && (y + 1) % group == 0);
    const unsigned char* below = src + linebytes + 1;
    if (src[0] > 4 || (pair && below[0] > 4)) return reconstruct_scanlines(out, in, w, h, info, group);
    if (pair) {
      unsigned char* next = ring + ((y + 1) % 3) * linebytes;
      unfilter_row_pair(row, src + 1, prev, src[0], next, below + 1, below[0], static_cast<unsigned>(unit),
                        static_cast<unsigned>(linebytes));
      rgba8_rows_convert(&rows, out + y * stride, row, w);
      rgba8_rows_convert(&rows, out + (y + 1) * stride, next, w);
      prev = next;
      y += 2;
    } else {
      unfilter_row(row, src + 1, prev, static_cast<unsigned>(unit), src[0], static_cast<unsigned>(linebytes));
      rgba8_rows_convert(&rows, out + y * stride, row, w);
      prev = row;
      y += 1;
    }
  }
  g_palettesize = 0;  // as the whole-image conversion leaves it
  return 0;
}

bool converts_rows_to_rgba8(const LodePNGState* state) {
  const LodePNGColorMode* raw = &state->raw_mode;
  const LodePNGColorMode* stored = &state->image_info.color_mode;
  return state->decoder_settings.convert_color && raw->color_type == LCT_RGBA && raw->bit_depth == 8 &&
         state->image_info.interlace_method == 0 && !color_modes_match(raw, stored) &&
         rgba8_rows_supported(stored);
}

namespace {

// Whether the scanlines of a row-converted decode can be inflated into the
// tail of the RGBA output itself, and at which offset *base. With L bytes a
// row, the scanlines start at base = 4wh - (L + 1)h. Row y is read into the
// ring before RGBA row y is written, which ends at 4w(y + 1), while the first
// scanline still to be read starts at base + (L + 1)(y + 1): the row never
// reaches it when (4w - L - 1)(y + 1) <= (4w - L - 1)h, that is for every
// y < h as soon as 4w >= L + 1, which every mode of up to 3 bytes a pixel
// meets at any width (a 1-pixel RGB row with equality: the last byte of RGBA
// row y is the byte before scanline y + 1). The buffer is taken before the
// stream is inflated, so only when the compressed data could inflate to its
// size, the bound the scanlines' own buffer keeps.
bool scanlines_fit_in_output(unsigned w, unsigned h, uint64_t expected, uint64_t reachable,
                             const LodePNGInfo* info, uint64_t* base) {
  const uint64_t rgba_row = uint64_t{w} * 4;
  const uint64_t rgba_size = rgba_row * h;
  const uint64_t line = uint64_t{w} * lodepng_get_bpp(&info->color_mode) / 8;
  if (h == 0 || rgba_row < line + 1 || expected != (line + 1) * h || rgba_size > reachable) return false;
  *base = rgba_size - expected;
  return true;
}

}  // namespace

void inflate_and_reconstruct(unsigned char** out, unsigned w, unsigned h, LodePNGState* state,
                             const unsigned char* compressed, unsigned compressed_size, ucvector* owner,
                             const DecodeOptions& options, bool* converted) {
  *out = nullptr;
  if (converted) *converted = false;
  const LodePNGInfo* info = &state->image_info;
  const unsigned bpp = lodepng_get_bpp(&info->color_mode);
  unsigned error = 0;

  uint64_t expected = 0;
  if (info->interlace_method == 1) {
    unsigned passw[7], passh[7], filter_passstart[8], padded_passstart[8], passstart[8];
    if (adam7_pass_geometry(passw, passh, filter_passstart, padded_passstart, passstart, w, h, bpp)) {
      expected = filter_passstart[7];
    } else {
      error = kErrTooManyPixels;
    }
  } else {
    expected = filtered_data_size(w, h, &info->color_mode);
    if (!fits_u32(expected)) error = kErrTooManyPixels;
  }
  const uint64_t rawsize = packed_size(w, h, bpp);
  if (!fits_u32(rawsize)) error = kErrTooManyPixels;

  // Reserve what the image needs, but never more than the compressed data
  // could possibly inflate to (a deflate code of 1 bit for a length symbol
  // and 1 for a distance produce 258 bytes from 2 bits: at most 1032 bytes a
  // byte), so a tiny file declaring a huge image cannot make us allocate it.
  const uint64_t reachable = uint64_t{compressed_size} * 1032u + 1024u;
  const LodePNGDecompressSettings& inflate_settings = state->decoder_settings.inflate_settings;
  const bool hooked = inflate_settings.zlib_hook || inflate_settings.inflate_hook;
  const bool filterless = options.rows_filterless();

  // The output buffer has the RGBA image's size, as the conversion's own
  // has; it holds the packed pixels, which are smaller, only after a bad
  // filter type. The ring of rows is a buffer apart: the output's size
  // stays what callers and the allocator have always seen.
  const uint64_t ring64 = 3 * (uint64_t{w} * bpp / 8);
  const bool by_rows = !error && !filterless && converted && ring64 <= SIZE_MAX && converts_rows_to_rgba8(state);
  // Without a hook the inflater fills a caller's buffer of max_output bytes
  // in place and never moves it, so the scanlines can lie in the output.
  uint64_t base = 0;
  if (by_rows && !hooked && scanlines_fit_in_output(w, h, expected, reachable, info, &base)) {
    // The image is only ever held once: the scanlines inflate into the tail
    // of the RGBA buffer, and each row, unfiltered into the ring, lands at
    // the head behind every scanline still to be read.
    const size_t rgba_size = static_cast<size_t>(base + expected);
    unsigned char* image = static_cast<unsigned char*>(malloc(rgba_size));
    unsigned char* ring = nullptr;
    unsigned char* scanlines = nullptr;
    unsigned length = static_cast<unsigned>(expected);
    if (!image) error = kErrAlloc;
    if (!error) {
      scanlines = image + base;
      error = decompress_zlib_data_bounded(&scanlines, &length, compressed, compressed_size, &inflate_settings,
                                           options.inflate_options(static_cast<unsigned>(expected)));
    }
    if (!error && length != expected) error = kErrDecompressedSize;
    ucvector_free(owner);
    if (!error) {
      ring = static_cast<unsigned char*>(malloc(static_cast<size_t>(ring64)));
      if (!ring) error = kErrAlloc;
    }
    if (error) {
      free(image);
    } else {
      *out = image;
      // A bad filter type anywhere: the rows are made the plain way, before
      // any row is converted, so the caller gets the packed pixels of the rows
      // before it and zeros after. The packed rows are shorter than the
      // scanlines and lie behind them, which the kernels allow in place.
      const size_t stride = static_cast<size_t>(expected / h);
      bool filters_ok = true;
      for (size_t y = 0; y < h; ++y) filters_ok &= scanlines[y * stride] <= 4;
      if (filters_ok) {
        error = unfilter_and_convert_rows(image, ring, scanlines, w, h, info, options.group_rows());
        if (!error) *converted = true;
      } else {
        error = reconstruct_scanlines(image, scanlines, w, h, info, options.group_rows());
      }
      free(ring);
    }
    state->last_error = error;
    return;
  }

  ucvector scanlines;
  ucvector_open(&scanlines);
  const uint64_t reserve = expected < reachable ? expected : reachable;
  // Exactly that: the growth step's 128 KiB would be most of a small image's
  // memory traffic.
  if (!error && !ucvector_reserve_exact(&scanlines, static_cast<unsigned>(reserve ? reserve : 1))) error = kErrAlloc;
  if (!error) {
    // Bounded by the declared size: more would be error 91 anyway, and a
    // stream that inflates far beyond it must not take the memory first.
    // The inflater takes a pre-sized buffer's room from the length it is
    // handed, so the reservation is passed as that length: it then fills the
    // buffer in place instead of allocating and growing one of its own. A
    // hook still gets the empty buffer's length, 0, as it always has.
    if (!hooked) scanlines.length = scanlines.capacity;
    error = decompress_zlib_data_bounded(&scanlines.bytes, &scanlines.length, compressed, compressed_size,
                                         &inflate_settings, options.inflate_options(static_cast<unsigned>(expected)));
  }
  if (filterless) expected = expected >= h ? expected - h : 0;
  if (!error && scanlines.length != expected) error = kErrDecompressedSize;
  // Without filter bytes the rows are the packed pixels themselves; a state
  // that also claims Adam7 could leave fewer bytes than the image holds.
  if (!error && filterless && expected < rawsize) error = kErrDecompressedSize;
  ucvector_free(owner);

  if (by_rows && !error) {
    *out = static_cast<unsigned char*>(malloc(lodepng_get_raw_size(w, h, &state->raw_mode)));
    unsigned char* ring = *out ? static_cast<unsigned char*>(malloc(static_cast<size_t>(ring64))) : nullptr;
    if (!ring) {
      free(*out);
      *out = nullptr;
      error = kErrAlloc;
    } else {
      error = unfilter_and_convert_rows(*out, ring, scanlines.bytes, w, h, info, options.group_rows());
      free(ring);
      if (!error) *converted = true;
    }
  } else {
    if (!error) {
      *out = static_cast<unsigned char*>(malloc(rawsize ? rawsize : 1));
      if (!*out) error = kErrAlloc;
    }
    if (!error) {
      if (filterless) {
        move_bytes(*out, scanlines.bytes, rawsize);
      } else {
        error = reconstruct_scanlines(*out, scanlines.bytes, w, h, info, options.group_rows());
      }
    }
  }
  ucvector_free(&scanlines);
  state->last_error = error;
}

void inflate_and_reconstruct(unsigned char** out, unsigned w, unsigned h, LodePNGState* state,
                             ucvector* compressed, const DecodeOptions& options) {
  inflate_and_reconstruct(out, w, h, state, compressed->bytes, compressed->length, compressed, options, nullptr);
}

}  // namespace daxo
