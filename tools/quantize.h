// daxo tool - reduction of an 8-bit RGBA image to a palette of at most N
// colors, for displays that take palette indices.
//
// An image with no more distinct colors than asked keeps them exactly.
// Otherwise the palette comes from median cut over the color histogram
// (the box whose colors stray furthest from their mean is split at the
// weighted median of its widest channel), refined by a few rounds of
// nearest-entry averaging, and the pixels are mapped with Floyd-Steinberg
// error diffusion. Fully transparent pixels are one color whatever their
// RGB, and neither take nor pass on diffused error.
#ifndef DAXO_TOOLS_QUANTIZE_H
#define DAXO_TOOLS_QUANTIZE_H

#include <cstddef>
#include <vector>

namespace daxo_tool {

struct Quantized {
  std::vector<unsigned char> palette;  // RGBA, 4 bytes an entry, 1 to max_colors entries
  std::vector<unsigned char> indices;  // one per pixel
};

// `rgba` holds w x h pixels; max_colors is 1 to 256.
Quantized quantize(const std::vector<unsigned char>& rgba, unsigned w, unsigned h, unsigned max_colors);

}  // namespace daxo_tool

#endif
