// libdaxo - the decode into RGBA 8 that converts each row as soon as it is
// unfiltered, so the packed image is never held whole, and its form that
// inflates the scanlines into the tail of the RGBA output itself, so the
// image is held once; the budget that keeps the rows clear of the scanlines
// still to be read is proved at scanlines_fit_in_output.
#include "codec/decode_in_output.h"

#include <stdint.h>
#include <stdlib.h>

#include "base/error_codes.h"
#include "base/settings.h"
#include "codec/reconstruct.h"
#include "codec/unfilter.h"
#include "color/pixel_io.h"
#include "color/rgba8_rows.h"
#include "stream/zlib_decompress.h"

namespace daxo {

// Rows are unfiltered into a ring of three rows, two at a time where they
// allow it, and each converted at once; the scanlines are only read. Before any row a bad filter type is
// looked for, and the rows are then made again the plain way, so that the
// caller gets what the decode without this shortcut leaves: the packed
// pixels of the rows before, zeros after.
unsigned unfilter_and_convert_rows(unsigned char* out, unsigned char* ring, unsigned char* in, unsigned w,
                                   unsigned h, const LodePNGInfo* info, uint32_t group) {
  const unsigned bpp = lodepng_get_bpp(&info->color_mode);
  const size_t linebytes = static_cast<size_t>(uint64_t{w} * bpp / 8);
  const size_t unit = bpp / 8;
  const size_t stride = size_t{w} * 4;
  Rgba8Rows rows;
  rgba8_rows_init(&rows, &info->color_mode);
  const unsigned char* prev = nullptr;
  for (uint64_t y = 0; y < h;) {
    if (group != 0 && y % group == 0) prev = nullptr;
    const unsigned char* src = in + y * (linebytes + 1);
    unsigned char* row = ring + (y % 3) * linebytes;
    const bool pair = y + 1 < h && !(group != 0 && (y + 1) % group == 0);
    const unsigned char* below = src + linebytes + 1;
    if (src[0] > 4 || (pair && below[0] > 4)) return reconstruct_scanlines(out, in, w, h, info, group);
    if (pair) {
      unsigned char* next = ring + ((y + 1) % 3) * linebytes;
      unfilter_row_pair(row, src + 1, prev, src[0], next, below + 1, below[0], static_cast<unsigned>(unit),
                        static_cast<unsigned>(linebytes));
      rgba8_rows_convert(&rows, out + y * stride, row, w);
      rgba8_rows_convert(&rows, out + (y + 1) * stride, next, w);
      prev = next;
      y += 2;
    } else {
      unfilter_row(row, src + 1, prev, static_cast<unsigned>(unit), src[0], static_cast<unsigned>(linebytes));
      rgba8_rows_convert(&rows, out + y * stride, row, w);
      prev = row;
      y += 1;
    }
  }
  return 0;
}

bool converts_rows_to_rgba8(const LodePNGState* state) {
  const LodePNGColorMode* raw = &state->raw_mode;
  const LodePNGColorMode* stored = &state->image_info.color_mode;
  return state->decoder_settings.convert_color && raw->color_type == LCT_RGBA && raw->bit_depth == 8 &&
         state->image_info.interlace_method == 0 && !color_modes_match(raw, stored) &&
         rgba8_rows_supported(stored);
}

// Whether the scanlines of a row-converted decode can be inflated into the
// tail of the RGBA output itself, and at which offset *base. With L bytes a
// row, the scanlines start at base = 4wh - (L + 1)h. Row y is read into the
// ring before RGBA row y is written, which ends at 4w(y + 1), while the first
// scanline still to be read starts at base + (L + 1)(y + 1): the row never
// reaches it when (4w - L - 1)(y + 1) <= (4w - L - 1)h, that is for every
// y < h as soon as 4w >= L + 1, which every mode of up to 3 bytes a pixel
// meets at any width (a 1-pixel RGB row with equality: the last byte of RGBA
// row y is the byte before scanline y + 1). The buffer is taken before the
// stream is inflated, so only when the compressed data could inflate to its
// size, the bound the scanlines' own buffer keeps.
bool scanlines_fit_in_output(unsigned w, unsigned h, uint64_t expected, uint64_t reachable,
                             const LodePNGInfo* info, uint64_t* base) {
  const uint64_t rgba_row = uint64_t{w} * 4;
  const uint64_t rgba_size = rgba_row * h;
  const uint64_t line = uint64_t{w} * lodepng_get_bpp(&info->color_mode) / 8;
  if (h == 0 || rgba_row < line + 1 || expected != (line + 1) * h || rgba_size > reachable) return false;
  *base = rgba_size - expected;
  return true;
}

unsigned decode_in_output(unsigned char** out, unsigned w, unsigned h, const LodePNGInfo* info,
                          const unsigned char* compressed, unsigned compressed_size, ucvector* owner,
                          const LodePNGDecompressSettings& inflate_settings, const DecodeOptions& options,
                          uint64_t expected, uint64_t base, bool* converted) {
  unsigned error = 0;
  const uint64_t ring64 = 3 * (uint64_t{w} * lodepng_get_bpp(&info->color_mode) / 8);
  // The image is only ever held once: the scanlines inflate into the tail
  // of the RGBA buffer, and each row, unfiltered into the ring, lands at
  // the head behind every scanline still to be read.
  const size_t rgba_size = static_cast<size_t>(base + expected);
  unsigned char* image = static_cast<unsigned char*>(malloc(rgba_size));
  unsigned char* ring = nullptr;
  unsigned char* scanlines = nullptr;
  unsigned length = static_cast<unsigned>(expected);
  if (!image) error = kErrAlloc;
  if (!error) {
    scanlines = image + base;
    error = decompress_zlib_data_bounded(&scanlines, &length, compressed, compressed_size, &inflate_settings,
                                         options.inflate_options(static_cast<unsigned>(expected)));
  }
  if (!error && length != expected) error = kErrDecompressedSize;
  ucvector_free(owner);
  if (!error) {
    ring = static_cast<unsigned char*>(malloc(static_cast<size_t>(ring64)));
    if (!ring) error = kErrAlloc;
  }
  if (error) {
    free(image);
  } else {
    *out = image;
    // A bad filter type anywhere: the rows are made the plain way, before
    // any row is converted, so the caller gets the packed pixels of the rows
    // before it and zeros after. The packed rows are shorter than the
    // scanlines and lie behind them, which the kernels allow in place.
    const size_t stride = static_cast<size_t>(expected / h);
    bool filters_ok = true;
    for (size_t y = 0; y < h; ++y) filters_ok &= scanlines[y * stride] <= 4;
    if (filters_ok) {
      error = unfilter_and_convert_rows(image, ring, scanlines, w, h, info, options.group_rows());
      if (!error) *converted = true;
    } else {
      error = reconstruct_scanlines(image, scanlines, w, h, info, options.group_rows());
    }
    free(ring);
  }
  return error;
}

}  // namespace daxo
