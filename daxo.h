/* libdaxo - umbrella header: the conversion service, the process-wide
   settings and the codec's C interface. C++ callers may also include
   "codec/lodepng.h" for the std::vector convenience layer. */
#ifndef DAXO_H
#define DAXO_H

#include "convert/png2daxo.h"
#include "convert/daxo_options.h"
#include "convert/settings.h"
#include "codec/state.h"
#include "codec/encoder.h"
#include "codec/decoder.h"
#include "codec/chunks.h"
#include "codec/errors.h"
#include "color/convert.h"
#include "color/rgb565.h"
#include "color/color_profile.h"
#include "stream/zlib.h"

#endif
