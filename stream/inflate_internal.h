// libdaxo - inflater internals reachable from the library's own unit tests.
#ifndef DAXO_STREAM_INFLATE_INTERNAL_H
#define DAXO_STREAM_INFLATE_INTERNAL_H

#include <stdint.h>

#include "base/published.h"

namespace daxo {

/* Per-call options of the inflater behind lodepng_inflate. The exported
   entry points fill the stream form from the process-wide decoder settings
   once, as they start; the defaults are the plain zlib / PNG form. */
struct InflateOptions {
  /* false: decode with the tree walk alone, so tests can hold the
     table-driven path's results against this reference. */
  bool fast_path = true;
  /* false: the fast path's portable loops even where the CPU has faster
     ones, so tests can hold every variant against the reference. */
  bool cpu_specific_loops = true;
  /* Producing more output than this ends the call with 91, before memory
     for it is taken: the image decoder bounds a stream by the scanline data
     its header declares, so a decompression bomb costs no more than that. */
  uint32_t max_output = 0xFFFFFFFFu;
  /* The container's bare stream (self_png_dc): no zlib header, and the two
     switches below apply. */
  bool container = false;
  /* One code description before the first block (self_png_dcOneHuffcode). */
  bool one_code = false;
  /* Row groups on 32-bit boundaries (self_png_dcMultiBlock). */
  bool multi_block = false;
  /* -1: every group; otherwise only the first group is inflated
     (self_png_dcIndicatedLineBlock). */
  uint32_t line_block = 0xFFFFFFFFu;
  /* Where the run records self_png_dcBlockNum and self_png_dcBlockSize (the
     zlib reader adds self_png_dcWinSize); null: the call publishes them
     itself as it returns. */
  daxo::Published* report = nullptr;
};

/* The stream form as the process-wide settings give it now, without a
   report; the caller holds the settings lock. */
InflateOptions inflate_options_from_settings();

/* The fixed codes' decode trees as the inflater keeps them, made at compile
   time: 2 x 288 literal/length and 2 x 32 distance entries. */
const uint32_t* inflate_fixed_litlen_tree();
const uint32_t* inflate_fixed_distance_tree();

unsigned inflate_with_options(unsigned char** out, unsigned* outsize, const unsigned char* in, unsigned insize,
                              const InflateOptions& options);

}  // namespace daxo

#endif
