// libdaxo - the image decoder's internal steps, open to its unit tests: the
// decode from a started cursor, the final color conversion and the size check
// every buffer sized from the header waits for.
#ifndef DAXO_CODEC_DECODER_INTERNAL_H
#define DAXO_CODEC_DECODER_INTERNAL_H

#include "codec/decode_cursor.h"
#include "base/published.h"
#include "codec/state.h"
#include "color/pixel_io.h"

namespace daxo {

struct DecodeOptions;

// Starts `cursor` afresh, then decodes with the call's options, which follow
// the header read on the way; the cursor is left where the decode stopped.
// Records into options->report, or publishes as it returns when there is
// none; writes no process-wide variable on the way.
void read_and_decode_image(unsigned char** out, unsigned* w, unsigned* h, LodePNGState* state,
                           const unsigned char* in, unsigned insize, DecodeCursor* cursor,
                           DecodeOptions* options);
// The decode's last step; returns the low 8 bits of state->last_error. The
// first form reads the pixel-read options from the settings and publishes.
unsigned color_convert(unsigned char** out, unsigned w, unsigned h, LodePNGState* state);
unsigned color_convert(unsigned char** out, unsigned w, unsigned h, LodePNGState* state,
                       const PixelReadOptions& options, daxo::Published& report);

// lodepng_inspect on the call's options, which follow the header as a
// decode's do; records into options->report, or publishes as it returns.
unsigned inspect_with_options(unsigned* w, unsigned* h, LodePNGState* state, const unsigned char* in,
                              unsigned insize, DecodeOptions* options);

// 1 when one of the size computations for a w x h image in the larger of the
// two color modes would wrap in 32 bits.
unsigned image_size_overflows(unsigned w, unsigned h, const LodePNGColorMode* stored,
                              const LodePNGColorMode* raw);

}  // namespace daxo

#endif
