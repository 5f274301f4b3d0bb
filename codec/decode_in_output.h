// libdaxo - the row-converted decode into RGBA 8: rows converted as soon as
// they are unfiltered, and the scanlines inflated into the output itself
// where its budget allows.
#ifndef DAXO_CODEC_DECODE_IN_OUTPUT_H
#define DAXO_CODEC_DECODE_IN_OUTPUT_H

#include <stdint.h>

#include "base/ucvector.h"
#include "codec/decode_options.h"
#include "codec/state.h"

namespace daxo {

/* Whether the decode's final conversion is into RGBA 8 from a stored mode
   with whole-byte pixels that converts row by row, without interlacing: the
   rows are then unfiltered in place and each converted at once, so the
   packed image is never held whole. */
bool converts_rows_to_rgba8(const LodePNGState* state);
/* The rows of the w x h scanlines at `in` unfiltered through a ring of three
   rows of `ring` and each converted into RGBA 8 at `out`; on a bad filter
   type the packed pixels instead, as reconstruct_scanlines leaves them. */
unsigned unfilter_and_convert_rows(unsigned char* out, unsigned char* ring, unsigned char* in, unsigned w,
                                   unsigned h, const LodePNGInfo* info, uint32_t group);
/* Whether the `expected` bytes of scanlines can be inflated into the tail of
   the RGBA output, at offset *base, given that the compressed data can
   inflate to at most `reachable` bytes. */
bool scanlines_fit_in_output(unsigned w, unsigned h, uint64_t expected, uint64_t reachable,
                             const LodePNGInfo* info, uint64_t* base);
/* The decode where scanlines_fit_in_output gave `base`: *out gets the RGBA
   image (null after a failure), *converted whether the conversion is done;
   `owner` is released once the data is inflated. Returns the error. */
unsigned decode_in_output(unsigned char** out, unsigned w, unsigned h, const LodePNGInfo* info,
                          const unsigned char* compressed, unsigned compressed_size, ucvector* owner,
                          const LodePNGDecompressSettings& inflate_settings, const DecodeOptions& options,
                          uint64_t expected, uint64_t base, bool* converted);

}  // namespace daxo

#endif
