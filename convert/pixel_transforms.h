// libdaxo - the pixel options on an 8-bit RGBA image, and the display's
// pixels of each format made from it.
//
//   flatten      over an opaque background: c a + bg (255 - a), rounded, alpha 255
//   premultiply  c a, rounded: (c a + 127) / 255
//   grey         average (r + g + b) / 3 truncated, as RGB_GREY of the service;
//                luma (299 r + 587 g + 114 b + 500) / 1000; the service's
//                RGB_GREY_A takes red
//
// The display's pixels are in its byte order: RGB565 least significant byte
// first (then alpha), 8-bit colour blue first, grey then alpha.
#ifndef DAXO_CONVERT_PIXEL_TRANSFORMS_H
#define DAXO_CONVERT_PIXEL_TRANSFORMS_H

#include <stddef.h>
#include <stdint.h>

#include "convert/daxo_options.h"
#include "convert/format_table.h"

namespace daxo {

/* Copies `pixels` entries of 4 bytes with the first and third byte
   exchanged: RGBA to the display's blue-first order and back (palette
   entries too). `from` may be `to`. */
void swap_red_blue(const unsigned char* from, unsigned char* to, size_t pixels);

/* `rgba` holds `pixels` pixels of 4 bytes; `rgb` is 0xRRGGBB. */
void flatten_rgba(unsigned char* rgba, size_t pixels, uint32_t rgb);
void premultiply_rgba(unsigned char* rgba, size_t pixels);

/* The grey of one colour by a DAXO_GREY_ mode, for a format with alpha or
   without. */
unsigned char grey_of(unsigned r, unsigned g, unsigned b, int32_t mode, bool with_alpha);

/* Writes w x h pixels of `format` (not RGB_PAL) into `out` from RGBA: RGB565
   by `dither` (DAXO_DITHER_SERVICE: the service's diffusion) under `expand`.
   Returns 0 or 83. */
unsigned rgba_to_display(const unsigned char* rgba, unsigned w, unsigned h, const FormatInfo& format,
                         int32_t dither, int32_t expand, int32_t grey, unsigned char* out);

}  // namespace daxo

#endif
