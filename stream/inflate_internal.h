// libdaxo - inflater internals reachable from the library's own unit tests.
#ifndef DAXO_STREAM_INFLATE_INTERNAL_H
#define DAXO_STREAM_INFLATE_INTERNAL_H

#include <stdint.h>

/* Per-call options of the inflater behind lodepng_inflate. */
struct InflateOptions {
  /* false: decode with the tree walk alone, so tests can hold the
     table-driven path's results against this reference. */
  bool fast_path = true;
  /* Producing more output than this ends the call with 91, before memory
     for it is taken: the image decoder bounds a stream by the scanline data
     its header declares, so a decompression bomb costs no more than that. */
  uint32_t max_output = 0xFFFFFFFFu;
};

unsigned inflate_with_options(unsigned char** out, unsigned* outsize, const unsigned char* in, unsigned insize,
                              const InflateOptions& options);

#endif
