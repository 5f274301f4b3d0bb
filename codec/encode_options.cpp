// libdaxo - the encoder's per-call options, read from the process-wide
// encoder settings in one place.
#include "codec/encode_options.h"

#include "base/settings.h"

namespace daxo {

EncodeOptions encode_options_from_settings() {
  EncodeOptions o;
  o.container = self_png_ec != 0;
  o.multi_block = self_png_ecMultiBlock != 0;
  o.one_code = self_png_ecOneHuffcode != 0;
  o.row_size = self_png_ecRowSize;
  o.window = self_png_ecWinSize;
  o.filterless = self_png_ecFilterless;
  o.pixels = pixel_read_options_from_settings();
  o.deflate = deflate_options_from_settings();
  return o;
}

}  // namespace daxo
