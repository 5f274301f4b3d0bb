// libdaxo - the zlib layer's decompression as the codec calls it: through the
// caller's hook when one is set, optionally bounded in output size.
#ifndef DAXO_STREAM_ZLIB_DECOMPRESS_H
#define DAXO_STREAM_ZLIB_DECOMPRESS_H

#include "stream/inflate_internal.h"
#include "stream/zlib.h"

namespace daxo {

/* Through settings->zlib_hook when set, else the zlib form of
   lodepng_zlib_decompress (a PNG's stream, whatever self_png_dc says). */
unsigned decompress_zlib_data(unsigned char** out, unsigned* outsize, const unsigned char* in,
                              unsigned insize, const LodePNGDecompressSettings* settings);

/* The same in the stream form of `options`; producing more than
   options.max_output bytes fails with 91 before the memory for them is taken
   (unless a hook does the work). */
unsigned decompress_zlib_data_bounded(unsigned char** out, unsigned* outsize, const unsigned char* in,
                                      unsigned insize, const LodePNGDecompressSettings* settings,
                                      const InflateOptions& options);

}  // namespace daxo

#endif
