// libdaxo - the decoder's per-call options: the process-wide decoder settings
// and working values one decode works from.
//
// An exported decoder entry point reads them once, as it starts, under the
// settings lock. When the header reveals the container's switches (row
// groups, one code, filterless rows, rows per group, the palette length),
// the decode stores them here, for every later stage to read, and records
// them in the report, which the entry point publishes as it returns; no
// stage reads or writes a process-wide variable.
#ifndef DAXO_CODEC_DECODE_OPTIONS_H
#define DAXO_CODEC_DECODE_OPTIONS_H

#include <stdint.h>

#include "codec/codec_report.h"
#include "color/pixel_io.h"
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
  PixelReadOptions pixels;  // self_png_asicOrder and self_png_dc: RGB565 in the hardware's order
  // Where the decode records what it publishes; null: the decode function
  // called publishes it itself as it returns.
  daxo::CodecReport* report = nullptr;

  // Rows after which unfiltering starts again with a zero row above; 0: never.
  uint32_t group_rows() const { return container && multi_block ? row_size : 0; }
  // Container rows are stored without their filter-type byte.
  bool rows_filterless() const { return container && filterless == 1; }
  // The record as a later decode would read it from the variables once the
  // values `p` holds were published (a conversion's inspection before its
  // decode).
  void follow(const daxo::Published& p) {
    multi_block = p.dc_multi_block.or_else(multi_block ? 1 : 0) != 0;
    one_code = p.dc_one_huffcode.or_else(one_code ? 1 : 0) != 0;
    filterless = p.dc_filterless.or_else(filterless);
    row_size = p.dc_row_size.or_else(row_size);
    line_block = p.dc_indicated_line_block.or_else(line_block);
    height = p.dc_h.or_else(height);
    palette_bytes = p.palette_bytes.or_else(palette_bytes);
  }
  // The stream form the inflater reads, bounded by max_output bytes.
  InflateOptions inflate_options(uint32_t max_output) const;
};

/* The record as the process-wide variables give it now, without a report;
   the caller holds the settings lock. */
DecodeOptions decode_options_from_settings();

}  // namespace daxo

#endif
