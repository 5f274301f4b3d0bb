// libdaxo - scanline filtering for the encoder: pixels to the uncompressed
// scanline data (filter-type byte + filtered row per row), with the
// container's row options. Row padding and the Adam7 passes are in adam7.h.
#ifndef DAXO_CODEC_FILTERS_H
#define DAXO_CODEC_FILTERS_H

#include <stddef.h>
#include <stdint.h>

#include "codec/encode_options.h"
#include "codec/state.h"

namespace daxo {

/* out: h * (1 + L) bytes; in: h rows of L = ceil(w * bpp / 8) bytes. After
   every `group` rows (EncodeOptions::group_rows, 0: never) the row above
   counts as zero again. The brute-force strategy's trial compressions work
   from options.deflate_now() and record into options.report, which must be
   set. */
unsigned filter_scanlines(unsigned char* out, const unsigned char* in, unsigned w, unsigned h,
                          const LodePNGColorMode* mode, const LodePNGEncoderSettings* settings,
                          uint32_t group, const EncodeOptions& options);

/* preProcessScanlines on the encode's options; records into options.report,
   or publishes as it returns when there is none. */
unsigned filter_image(unsigned char** out, unsigned* outsize, const unsigned char* in, unsigned w, unsigned h,
                      const LodePNGInfo* info_png, const LodePNGEncoderSettings* settings,
                      const EncodeOptions& options);

/* One of the five filter types over `length` bytes; prevline null means the
   row above counts as zeros. A type above 4 writes nothing. */
void filter_one_row(unsigned char* out, const unsigned char* scanline, const unsigned char* prevline,
                    size_t length, size_t bytewidth, unsigned char filter_type);

/* Cheap base-2 logarithm for the entropy score; single precision throughout,
   because the score decides ties between filter types. */
float approx_log2(float f);

}  // namespace daxo

#endif
