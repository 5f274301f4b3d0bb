// libdaxo - reduction of 8-bit channels to RGB565.
#ifndef DAXO_COLOR_RGB565_H
#define DAXO_COLOR_RGB565_H

#include <stdint.h>

#include "base/export.h"

DAXO_EXTERN_C_BEGIN

DAXO_EXPORT unsigned char closest_rb(unsigned char v); /* v & 0xF8 */
DAXO_EXPORT unsigned char closest_g(unsigned char v);  /* v & 0xFC */
DAXO_EXPORT uint16_t RGB16BIT(unsigned char r, unsigned char g, unsigned char b);
/* Ordered dither of one pixel at (x, y); the RGB565 value zero-extended. */
DAXO_EXPORT uint32_t dither_xy(int32_t x, int32_t y, unsigned char r, unsigned char g, unsigned char b);

DAXO_EXTERN_C_END

#endif
