// libdaxo - reduction of an 8-bit RGBA image to a palette of at most N
// colours, for displays that take palette indices (RGB_PAL of any image).
//
// An image with no more distinct colours than asked keeps them exactly, in
// the order they first appear. Otherwise the palette comes from median cut
// over the colour histogram (the box whose colours stray furthest from their
// mean is split at the weighted median of its widest channel), refined by a
// few rounds of nearest-entry averaging, and the pixels are mapped with
// Floyd-Steinberg error diffusion. Fully transparent pixels are one colour
// whatever their RGB, and neither take nor pass on diffused error.
//
// Every order the result depends on is total (colours sorted on a channel
// are next sorted on the whole colour; equally near entries go to the lower
// index) and all arithmetic is on integers, so the palette and indices are
// the same with every standard library, compiler and processor.
//
// Callers take daxo::quantize_rgba with a QuantizedPalette and an index
// buffer of w x h bytes; convert/pixel_path.cpp does for RGB_PAL with
// quantize set.
#ifndef DAXO_COLOR_QUANTIZE_H
#define DAXO_COLOR_QUANTIZE_H

#include <stddef.h>

namespace daxo {

struct QuantizedPalette {
  unsigned char rgba[256 * 4];  // entries x 4 bytes: red, green, blue, alpha
  unsigned entries;             // 1 to max_colors; 0 for an image of no pixels
};

// At most this many pixels: the histogram's sums then fit 64 bits exactly.
constexpr size_t kQuantizeMaxPixels = size_t(1) << 24;

// `rgba` holds w x h pixels, `indices` room for w x h bytes; max_colors is
// taken within 1 to 256. Returns 0, 92 for more than kQuantizeMaxPixels
// pixels, or 83 when memory runs out (the outputs are then unspecified).
unsigned quantize_rgba(const unsigned char* rgba, unsigned w, unsigned h, unsigned max_colors,
                       QuantizedPalette* palette, unsigned char* indices);

}  // namespace daxo

#endif
