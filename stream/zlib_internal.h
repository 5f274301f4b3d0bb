// libdaxo - zlib-layer helpers shared inside the library.
#ifndef DAXO_STREAM_ZLIB_INTERNAL_H
#define DAXO_STREAM_ZLIB_INTERNAL_H

#include "stream/inflate_internal.h"
#include "stream/zlib.h"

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

/* RFC 1950 Adler-32 of a byte range, starting from the value 1. */
unsigned adler32_checksum(const unsigned char* data, unsigned length);

#endif
