// libdaxo - the codec records' initialisation with the two values it would
// otherwise read from the process-wide settings given by the caller, for a
// run that works from a preset without the settings lock.
#ifndef DAXO_CODEC_STATE_INIT_H
#define DAXO_CODEC_STATE_INIT_H

#include "codec/state.h"

namespace daxo {

/* lodepng_encoder_settings_init with auto_color (g_autoConvert) and the
   compressor window (self_png_ecWinSize) given. */
void encoder_settings_init_with(LodePNGEncoderSettings* settings, unsigned auto_color, unsigned window);
/* lodepng_state_init likewise. */
void state_init_with(LodePNGState* state, unsigned auto_color, unsigned window);

}  // namespace daxo

#endif
