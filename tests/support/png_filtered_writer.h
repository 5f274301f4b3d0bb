// PNG files written by the system libpng with one filter type forced on every
// row, so that libdaxo's reconstruction meets filtered rows it did not make.
//
// Pixels are packed as the codec keeps them (rows back to back without
// padding, sub-byte pixels most significant bit first, 16-bit samples most
// significant byte first). <png.h> stays out of the tests.
#ifndef DAXO_TESTS_SUPPORT_PNG_FILTERED_WRITER_H
#define DAXO_TESTS_SUPPORT_PNG_FILTERED_WRITER_H

#include <string>
#include <vector>

namespace png_filtered_writer {

struct Image {
  unsigned width = 0;
  unsigned height = 0;
  unsigned bit_depth = 8;
  unsigned color_type = 0;  // 0, 2, 3, 4 or 6
  unsigned interlace = 0;
  std::vector<unsigned char> pixels;
  std::vector<unsigned char> palette_rgb;  // 3 bytes per entry, palette images
};

// filter 0-4: that type on every row. False with libpng's message.
bool write(const Image& image, int filter, std::vector<unsigned char>& png, std::string& error);

}  // namespace png_filtered_writer

#endif
