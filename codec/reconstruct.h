// libdaxo - scanline reconstruction: inflate the gathered compressed data and
// turn the scanlines into the packed pixels of the stored color mode.
#ifndef DAXO_CODEC_RECONSTRUCT_H
#define DAXO_CODEC_RECONSTRUCT_H

#include <stdint.h>

#include "base/ucvector.h"
#include "codec/decode_options.h"
#include "codec/state.h"

namespace daxo {

/* Failures go to state->last_error; `compressed` is released in every case.
   *out is null after a failure before the output was allocated. The stream
   form, filterless rows and row groups come from the decode's options. */
void inflate_and_reconstruct(unsigned char** out, unsigned w, unsigned h, LodePNGState* state,
                             ucvector* compressed, const DecodeOptions& options);
/* The same from compressed data that `owner` holds, or that lies in the
   input when `owner` is empty; `owner` is released as soon as the data is
   inflated. With `converted` given and converts_rows_to_rgba8 allowing it,
   the image is converted into the raw mode on the way, and *converted tells
   that the decode's conversion is done. */
void inflate_and_reconstruct(unsigned char** out, unsigned w, unsigned h, LodePNGState* state,
                             const unsigned char* compressed, unsigned compressed_size, ucvector* owner,
                             const DecodeOptions& options, bool* converted);
/* Whether the decode's final conversion is into RGBA 8 from a stored mode
   with whole-byte pixels that converts row by row, without interlacing: the
   rows are then unfiltered in place and each converted at once, so the
   packed image is never held whole. */
bool converts_rows_to_rgba8(const LodePNGState* state);
/* Bytes of the scanlines of a w x h image without interlacing, each row led
   by its filter-type byte; 64-bit, so that the caller can refuse a size
   beyond 32 bits. */
uint64_t filtered_data_size(unsigned w, unsigned h, const LodePNGColorMode* mode);
/* group_rows: unfiltering starts again with a zero row above after every
   group of that many rows (DecodeOptions::group_rows); 0: never. */
unsigned reconstruct_scanlines(unsigned char* out, unsigned char* in, unsigned w, unsigned h,
                               const LodePNGInfo* info, uint32_t group_rows);
unsigned unfilter_rows(unsigned char* out, const unsigned char* in, unsigned w, unsigned h, unsigned bpp,
                       uint32_t group_rows);
unsigned unfilter_row(unsigned char* recon, const unsigned char* scanline, const unsigned char* precon,
                      unsigned bytewidth, unsigned char filter_type, unsigned length);
/* Two rows, r1 below r0 (its row above), each with its own filter type;
   rows that both use Average run side by side where the build has vector
   kernels. The outputs lie apart from the inputs and from each other. */
unsigned unfilter_row_pair(unsigned char* r0, const unsigned char* s0, const unsigned char* p0, unsigned char t0,
                           unsigned char* r1, const unsigned char* s1, unsigned char t1, unsigned bytewidth,
                           unsigned length);
/* The same with only the plain byte-by-byte kernels: the reference that the
   vector kernels of unfilter_row are held against. */
unsigned unfilter_row_reference(unsigned char* recon, const unsigned char* scanline, const unsigned char* precon,
                                unsigned bytewidth, unsigned char filter_type, unsigned length);
void strip_row_padding(unsigned char* out, const unsigned char* in, unsigned olinebits, unsigned ilinebits,
                       unsigned h);
void deinterlace_adam7(unsigned char* out, const unsigned char* in, unsigned w, unsigned h, unsigned bpp);

}  // namespace daxo

#endif
