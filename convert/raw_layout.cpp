// libdaxo - swap and row alignment of raw output.
//
// The service writes raw pixels without padding; a padded copy is built row
// by row, the padding zero. Swapping exchanges the two bytes of every RGB565
// value in place (an RGB565A pixel's alpha byte stays third).
#include <stdlib.h>
#include <string.h>

#include "convert/format_table.h"
#include "convert/png2daxo.h"
#include "convert/raw_layout.h"
#include "convert/type_word.h"

bool daxo::lay_out_raw(const Options& options, Conversion* result, Verdict* verdict) {
  const daxo_options& o = options.record;
  const FormatInfo* format = find_format(result->name);
  if (!format) return true;  // the service wrote it, so it has a name of the table
  const unsigned bpp = format->bytes_per_pixel;
  const size_t pixels = size_t(result->width) * result->height;
  unsigned char* p = result->bytes.get() + kTypeWordBytes;
  if (o.swap && (format->color_type == LCT_RGB565 || format->color_type == LCT_RGB565A)) {
    for (size_t i = 0; i < pixels; ++i, p += bpp) {
      const unsigned char low = p[0];
      p[0] = p[1];
      p[1] = low;
    }
  }
  if (o.row_align <= 1) return true;

  const size_t row = size_t(result->width) * bpp;
  const uint64_t padded = raw_row_bytes(result->width, bpp, o.row_align);
  const uint64_t total = kTypeWordBytes + padded * result->height;
  if (padded == row) return true;
  unsigned char* laid = total <= SIZE_MAX ? static_cast<unsigned char*>(calloc(size_t(total), 1)) : nullptr;
  if (!laid) return refuse(verdict, DAXO_REASON_OUT_OF_MEMORY);
  const unsigned char* from = result->bytes.get();
  memcpy(laid, from, kTypeWordBytes);
  for (uint32_t y = 0; y < result->height; ++y)
    memcpy(laid + kTypeWordBytes + y * size_t(padded), from + kTypeWordBytes + y * row, row);
  result->bytes.reset(laid);
  result->length = size_t(total);
  return true;
}
