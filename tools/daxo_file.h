// daxo tool - recognises what a file holds (PNG, bare container, converted
// output with its type word, compressed or raw) and takes its headers apart.
// Every field is read through bounds checks: files handed to the tool may be
// truncated or hostile.
#ifndef DAXO_TOOLS_DAXO_FILE_H
#define DAXO_TOOLS_DAXO_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace daxo_tool {

enum class FileKind { kPng, kContainer, kConvertedContainer, kConvertedRaw, kUnknown };

struct TypeWord {
  uint32_t value = 0;
  uint32_t code = 0;    // 1/2 container, 4/5 raw; 2 and 5 with alpha
  uint32_t width = 0;
  uint32_t height = 0;
};

struct ContainerInfo {
  size_t offset = 0;           // where the container starts in the file
  uint32_t size = 0;           // bytes 0-3
  uint32_t variant = 0;        // high nibble of byte 4
  uint32_t color_type = 0;     // low nibble of byte 4
  uint32_t bit_depth = 0;
  uint32_t window = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t filter_flag = 0;    // low nibble of byte 12; 1 = no filter bytes
  uint32_t palette_count = 0;  // 256 when count 0 is marked by reserved byte 14
  std::vector<unsigned char> palette;  // palette_count x 4 bytes as stored
  uint32_t stream_offset = 0;  // 16 + palette bytes, from the container start
  bool row_groups = false;
  uint32_t rows_per_group = 0;
  uint32_t group_count = 0;
  std::vector<uint32_t> group_offsets;
  uint32_t stream_length = 0;  // without the trailing Adler-32
  uint32_t adler32 = 0;
  std::string problem;         // non-empty when a field points outside the file
};

struct PngChunk {
  std::string type;
  uint32_t length = 0;
};

struct PngInfo {
  uint32_t width = 0, height = 0, bit_depth = 0, color_type = 0;
  uint32_t compression = 0, filter = 0, interlace = 0;
  std::vector<PngChunk> chunks;
  std::string problem;
};

struct DaxoFile {
  FileKind kind = FileKind::kUnknown;
  TypeWord type_word;          // converted outputs only
  ContainerInfo container;     // bare and converted containers
  PngInfo png;                 // PNG files
  std::string raw_format;      // converted raw: the format name the length implies
  uint32_t raw_bytes_per_pixel = 0;
};

DaxoFile inspect_file(const std::vector<unsigned char>& data);

const char* kind_name(FileKind kind);

// A bare container (described by `c`) with the type word the service gives
// it in front: code 1, or 2 for a format with alpha, and its size.
std::vector<unsigned char> with_type_word(const std::vector<unsigned char>& container, const ContainerInfo& c);
// The service's format name for a stored color type, or "" for other types.
const char* format_for_color_type(uint32_t color_type);

}  // namespace daxo_tool

#endif
