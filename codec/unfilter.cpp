// libdaxo - unfiltering: the plain kernels, which are the reference, the
// whole-pixel Paeth every target has, and the choice, made once per process
// through base/cpu_features, of the vector kernels for Up, Sub and Average
// in codec/unfilter_sse2.h and codec/unfilter_neon.h.
//
// Design: unfiltering is the decoder's hot loop. The filter type is decided
// once per row and the filter unit (1, 2, 3, 4, 6 or 8 bytes) is a template
// constant, so each kernel is a branch-free loop; the left neighbours live in
// registers, which keeps the store-to-load round trip out of the dependency
// chain. Every kernel also works in place with the output behind its input
// (row y written at y * L while read from y * (L + 1) + 1), which the sub-byte
// and Adam7 paths rely on to need no second buffer: each output byte is
// written only after the input bytes at and before its position were read.
// Two rows of the same type can run side by side, each row's chain filling
// the other's waits, when their outputs lie apart from the input.
#include "codec/unfilter.h"

#include <stdint.h>
#include <string.h>

#include "base/cpu_features.h"
#include "base/error_codes.h"
#include "codec/paeth.h"

#if defined(__SSE2__)
#define DAXO_UNFILTER_SSE2 1
#define DAXO_UNFILTER_VECTOR 1
#elif defined(__ARM_NEON)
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

// The byte-by-byte predictor, the reference for the Paeth kernels.
template <size_t kU>
void unfilter_paeth_scalar(unsigned char* r, const unsigned char* s, const unsigned char* p, size_t n,
                           size_t unit) {
  const size_t u = kU ? kU : unit;
  const size_t head = u < n ? u : n;
  size_t i = 0;
  for (; i < head; ++i) r[i] = add8(s[i], p[i]);
  for (; i < n; ++i) r[i] = add8(s[i], paeth_choice(r[i - u], p[i], p[i - u]));
}

// Paeth's chain runs through the left neighbour of every byte, so a unit's
// channels are best computed side by side: 16-bit lanes of one vector hold
// a whole pixel (up to 8 bytes) and the chain is one vector op per step.
// Eight bytes are loaded at a time while they lie inside the row; only the
// pixel's own bytes are stored, so the kernel stays safe in place. The rest
// of the row, and units of one byte, take the scalar predictor.
typedef short PixelLanes __attribute__((vector_size(16)));
typedef unsigned char PixelBytes __attribute__((vector_size(8)));

}  // namespace
}  // namespace daxo

#include "codec/unfilter_neon.h"
#include "codec/unfilter_sse2.h"

namespace daxo {
namespace {

// The predictor on whole pixels, in the vector extensions every compiler
// target has; on SSE2 through its own instructions.
inline PixelLanes paeth_lanes(PixelLanes a, PixelLanes b, PixelLanes c) {
#ifdef DAXO_UNFILTER_SSE2
  return paeth_lanes_sse2(a, b, c);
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

}  // namespace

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

bool unfilter_vector_kernels_run() {
#if defined(DAXO_UNFILTER_SSE2)
  static const bool runs = daxo::cpu_features().sse2;
#elif defined(DAXO_UNFILTER_NEON)
  static const bool runs = daxo::cpu_features().neon;
#else
  constexpr bool runs = false;
#endif
  return runs;
}

unsigned unfilter_row(unsigned char* recon, const unsigned char* scanline, const unsigned char* precon,
                      unsigned bytewidth, unsigned char filter_type, unsigned length) {
  if (!unfilter_vector_kernels_run())
    return unfilter_row_dispatch<false>(recon, scanline, precon, bytewidth, filter_type, length);
  return unfilter_row_dispatch<true>(recon, scanline, precon, bytewidth, filter_type, length);
}

unsigned unfilter_row_pair(unsigned char* r0, const unsigned char* s0, const unsigned char* p0, unsigned char t0,
                           unsigned char* r1, const unsigned char* s1, unsigned char t1, unsigned bytewidth,
                           unsigned length) {
  if (!unfilter_vector_kernels_run()) {
    const unsigned error = unfilter_row(r0, s0, p0, bytewidth, t0, length);
    return error ? error : unfilter_row(r1, s1, r0, bytewidth, t1, length);
  }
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

}  // namespace daxo
