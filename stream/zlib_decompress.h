// libdaxo - the zlib layer's decompression as the codec calls it: through the
// caller's hook when one is set, optionally bounded in output size.
#ifndef DAXO_STREAM_ZLIB_DECOMPRESS_H
#define DAXO_STREAM_ZLIB_DECOMPRESS_H

#include "stream/zlib.h"

/* Through settings->zlib_hook when set, else lodepng_zlib_decompress. */
unsigned decompress_zlib_data(unsigned char** out, unsigned* outsize, const unsigned char* in,
                              unsigned insize, const LodePNGDecompressSettings* settings);

/* The same, but producing more than max_output bytes fails with 91 before
   the memory for them is taken (unless a hook does the work). */
unsigned decompress_zlib_data_bounded(unsigned char** out, unsigned* outsize, const unsigned char* in,
                                      unsigned insize, const LodePNGDecompressSettings* settings,
                                      unsigned max_output);

#endif
