// libdaxo - what the conversion stages read from the process-wide variables,
// taken once: from the variables themselves for the exported stage functions,
// or from the service's preset for a conversion, which then reads no
// process-wide variable at all.
#ifndef DAXO_CONVERT_STAGE_SETTINGS_H
#define DAXO_CONVERT_STAGE_SETTINGS_H

#include <stdint.h>

#include "codec/decode_options.h"
#include "codec/encode_options.h"

namespace daxo {

struct StageSettings {
  uint8_t mandatory_color_type = 0;        // g_mandatoryColorType
  uint8_t dc = 0;                          // self_png_dc before the input detection
  uint8_t ec = 0;                          // self_png_ec
  uint8_t asic_order = 1;                  // self_png_asicOrder
  unsigned auto_color = 1;                 // g_autoConvert, for the codec states
  unsigned window = 8192;                  // self_png_ecWinSize, for the codec states
  uint32_t ec_w = 0, ec_h = 0;             // self_png_ecW, self_png_ecH before the encode
  const unsigned char* palette = nullptr;  // g_palette; null: no entry is read
  uint16_t palette_size = 0;               // g_palettesize
  DecodeOptions decode;                    // container and pixel order follow the detection
  EncodeOptions encode;                    // pixel order follows self_png_dc after the decode
};

/* The values as the variables hold them now; the caller holds the lock. */
StageSettings stage_settings_from_globals();

/* The values the variables hold right after the service's preset
   (inital_parameter, then container output with row groups of 4 rows, one
   code, filter bytes, g_mandatoryColorType = force). Working values the
   preset does not reset (self_png_ecW/H/Bpp, self_png_dcH) are 0: no stage
   of a conversion reads them before it has written them. */
StageSettings service_stage_settings(uint8_t force);

}  // namespace daxo

#endif
