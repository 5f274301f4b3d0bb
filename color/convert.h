// libdaxo - conversion of whole raw images between color modes, including the
// display's RGB565 and RGB565-with-alpha types.
#ifndef DAXO_COLOR_CONVERT_H
#define DAXO_COLOR_CONVERT_H

#include "color/color_mode.h"

DAXO_EXTERN_C_BEGIN

/* out holds lodepng_get_raw_size(w, h, mode_out) bytes. 0, 82 or 83. */
DAXO_EXPORT unsigned lodepng_convert(unsigned char* out, const unsigned char* in,
                                     const LodePNGColorMode* mode_out, const LodePNGColorMode* mode_in,
                                     unsigned w, unsigned h);

DAXO_EXTERN_C_END

#endif
