// libdaxo - the color-mode record (color type, bit depth, palette, color key)
// with its init, copy and cleanup functions and the sizes derived from it.
//
// It sits in the color layer because the pixel converter works on it alone;
// the codec records embed it. The layout is part of the C interface: members
// keep their documented order and types. Copies are deep through
// lodepng_color_mode_copy; a plain assignment is shallow.
#ifndef DAXO_COLOR_COLOR_MODE_H
#define DAXO_COLOR_COLOR_MODE_H

#include "base/export.h"

DAXO_EXTERN_C_BEGIN

typedef enum LodePNGColorType {
  LCT_GREY = 0,
  LCT_RGB = 2,
  LCT_PALETTE = 3,
  LCT_GREY_ALPHA = 4,
  LCT_RGBA = 6,
  LCT_RGB565 = 8,   /* one 16-bit value per pixel: red 5, green 6, blue 5 */
  LCT_RGB565A = 12, /* RGB565 followed by 8 bits of alpha, 24 bits per pixel */
  LCT_MAX_OCTET_VALUE = 255
} LodePNGColorType;

typedef struct LodePNGColorMode {
  LodePNGColorType color_type;
  unsigned bit_depth;     /* per channel; per pixel for types 8 and 12 */
  unsigned char* palette; /* RGBA entries, room for at least palette_size */
  unsigned palette_size;  /* 0 to 256 */
  unsigned key_present;
  unsigned key_red;
  unsigned key_green;
  unsigned key_blue;
} LodePNGColorMode;

/* Color modes */
DAXO_EXPORT void lodepng_color_mode_init(LodePNGColorMode* mode);
DAXO_EXPORT void lodepng_color_mode_cleanup(LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_color_mode_copy(LodePNGColorMode* dest, const LodePNGColorMode* source);
DAXO_EXPORT void lodepng_palette_clear(LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_palette_add(LodePNGColorMode* mode, unsigned char r, unsigned char g,
                                         unsigned char b, unsigned char a);
DAXO_EXPORT unsigned check_color_mode_valid(LodePNGColorType colortype, unsigned bitdepth);
DAXO_EXPORT unsigned lodepng_get_channels(const LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_get_bpp(const LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_is_greyscale_type(const LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_is_alpha_type(const LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_is_palette_type(const LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_has_palette_alpha(const LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_can_have_alpha(const LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_get_raw_size(unsigned w, unsigned h, const LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_get_raw_size_lct(unsigned w, unsigned h, LodePNGColorType colortype,
                                              unsigned bitdepth);

DAXO_EXTERN_C_END

#endif
