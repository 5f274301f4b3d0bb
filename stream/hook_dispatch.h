// libdaxo - `deflate` and `inflate`: the raw deflate writer and reader behind
// the compress and decompress settings' hooks (deflate_hook, inflate_hook
// when set, else lodepng_deflate / lodepng_inflate).
//
// These names are also zlib's, with other signatures, so this header cannot be
// included in a file that includes <zlib.h>; callers there use lodepng_deflate
// and lodepng_inflate, and a program linking both libraries lists zlib first.
#ifndef DAXO_STREAM_HOOK_DISPATCH_H
#define DAXO_STREAM_HOOK_DISPATCH_H

#include "stream/zlib.h"

DAXO_EXTERN_C_BEGIN

DAXO_EXPORT unsigned deflate(unsigned char** out, unsigned* outsize, const unsigned char* in, unsigned insize,
                             const LodePNGCompressSettings* settings);
DAXO_EXPORT unsigned inflate(unsigned char** out, unsigned* outsize, const unsigned char* in, unsigned insize,
                             const LodePNGDecompressSettings* settings);

DAXO_EXTERN_C_END

#endif
