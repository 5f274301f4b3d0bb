// libdaxo - the SSE2 unfilter kernels (x86-64 always has SSE2): Up, Sub,
// Average, two Average rows side by side, and the whole-pixel Paeth
// predictor. Included by codec/unfilter.cpp alone, after its plain kernels,
// whose helpers (add8, PixelLanes) they use; the plain kernels are the
// reference every one is held against.
//
// A block is the whole pixels that fit in 16 bytes; 16 bytes are loaded
// while they lie inside the row, and only the block's own bytes are stored,
// after its loads, so that the kernels stay safe in place. The scalar
// kernels finish the row.
#ifndef DAXO_CODEC_UNFILTER_SSE2_H
#define DAXO_CODEC_UNFILTER_SSE2_H

#ifdef DAXO_UNFILTER_SSE2
#include <emmintrin.h>

namespace daxo {
namespace {

// Paeth on whole pixels with the signed 16-bit maximum and minimum, and
// selections made by masks: fewer instructions than the portable form
// compiles to.
inline PixelLanes paeth_lanes_sse2(PixelLanes a, PixelLanes b, PixelLanes c) {
  const __m128i va = (__m128i)a, vb = (__m128i)b, vc = (__m128i)c, zero = _mm_setzero_si128();
  const __m128i dp = _mm_sub_epi16(vb, vc), dq = _mm_sub_epi16(va, vc), dr = _mm_add_epi16(dp, dq);
  const __m128i pa = _mm_max_epi16(dp, _mm_sub_epi16(zero, dp));
  const __m128i pb = _mm_max_epi16(dq, _mm_sub_epi16(zero, dq));
  const __m128i pc = _mm_max_epi16(dr, _mm_sub_epi16(zero, dr));
  const __m128i b_wins = _mm_cmpgt_epi16(pa, pb);
  const __m128i ab = _mm_xor_si128(va, _mm_and_si128(_mm_xor_si128(va, vb), b_wins));
  const __m128i c_wins = _mm_cmpgt_epi16(_mm_min_epi16(pa, pb), pc);
  return (PixelLanes)_mm_xor_si128(ab, _mm_and_si128(_mm_xor_si128(ab, vc), c_wins));
}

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

}  // namespace
}  // namespace daxo

#endif
#endif
