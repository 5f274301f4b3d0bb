// daxo tool - the library calls the commands share, each with the
// process-wide settings it needs set up first (the library keeps its options
// in process-wide variables, so every call starts from the defaults).
#ifndef DAXO_TOOLS_CODEC_CALLS_H
#define DAXO_TOOLS_CODEC_CALLS_H

#include <cstdint>
#include <string>
#include <vector>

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

// Runs one conversion through the service; empty output on failure.
std::vector<unsigned char> convert(const std::vector<unsigned char>& input, const std::string& format,
                                   bool force, bool raw);

// Why a conversion that returned nothing failed: the refusal, or the failing
// stage with the codec's error text and number.
std::string explain_failure(const std::vector<unsigned char>& input, const std::string& format,
                            bool force, bool raw);

// Encodes 8-bit RGBA pixels as a PNG file with the library's own encoder.
unsigned encode_png_rgba(const std::vector<unsigned char>& rgba, unsigned w, unsigned h,
                         std::vector<unsigned char>* png);

}  // namespace daxo_tool

#endif
