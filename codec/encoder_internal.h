// libdaxo - the image encoder on explicit records, for the exported entry
// points (which fill them from the process-wide variables as they start)
// and for a conversion that works from a preset without the settings lock.
#ifndef DAXO_CODEC_ENCODER_INTERNAL_H
#define DAXO_CODEC_ENCODER_INTERNAL_H

#include <stdint.h>

#include "codec/encode_options.h"
#include "codec/state.h"

namespace daxo {

/* What lodepng_encode_memory reads from the process-wide variables besides
   the encoder options. */
struct EncodeMemoryRequest {
  LodePNGColorType color_type = LCT_RGBA;
  unsigned bit_depth = 8;
  const unsigned char* palette = nullptr;  // g_palette: entries handed over for a palette image
  uint16_t palette_size = 0;               // g_palettesize
  unsigned auto_color = 1;                 // g_autoConvert, for the state's encoder settings
  unsigned window = 8192;                  // self_png_ecWinSize, for the state's compressor
};

/* lodepng_encode on an explicit record; records into options.report, or
   publishes as it returns when there is none. */
unsigned encode_with_options(unsigned char** out, unsigned* outsize, const unsigned char* image, unsigned w,
                             unsigned h, LodePNGState* state, const EncodeOptions& options);
/* lodepng_encode_memory likewise: initialises `state` from the request and
   cleans it up before returning. */
unsigned encode_memory_with(unsigned char** out, unsigned* outsize, const unsigned char* image, unsigned w,
                            unsigned h, LodePNGState* state, const EncodeMemoryRequest& request,
                            const EncodeOptions& options);

}  // namespace daxo

#endif
