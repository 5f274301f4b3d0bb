// Test fixtures: small PNG files of any standard color type and bit depth,
// assembled chunk by chunk with zlib's stream and CRC (see png_oracle.h).
//
// Built without libdaxo, so a fixture never depends on the encoder under test;
// every row uses filter type 0, so the stored samples are exactly the given ones.
#ifndef DAXO_TESTS_SUPPORT_PNG_BUILDER_H
#define DAXO_TESTS_SUPPORT_PNG_BUILDER_H

#include <array>
#include <vector>

namespace png_builder {

struct Image {
  unsigned width = 0;
  unsigned height = 0;
  unsigned bit_depth = 8;
  unsigned color_type = 2;  // 0, 2, 3, 4 or 6
  // Row-major, one value per channel (one index per pixel for palette
  // images), each below 2^bit_depth.
  std::vector<unsigned> samples;
  // Palette images: RGBA entries; PLTE gets R, G, B, and tRNS the alphas up
  // to the last one that is not 255.
  std::vector<std::array<unsigned char, 4>> palette;
  // Grey and RGB images: a tRNS color key (grey uses key_red).
  bool key = false;
  unsigned key_red = 0, key_green = 0, key_blue = 0;
};

unsigned channels(unsigned color_type);
std::vector<unsigned char> encode(const Image& image);

// width x height pixels where every channel follows a simple position pattern
// limited to the bit depth; palette images cycle through their palette.
Image pattern(unsigned width, unsigned height, unsigned bit_depth, unsigned color_type);

}  // namespace png_builder

#endif
