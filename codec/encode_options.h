// libdaxo - the encoder's per-call options: the process-wide encoder
// settings one encode works from.
//
// An exported encoder entry point reads them once, as it starts, under the
// settings lock, and hands the record down; the stages below it never look
// at the process-wide variables. The working values the encoder publishes
// for the compressor (self_png_ecW, self_png_ecH, self_png_ecBpp,
// OPTIONAL_PALETTE_SIZE) are still written where the container header is.
#ifndef DAXO_CODEC_ENCODE_OPTIONS_H
#define DAXO_CODEC_ENCODE_OPTIONS_H

#include <stdint.h>

namespace daxo {

struct EncodeOptions {
  bool container;      // self_png_ec: write the daxo container, not PNG
  bool multi_block;    // self_png_ecMultiBlock: the stream has row groups
  bool one_code;       // self_png_ecOneHuffcode: one code for every block
  uint32_t row_size;   // self_png_ecRowSize: rows per group
  uint32_t window;     // self_png_ecWinSize: announced in the container header
  uint8_t filterless;  // self_png_ecFilterless: exactly 1, rows without filter byte

  // Rows after which filtering starts again with a zero row above; 0: never.
  uint32_t group_rows() const { return container && multi_block ? row_size : 0; }
  // Container rows are stored without their filter-type byte.
  bool rows_filterless() const { return container && filterless == 1; }
};

/* The record as the process-wide settings give it now; the caller holds the
   settings lock. */
EncodeOptions encode_options_from_settings();

}  // namespace daxo

#endif
