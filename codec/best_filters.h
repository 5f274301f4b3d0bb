// libdaxo - the best effort's choice of filter types: each row group's rows
// filtered every way worth trying, each way scored by a trial parse of the
// group under the stream's current costs, the cheapest kept.
#ifndef DAXO_CODEC_BEST_FILTERS_H
#define DAXO_CODEC_BEST_FILTERS_H

#include <stdint.h>

#include "stream/best_deflate.h"

namespace daxo {

/* Chain links a trial parse follows a position. */
constexpr unsigned kBestTrialDepth = 24;

struct BestRows {
  uint32_t height = 0;
  uint32_t row_bytes = 0;   // bytes of one row's pixels, without the filter-type byte
  uint32_t bytewidth = 1;   // bytes of one pixel, at least 1
  uint32_t group_rows = 0;  // rows per group: each group's first row has a zero row above
  uint32_t window = 0;      // longest distance of the stream
};

/* Filters the rows of `raw` (height x row_bytes) into `out` (height x
   (1 + row_bytes), a filter-type byte in front of each row). `given` (may be
   null): scanlines in the same layout whose filter types are tried as well.
   0, or 83 when memory runs out. */
unsigned best_filter_scanlines(unsigned char* out, const unsigned char* raw, const BestRows& rows,
                               const BestCosts& costs, const unsigned char* given);

}  // namespace daxo

#endif
