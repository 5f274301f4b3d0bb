// libdaxo - conversion into RGBA 8 one row at a time, for the decoder, which
// converts each row as soon as it is unfiltered, while it is still in cache.
//
// It covers the stored modes that lodepng_convert turns into RGBA 8 with
// plain byte moves, and gives its bytes: the same kernels serve both.
#ifndef DAXO_COLOR_RGBA8_ROWS_H
#define DAXO_COLOR_RGBA8_ROWS_H

#include <stddef.h>

#include "color/color_mode.h"

namespace daxo {

struct Rgba8Rows {
  const LodePNGColorMode* mode;
  unsigned char colors[256 * 4];  // palette images: RGBA 8 of every index
};

/* 8-bit grey or RGB without a color key, 8-bit grey with alpha, 8-bit palette. */
bool rgba8_rows_supported(const LodePNGColorMode* mode);
/* `mode` must outlive `rows`. */
void rgba8_rows_init(Rgba8Rows* rows, const LodePNGColorMode* mode);
void rgba8_rows_convert(const Rgba8Rows* rows, unsigned char* out, const unsigned char* in, size_t count);
/* The RGB rows' kernel this machine runs, "ssse3" or "portable": a test holds
   it against what the processor offers. */
const char* rgba8_rows_rgb_path();

}  // namespace daxo

#endif
