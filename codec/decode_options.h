// libdaxo - the decoder's per-call options: the process-wide decoder settings
// and working values one decode works from.
//
// An exported decoder entry point reads them once, as it starts, under the
// settings lock. When the header reveals the container's switches (row
// groups, one code, filterless rows, rows per group, the palette length),
// the decode stores them here and in the process-wide variables at the same
// moment, so callers see the variables exactly as before while every later
// stage reads the record instead of the variables.
#ifndef DAXO_CODEC_DECODE_OPTIONS_H
#define DAXO_CODEC_DECODE_OPTIONS_H

#include <stdint.h>

#include "stream/inflate_internal.h"

namespace daxo {

struct DecodeOptions {
  bool container;        // self_png_dc: the input is a daxo container
  uint32_t limit_w;      // self_png_dcLimitW: largest PNG width, -1 none
  uint32_t limit_h;      // self_png_dcLimitH
  uint32_t up_limit_w;   // self_png_dcUpLimitW: smallest PNG width, -1 none
  uint32_t up_limit_h;   // self_png_dcUpLimitH
  bool multi_block;      // self_png_dcMultiBlock: stream split by row groups
  bool one_code;         // self_png_dcOneHuffcode: one code for every block
  uint8_t filterless;    // self_png_dcFilterless: exactly 1, no filter bytes
  uint32_t row_size;     // self_png_dcRowSize: rows per group
  uint32_t line_block;   // self_png_dcIndicatedLineBlock: -1 whole image
  uint32_t height;       // self_png_dcH: rows being decoded
  uint16_t palette_bytes;  // OPTIONAL_PALETTE_SIZE: the palette block's length

  // Rows after which unfiltering starts again with a zero row above; 0: never.
  uint32_t group_rows() const { return container && multi_block ? row_size : 0; }
  // Container rows are stored without their filter-type byte.
  bool rows_filterless() const { return container && filterless == 1; }
  // The stream form the inflater reads, bounded by max_output bytes.
  InflateOptions inflate_options(uint32_t max_output) const;
};

/* The record as the process-wide variables give it now; the caller holds
   the settings lock. */
DecodeOptions decode_options_from_settings();

}  // namespace daxo

#endif
