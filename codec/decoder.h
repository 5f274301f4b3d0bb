// libdaxo - the image decoder: a PNG file, or a daxo container while
// self_png_dc is set, to pixels in the requested color mode.
#ifndef DAXO_CODEC_DECODER_H
#define DAXO_CODEC_DECODER_H

#include "codec/state.h"

DAXO_EXTERN_C_BEGIN

DAXO_EXPORT unsigned lodepng_inspect(unsigned* w, unsigned* h, LodePNGState* state,
                                     const unsigned char* in, unsigned insize);
/* *out is malloc'd whenever it is not null, also after an error. */
DAXO_EXPORT unsigned lodepng_decode(unsigned char** out, unsigned* w, unsigned* h, LodePNGState* state,
                                    const unsigned char* in, unsigned insize);
DAXO_EXPORT unsigned lodepng_decode_memory(unsigned char** out, unsigned* w, unsigned* h,
                                           const unsigned char* in, unsigned insize,
                                           LodePNGColorType colortype, unsigned bitdepth);
DAXO_EXPORT unsigned lodepng_decode32(unsigned char** out, unsigned* w, unsigned* h,
                                      const unsigned char* in, unsigned insize);
DAXO_EXPORT unsigned lodepng_decode24(unsigned char** out, unsigned* w, unsigned* h,
                                      const unsigned char* in, unsigned insize);

DAXO_EXTERN_C_END

#endif
