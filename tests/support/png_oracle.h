// Test oracles built on the system libpng and zlib: decode a PNG held in
// memory to RGBA pixels, read its header and ancillary chunks, and assemble
// small PNG files chunk by chunk for fixtures.
//
// Nothing here touches libdaxo, so a fault in our codec cannot hide behind a
// matching fault in its own oracle. Every failure inside libpng comes back as
// ok == false with libpng's message, never as a crash or a longjmp through
// the caller.
#ifndef DAXO_TESTS_SUPPORT_PNG_ORACLE_H
#define DAXO_TESTS_SUPPORT_PNG_ORACLE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace png_oracle {

struct Pixels {
  bool ok = false;
  std::string error;  // libpng's message when !ok
  unsigned width = 0;
  unsigned height = 0;
  // Row after row, no padding. RGBA with 8 bits per channel, or with 16 bits
  // per channel stored most significant byte first.
  std::vector<unsigned char> rgba;
};

// Palette and tRNS become alpha, grey becomes RGB, bit depths below 8 are
// scaled up by bit replication, and 16-bit samples keep their high byte
// (libpng's strip, not its rounding scale).
Pixels decode_rgba8(const unsigned char* png, size_t size);
Pixels decode_rgba8(const std::vector<unsigned char>& png);
// The same expansions, but every channel widened to 16 bits (v * 257 for
// samples of 8 bits or fewer after their scaling to 8 bits).
Pixels decode_rgba16(const unsigned char* png, size_t size);
Pixels decode_rgba16(const std::vector<unsigned char>& png);

struct Text {
  std::string keyword;
  std::string text;
  bool compressed = false;     // zTXt, or iTXt with its compression flag set
  bool international = false;  // iTXt
  std::string language;        // iTXt only
  std::string translated_keyword;
};

struct UnknownChunk {
  std::string type;
  std::vector<unsigned char> data;
  // 0 before PLTE, 1 between PLTE and IDAT, 2 after IDAT.
  int position = 0;
};

struct Metadata {
  bool ok = false;
  std::string error;
  unsigned width = 0, height = 0;
  unsigned bit_depth = 0, color_type = 0, interlace = 0;
  std::vector<unsigned char> palette;  // 3 bytes per entry, as stored in PLTE
  bool has_trns = false;
  std::vector<unsigned char> trns_alpha;    // palette images
  unsigned key_red = 0, key_green = 0, key_blue = 0;  // grey images use key_red
  bool has_bkgd = false;
  unsigned bkgd_index = 0;  // palette images
  unsigned bkgd_red = 0, bkgd_green = 0, bkgd_blue = 0;  // grey images use bkgd_red
  bool has_phys = false;
  unsigned phys_x = 0, phys_y = 0, phys_unit = 0;
  bool has_time = false;
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::vector<Text> texts;  // in file order, before and after IDAT
  std::vector<UnknownChunk> unknown;
};

// Reads the whole file (every row and the chunks after IDAT) so that texts
// and unknown chunks at the end are seen too.
Metadata read_metadata(const unsigned char* png, size_t size);
Metadata read_metadata(const std::vector<unsigned char>& png);

// Fixture building: one whole chunk (length, type, data, CRC from zlib).
std::vector<unsigned char> chunk(const char* type, const std::vector<unsigned char>& data);
// Signature + IHDR with the given fields (compression, filter 0).
std::vector<unsigned char> signature_and_ihdr(unsigned width, unsigned height, unsigned bit_depth,
                                              unsigned color_type, unsigned interlace = 0);
// zlib's own stream of the given bytes, at zlib's default level.
std::vector<unsigned char> zlib_stream(const std::vector<unsigned char>& raw);
// A zlib stream (or raw deflate data when `raw`) of `total` zero bytes, made
// piece by piece so that the zero bytes are never held in memory.
std::vector<unsigned char> zero_stream(size_t total, bool raw);
// Inflates a zlib stream with zlib; ok false on any zlib error.
bool zlib_inflate(const unsigned char* data, size_t size, std::vector<unsigned char>& out);

// Reads a whole file; false when it cannot be opened.
bool read_file(const std::string& path, std::vector<unsigned char>& out);

}  // namespace png_oracle

#endif
