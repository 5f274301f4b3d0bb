// libdaxo - the pixel converter on an explicit record: the engine behind
// lodepng_convert, for callers that already hold their pixel-read options
// and gather the values a conversion publishes.
#ifndef DAXO_COLOR_CONVERT_PIXELS_H
#define DAXO_COLOR_CONVERT_PIXELS_H

#include "base/published.h"
#include "color/color_mode.h"
#include "color/pixel_io.h"

namespace daxo {

/* lodepng_convert with the call's pixel-read options; g_palette and
   g_palettesize, which a conversion hands on to the encoder, go into
   `report`. */
unsigned convert_pixels(unsigned char* out, const unsigned char* in, const LodePNGColorMode* mode_out,
                        const LodePNGColorMode* mode_in, unsigned w, unsigned h, const PixelReadOptions& options,
                        Published& report);

}  // namespace daxo

#endif
