// libdaxo - the encoder's per-call options: the process-wide encoder
// settings one encode works from, and where it records what it publishes.
//
// An exported encoder entry point reads them once, as it starts, under the
// settings lock, and hands the record down; the stages below it never look
// at the process-wide variables. The values the encoder settles on (the
// container's size and bits per pixel, the palette length, what the deflate
// writer used) go into the report, which the entry point publishes as it
// returns. The compressor gets the geometry in its own record, built from
// the start view below and what the run has recorded so far.
#ifndef DAXO_CODEC_ENCODE_OPTIONS_H
#define DAXO_CODEC_ENCODE_OPTIONS_H

#include <stdint.h>

#include "codec/codec_report.h"
#include "color/pixel_io.h"
#include "stream/deflate_options.h"

namespace daxo {

struct EncodeOptions {
  bool container;      // self_png_ec: write the daxo container, not PNG
  bool multi_block;    // self_png_ecMultiBlock: the stream has row groups
  bool one_code;       // self_png_ecOneHuffcode: one code for every block
  uint32_t row_size;   // self_png_ecRowSize: rows per group
  uint32_t window;     // self_png_ecWinSize: announced in the container header
  uint8_t filterless;  // self_png_ecFilterless: exactly 1, rows without filter byte
  PixelReadOptions pixels;  // self_png_asicOrder and self_png_dc, for the pixel readers
  // The compressor's settings and geometry as the encode found them; each
  // compression follows them with the run's report (DeflateOptions::follow).
  DeflateOptions deflate;
  // Where the encode records what it publishes; null: the encode function
  // called publishes it itself as it returns.
  daxo::CodecReport* report = nullptr;

  // Rows after which filtering starts again with a zero row above; 0: never.
  uint32_t group_rows() const { return container && multi_block ? row_size : 0; }
  // Container rows are stored without their filter-type byte.
  bool rows_filterless() const { return container && filterless == 1; }
  // The compressor's record for a compression now: the start view followed
  // by what the run has recorded, recording into the run's report.
  DeflateOptions deflate_now() const {
    DeflateOptions d = deflate;
    d.follow(report->values);
    d.report = &report->values;
    return d;
  }
};

/* The record as the process-wide settings give it now, without a report;
   the caller holds the settings lock. */
EncodeOptions encode_options_from_settings();

}  // namespace daxo

#endif
