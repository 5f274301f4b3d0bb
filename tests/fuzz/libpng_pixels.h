// The reference side of the PNG differential target: libpng decodes a PNG
// held in memory into the pixel layouts the library's decoder gives, so the
// two can be compared byte for byte.
//
// Kept apart from the target because <png.h> brings zlib's declarations of
// inflate and deflate, which clash with the library's own.
#ifndef DAXO_TESTS_FUZZ_LIBPNG_PIXELS_H
#define DAXO_TESTS_FUZZ_LIBPNG_PIXELS_H

#include <cstddef>
#include <vector>

namespace libpng_pixels {

enum class Layout {
  kRgba8,   // palette and tRNS to alpha, grey to RGB, 16 bits to their high byte
  kRgb8,    // the same without alpha: a key is ignored, alpha dropped
  kRgba16,  // as kRgba8, every sample widened to 16 bits (v * 257), MSB first
  kStored,  // samples as the file stores them, rows packed without padding
};

struct Image {
  bool ok = false;
  bool too_large = false;  // refused before decoding: more than kMaxPixels
  unsigned width = 0, height = 0;
  unsigned color_type = 0, bit_depth = 0;  // as stored in IHDR
  std::vector<unsigned char> pixels;
};

// Images beyond this are not decoded: the differential is about content, and
// huge images only slow the fuzzer down.
constexpr unsigned long kMaxPixels = 1ul << 18;

// checksums false: CRC errors are ignored and the data used, and so is the
// Adler-32; true: a bad CRC in any chunk, critical or ancillary, is an error.
// The whole file is read, IEND included.
Image decode(const unsigned char* png, size_t size, Layout layout, bool checksums);

// What zlib makes of the joined IDAT data of a PNG (chunks walked by their
// lengths, CRCs not looked at), so the target can tell a refusal of a broken
// stream, which libpng may never see, from a fault of the library's own.
struct Stream {
  bool complete = false;  // the deflate data ends (final block) within the IDAT data
  bool adler_ok = false;  // and the 4 bytes after it hold its Adler-32
  size_t trailing = 0;    // bytes after those 4
  size_t inflated = 0;    // bytes it inflates to (up to where it breaks off)
};
Stream idat_stream(const unsigned char* png, size_t size);

// Writes every chunk's right CRC (zlib's) in place, so that a mutated file
// still reaches the chunk contents with the checksums checked.
void fix_crcs(unsigned char* png, size_t size);

}  // namespace libpng_pixels

#endif
