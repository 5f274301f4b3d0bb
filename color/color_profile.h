// libdaxo - color statistics of an image and the automatic choice of the
// smallest PNG color mode that holds every pixel exactly.
#ifndef DAXO_COLOR_COLOR_PROFILE_H
#define DAXO_COLOR_COLOR_PROFILE_H

#include <stdint.h>

#include "color/color_mode.h"

DAXO_EXTERN_C_BEGIN

typedef struct LodePNGColorProfile {
  unsigned is_colored;
  unsigned use_key;
  uint16_t key_red16;
  uint16_t key_green16;
  uint16_t key_blue16;
  unsigned needs_alpha;
  unsigned color_count;
  unsigned char first_colors[1024]; /* first 256 distinct RGBA colors met */
  unsigned channel_bits;            /* 1, 2, 4, 8 or 16 */
} LodePNGColorProfile;

DAXO_EXPORT void lodepng_color_profile_init(LodePNGColorProfile* profile);
DAXO_EXPORT unsigned lodepng_get_color_profile(LodePNGColorProfile* profile, const unsigned char* image,
                                               unsigned w, unsigned h, const LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_auto_choose_color(LodePNGColorMode* mode_out, const unsigned char* image,
                                               unsigned w, unsigned h, const LodePNGColorMode* mode_in);

DAXO_EXTERN_C_END

#endif
