// Test oracle: a PNG's samples exactly as stored (no expansion, no scaling),
// deinterlaced by libpng and joined into one bit stream without row padding,
// with the palette (tRNS alphas merged in) and the color key.
//
// Uses only libpng, so converting these samples with libdaxo can be checked
// against libpng's own expansion of the same file.
#ifndef DAXO_TESTS_SUPPORT_PNG_STORED_H
#define DAXO_TESTS_SUPPORT_PNG_STORED_H

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace png_stored {

struct Image {
  bool ok = false;
  std::string error;  // libpng's message when !ok
  unsigned width = 0, height = 0;
  unsigned color_type = 0, bit_depth = 0;
  std::vector<std::array<unsigned char, 4>> palette;  // RGBA, alpha 255 past tRNS
  bool key = false;
  unsigned key_red = 0, key_green = 0, key_blue = 0;  // grey uses key_red
  // Rows back to back with no padding between them; samples wider than 8
  // bits most significant byte first, narrower ones packed from the top bit.
  std::vector<unsigned char> samples;
};

Image decode(const std::vector<unsigned char>& png);

}  // namespace png_stored

#endif
