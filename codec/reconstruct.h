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
/* Bytes of the scanlines of a w x h image without interlacing, each row led
   by its filter-type byte; 64-bit, so that the caller can refuse a size
   beyond 32 bits. */
uint64_t filtered_data_size(unsigned w, unsigned h, const LodePNGColorMode* mode);
/* group_rows: unfiltering starts again with a zero row above after every
   group of that many rows (DecodeOptions::group_rows); 0: never. */
unsigned reconstruct_scanlines(unsigned char* out, unsigned char* in, unsigned w, unsigned h,
                               const LodePNGInfo* info, uint32_t group_rows);

}  // namespace daxo

#endif
