// libdaxo - scanline filtering for the encoder: pixels to the uncompressed
// scanline data (filter-type byte + filtered row per row), with row padding
// for sub-byte pixels, Adam7 passes and the container's row options.
#ifndef DAXO_CODEC_FILTERS_H
#define DAXO_CODEC_FILTERS_H

#include <stddef.h>
#include <stdint.h>

#include "codec/adam7.h"
#include "codec/encoder.h"
#include "codec/state.h"

/* out: h * (1 + L) bytes; in: h rows of L = ceil(w * bpp / 8) bytes. After
   every `group` rows (EncodeOptions::group_rows, 0: never) the row above
   counts as zero again. */
unsigned filter_scanlines(unsigned char* out, const unsigned char* in, unsigned w, unsigned h,
                          const LodePNGColorMode* mode, const LodePNGEncoderSettings* settings,
                          uint32_t group);

/* One of the five filter types over `length` bytes; prevline null means the
   row above counts as zeros. A type above 4 writes nothing. */
void filter_one_row(unsigned char* out, const unsigned char* scanline, const unsigned char* prevline,
                    size_t length, size_t bytewidth, unsigned char filter_type);

/* The Paeth predictor with the standard tie order: a, then b, then c. The
   selections compile to conditional moves; the winner changes from byte to
   byte on real images, so branches would mispredict. */
static inline unsigned char paeth_choice(short a, short b, short c) {
  const int pa = b > c ? b - c : c - b;
  const int pb = a > c ? a - c : c - a;
  const int sum = a + b - c - c;
  const int pc = sum < 0 ? -sum : sum;
  const int ab = pb < pa ? b : a;
  const int pab = pb < pa ? pb : pa;
  return static_cast<unsigned char>(pc < pab ? c : ab);
}

/* Cheap base-2 logarithm for the entropy score; single precision throughout,
   because the score decides ties between filter types. */
float approx_log2(float f);

/* Encoder side of the Adam7 passes: the seven packed pass images one after
   another, at the packed offsets of adam7_pass_geometry. */
void interlace_adam7(unsigned char* out, const unsigned char* in, unsigned w, unsigned h, unsigned bpp);

/* Rows of `ilinebits` bits packed back to back become rows of `olinebits`
   bits, the extra bits zero. */
void add_row_padding(unsigned char* out, const unsigned char* in, size_t olinebits, size_t ilinebits,
                     unsigned h);

#endif
