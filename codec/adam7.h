// libdaxo - Adam7 pass geometry and MSB-first bit access, shared by scanline
// filtering (encoder) and scanline reconstruction (decoder); the pass
// extraction and row padding, each beside its inverse.
//
// A pass image is laid out like a plain image of its own size. Three layouts
// are used for the seven passes one after another: filtered (each row led by
// its filter-type byte), padded (rows of whole bytes, no filter byte) and
// packed (pixels back to back, rows not byte aligned). Offsets are 32-bit like
// every size in the codec; the geometry reports whether they fit.
#ifndef DAXO_CODEC_ADAM7_H
#define DAXO_CODEC_ADAM7_H

#include <stddef.h>
#include <stdint.h>

namespace daxo {

constexpr unsigned kAdam7Ix[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr unsigned kAdam7Iy[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr unsigned kAdam7Dx[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr unsigned kAdam7Dy[7] = {8, 8, 8, 4, 4, 2, 2};

/* Widths and heights of the passes (a pass without columns or rows is 0 x 0)
   and the running start offsets of every pass in the three layouts; entry 7
   is the total. Returns 0 when a total does not fit in 32 bits, in which case
   the offsets must not be used. */
unsigned adam7_pass_geometry(unsigned passw[7], unsigned passh[7], unsigned filter_passstart[8],
                             unsigned padded_passstart[8], unsigned passstart[8], unsigned w,
                             unsigned h, unsigned bpp);

/* Encoder side of the Adam7 passes: the seven packed pass images one after
   another, at the packed offsets of adam7_pass_geometry. */
void interlace_adam7(unsigned char* out, const unsigned char* in, unsigned w, unsigned h, unsigned bpp);

/* Decoder side: the seven packed pass images at `in` (packed offsets) put
   back together into the w x h image. For bpp below 8 the bits are ORed in,
   so `out` must be zeroed first. */
void deinterlace_adam7(unsigned char* out, const unsigned char* in, unsigned w, unsigned h, unsigned bpp);

/* Rows of `ilinebits` bits packed back to back become rows of `olinebits`
   bits, the extra bits zero. */
void add_row_padding(unsigned char* out, const unsigned char* in, size_t olinebits, size_t ilinebits,
                     unsigned h);
/* The inverse: rows of `ilinebits` bits become rows of `olinebits` bits
   packed back to back; the bits after the last pixel of the final byte are
   zero. The output may lie at or behind the input in the same buffer. */
void strip_row_padding(unsigned char* out, const unsigned char* in, unsigned olinebits, unsigned ilinebits,
                       unsigned h);

/* Bit positions are 64-bit so that images near the 4 GiB limit at one bit per
   pixel still address every bit. Bit 7 of a byte comes first. */
static inline unsigned char read_bit_msb_first(uint64_t* bitpos, const unsigned char* bits) {
  const unsigned char bit = static_cast<unsigned char>((bits[*bitpos >> 3] >> (7 - (*bitpos & 7))) & 1u);
  ++*bitpos;
  return bit;
}

/* Sets or clears the bit, so the buffer need not be zeroed beforehand. */
static inline void write_bit_msb_first(uint64_t* bitpos, unsigned char* bits, unsigned char bit) {
  const unsigned char mask = static_cast<unsigned char>(1u << (7 - (*bitpos & 7)));
  if (bit) {
    bits[*bitpos >> 3] = static_cast<unsigned char>(bits[*bitpos >> 3] | mask);
  } else {
    bits[*bitpos >> 3] = static_cast<unsigned char>(bits[*bitpos >> 3] & ~mask);
  }
  ++*bitpos;
}

/* Sets the bit when it is 1 and leaves the buffer alone otherwise, for a
   buffer zeroed beforehand. Any unsigned position: the decoder's are 64-bit. */
template <class Position>
inline void or_bit_msb_first(Position* bitpos, unsigned char* bits, unsigned char bit) {
  if (bit) bits[*bitpos >> 3] = static_cast<unsigned char>(bits[*bitpos >> 3] | (1u << (7 - (*bitpos & 7))));
  ++*bitpos;
}

}  // namespace daxo

#endif
