// libdaxo - the image encoder: pixels to a PNG file, or to a daxo container
// while self_png_ec is set.
#ifndef DAXO_CODEC_ENCODER_H
#define DAXO_CODEC_ENCODER_H

#include "codec/state.h"

DAXO_EXTERN_C_BEGIN

/* *out is malloc'd and belongs to the caller, also after an error. */
DAXO_EXPORT unsigned lodepng_encode(unsigned char** out, unsigned* outsize, const unsigned char* image,
                                    unsigned w, unsigned h, LodePNGState* state);
/* Initialises `state` itself (window and auto_color from the process-wide
   settings at this moment) and cleans it up before returning. */
DAXO_EXPORT unsigned lodepng_encode_memory(unsigned char** out, unsigned* outsize,
                                           const unsigned char* image, unsigned w, unsigned h,
                                           LodePNGColorType colortype, unsigned bitdepth,
                                           LodePNGState* state);
DAXO_EXPORT unsigned lodepng_encode32(unsigned char** out, unsigned* outsize, const unsigned char* image,
                                      unsigned w, unsigned h);
DAXO_EXPORT unsigned lodepng_encode24(unsigned char** out, unsigned* outsize, const unsigned char* image,
                                      unsigned w, unsigned h);

/* Filtered scanline data for the encoder; the caller frees *out, also after an error. */
DAXO_EXPORT unsigned preProcessScanlines(unsigned char** out, unsigned* outsize, const unsigned char* in,
                                         unsigned w, unsigned h, const LodePNGInfo* info_png,
                                         const LodePNGEncoderSettings* settings);

DAXO_EXTERN_C_END

#endif
