// daxo tool - the library calls the commands share, each with the
// process-wide settings it needs set up first (the library keeps its options
// in process-wide variables, so every call starts from the defaults).
#ifndef DAXO_TOOLS_CODEC_CALLS_H
#define DAXO_TOOLS_CODEC_CALLS_H

#include <cstdint>
#include <string>
#include <vector>

#include "convert/daxo_options.h"

namespace daxo_tool {

struct StoredPixels {
  std::vector<unsigned char> bytes;  // in the container's own color mode, as stored
  unsigned width = 0, height = 0;
  unsigned color_type = 0, bit_depth = 0;
};

// Decodes a bare container to its stored pixels without conversion; with
// `row` other than 0xFFFFFFFF only the row group holding that row. Returns
// the codec's error code (0 on success).
unsigned decode_container(const unsigned char* data, size_t size, uint32_t row, StoredPixels* out);

// Inflates a bare container's whole stream with the Adler-32 checked.
unsigned check_container_stream(const unsigned char* data, size_t size);

// Runs one conversion through the library's options record; empty output
// on failure, with the library's reason code and text (the codec's
// "checking CRC can be disabled" hint taken out: the tool offers no such
// switch). On success `report` says which format was written and why, and
// for raw RGB_PAL `palette` holds the entries the indices refer to (4 bytes
// each: red, green, blue, alpha).
struct ServiceResult {
  std::vector<unsigned char> output;
  daxo_report report{};
  std::vector<unsigned char> palette;
  uint32_t reason = 0;
  std::string text;
};
ServiceResult convert(const std::vector<unsigned char>& input, const daxo_options& options);
// With the record's defaults: exactly the service's png2daxo_middle.
ServiceResult convert(const std::vector<unsigned char>& input, const std::string& format, bool force, bool raw);

// What the display shows of a converted output (type word first) as the
// library renders it, with `options` as the output was made (swap, row
// alignment, expansion, the format's family for raw pixels) and, for raw
// RGB_PAL, its palette (4 bytes each: red, green, blue, alpha). "" or the
// library's reason.
std::string render_rgba(const std::vector<unsigned char>& converted, const daxo_options& options,
                        const std::vector<unsigned char>& palette, std::vector<unsigned char>* rgba, unsigned* w,
                        unsigned* h);

// The codec's error text for `code` with its number, without the hint above.
std::string codec_text(unsigned code);
std::string without_crc_hint(std::string text);

// A PNG file or bare container decoded to 8-bit RGBA, with the file's own
// color mode: what the service's alpha switch looks at.
struct DecodedImage {
  std::vector<unsigned char> rgba;
  unsigned width = 0, height = 0;
  unsigned color_type = 0;             // as stored in the file
  bool color_key = false;              // a tRNS color key
  std::vector<unsigned char> palette;  // the file's palette, 4 bytes per entry: red, green, blue, alpha
};

// The codec's error code. With `side_limit` an image as wide or as high as
// that is refused from its header (error 92) before its pixels are decoded.
unsigned decode_rgba(const std::vector<unsigned char>& input, DecodedImage* out, unsigned side_limit = 0);
unsigned decode_rgba(const std::vector<unsigned char>& input, std::vector<unsigned char>* rgba, unsigned* w,
                     unsigned* h);

// How encode_png writes: `stored` leaves the stream uncompressed and the
// file without a version text (for a PNG read back at once); a palette mode
// takes its entries (4 bytes each: red, green, blue, alpha) from `palette`.
struct PngWriting {
  bool stored = false;
  std::vector<unsigned char> palette;
};

// Encodes pixels of exactly the given mode as a PNG file (no automatic
// choice of a smaller mode).
unsigned encode_png(const unsigned char* pixels, unsigned w, unsigned h, unsigned color_type,
                    unsigned bit_depth, std::vector<unsigned char>* png, const PngWriting& how = PngWriting());

// The service's color type and bit depth of a format name; false for others.
bool format_mode(const std::string& format, unsigned* color_type, unsigned* bit_depth);

// Encodes pixels (in the display's byte order) as a bare container with the
// service's container preset: row groups of 4 rows, one Huffman code, filter
// bytes.
unsigned encode_service_container(const unsigned char* pixels, unsigned w, unsigned h, unsigned color_type,
                                  unsigned bit_depth, std::vector<unsigned char>* container);

// Encodes 8-bit RGBA pixels as an 8-bit RGBA PNG file, whatever the pixels.
unsigned encode_png_rgba(const std::vector<unsigned char>& rgba, unsigned w, unsigned h,
                         std::vector<unsigned char>* png);

}  // namespace daxo_tool

#endif
