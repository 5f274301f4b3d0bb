// libdaxo - the color statistics and the automatic color choice on the
// call's pixel-read options, for the encoder, which reads its options once
// as it starts.
#ifndef DAXO_COLOR_COLOR_CHOICE_H
#define DAXO_COLOR_COLOR_CHOICE_H

#include "color/color_profile.h"
#include "color/pixel_io.h"

namespace daxo {

unsigned color_profile_with(LodePNGColorProfile* profile, const unsigned char* image, unsigned w, unsigned h,
                            const LodePNGColorMode* mode, const PixelReadOptions& options);
unsigned auto_choose_color_with(LodePNGColorMode* mode_out, const unsigned char* image, unsigned w, unsigned h,
                                const LodePNGColorMode* mode_in, const PixelReadOptions& options);

}  // namespace daxo

#endif
