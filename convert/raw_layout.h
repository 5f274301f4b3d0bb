// libdaxo - the raw output's layout options: RGB565 values most significant
// byte first (swap), and rows padded with zeros to a multiple of row_align
// bytes.
#ifndef DAXO_CONVERT_RAW_LAYOUT_H
#define DAXO_CONVERT_RAW_LAYOUT_H

#include <stddef.h>
#include <stdint.h>

#include "convert/conversion.h"

namespace daxo {

/* Bytes of one raw row of `width` pixels, padded to `row_align` (0 and 1:
   none). */
inline uint64_t raw_row_bytes(uint32_t width, unsigned bytes_per_pixel, uint32_t row_align) {
  const uint64_t row = uint64_t(width) * bytes_per_pixel;
  return row_align > 1 ? (row + row_align - 1) / row_align * row_align : row;
}

/* Rearranges the service's raw output in `result` (type word, then rows
   without padding) by the options' swap and row_align. */
bool lay_out_raw(const Options& options, Conversion* result, Verdict* verdict);

}  // namespace daxo

#endif
