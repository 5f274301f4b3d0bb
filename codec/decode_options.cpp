// libdaxo - the decoder's per-call options, read from the process-wide
// decoder settings in one place.
#include "codec/decode_options.h"

#include "base/settings.h"

namespace daxo {

// Copies the global decoder settings into one record, from which inflate_options later derives the
// inflater's subset, so a field changed in between reaches the inflater.
DecodeOptions decode_options_from_settings() {
  DecodeOptions o;
  o.container = self_png_dc != 0;
  o.limit_w = self_png_dcLimitW;
  o.limit_h = self_png_dcLimitH;
  o.up_limit_w = self_png_dcUpLimitW;
  o.up_limit_h = self_png_dcUpLimitH;
  o.multi_block = self_png_dcMultiBlock != 0;
  o.one_code = self_png_dcOneHuffcode != 0;
  // Kept as a number, not a bool: rows_filterless accepts exactly 1, so 2 must stay distinct.
  o.filterless = self_png_dcFilterless;
  o.row_size = self_png_dcRowSize;
  o.line_block = self_png_dcIndicatedLineBlock;
  o.height = self_png_dcH;
  o.palette_bytes = OPTIONAL_PALETTE_SIZE;
  o.pixels = pixel_read_options_from_settings();
  return o;
}

InflateOptions DecodeOptions::inflate_options(uint32_t max_output) const {
  InflateOptions o;
  o.max_output = max_output;
  o.container = container;
  o.one_code = one_code;
  o.multi_block = multi_block;
  o.line_block = line_block;
  // The snapshot leaves report null, so it is tested before its values member is addressed.
  o.report = report ? &report->values : nullptr;
  return o;
}

}  // namespace daxo
