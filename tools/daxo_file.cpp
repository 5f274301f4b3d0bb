// daxo tool - recognition and parsing of PNG files, containers and converted
// outputs.
#include "tools/daxo_file.h"

#include <algorithm>

#include "base/byte_order.h"
#include "codec/container_layout.h"
#include "codec/png_signature.h"
#include "convert/format_table.h"
#include "convert/type_word.h"

using namespace daxo;

namespace daxo_tool {
namespace {

bool is_png(const std::vector<unsigned char>& d) { return daxo::has_png_signature(d.data(), d.size()); }

// Walks the chunk list from the first chunk to IEND, taking header fields from IHDR. An empty
// problem means IEND was reached; otherwise the chunks and fields gathered so far are still
// returned beside the reason. Chunk CRCs are stepped over, not compared.
PngInfo parse_png(const std::vector<unsigned char>& d) {
  PngInfo info;
  size_t pos = 8;
  // Twelve bytes are the length, type and CRC that even an empty chunk needs.
  while (pos + 12 <= d.size()) {
    uint32_t length = load_be32(&d[pos]);
    PngChunk chunk;
    chunk.type.assign(reinterpret_cast<const char*>(&d[pos + 4]), 4);
    chunk.length = length;
    // The loop condition keeps this subtraction from wrapping, and no sum with the untrusted
    // length is formed. In a 100-byte file at pos 33, 55 data bytes can remain, so a length of 60
    // is reported as truncated. Later reads rely on this check.
    if (length > d.size() - pos - 12) {
      info.problem = "truncated: chunk " + chunk.type + " runs past the end of the file";
      info.chunks.push_back(chunk);
      return info;
    }
    if (chunk.type == "IHDR" && length >= 13) {
      const unsigned char* p = &d[pos + 8];
      info.width = load_be32(p);
      info.height = load_be32(p + 4);
      info.bit_depth = p[8];
      info.color_type = p[9];
      info.compression = p[10];
      info.filter = p[11];
      info.interlace = p[12];
    }
    info.chunks.push_back(chunk);
    pos += 12 + size_t(length);
    if (chunk.type == "IEND") return info;
  }
  info.problem = "truncated: the file ends without IEND";
  return info;
}

// Expects offset to lie within d: 0 for a bare container, 4 behind a type word. Returns at the
// first structural problem, so fields after that point keep their defaults.
ContainerInfo parse_container(const std::vector<unsigned char>& d, size_t offset) {
  ContainerInfo c;
  c.offset = offset;
  size_t avail = d.size() - offset;
  if (avail < kContainerHeaderSize) {
    c.problem = "shorter than the 16-byte header";
    return c;
  }
  const unsigned char* h = &d[offset];
  c.size = load_be32(h + kContainerSizeAt);
  // One byte holds both: 0x16 gives variant 1 and color type 6.
  c.variant = h[kContainerTypeAt] >> 4;
  c.color_type = h[kContainerTypeAt] & 15;
  c.bit_depth = h[kContainerDepthAt];
  c.window = load_be16(h + kContainerWindowAt);
  c.width = load_be16(h + kContainerWidthAt);
  c.height = load_be16(h + kContainerHeightAt);
  c.filter_flag = h[kContainerFilterAt] & 15;
  if (c.color_type == 3) {
    c.palette_count = h[kContainerPaletteCountAt];
    // A count byte ends at 255, so a full palette of 256 entries is stored as 0 plus the mark.
    if (c.palette_count == 0 && h[kContainerPaletteMarkAt] == kContainerFullPaletteMark) c.palette_count = 256;
  }
  c.stream_offset = kContainerHeaderSize + 4 * c.palette_count;
  // Must come before the checksum and group reads, which are placed by the size the file claims.
  if (c.size > avail) {
    c.problem = "container size " + std::to_string(c.size) + " exceeds the " +
                std::to_string(avail) + " bytes present";
    return c;
  }
  // Keeps the stream_length subtraction below from wrapping.
  if (c.size < c.stream_offset + kContainerChecksumSize) {
    c.problem = "container too small for its header, palette and checksum";
    return c;
  }
  c.palette.assign(h + kContainerHeaderSize, h + c.stream_offset);
  c.stream_length = c.size - c.stream_offset - kContainerChecksumSize;
  c.adler32 = load_be32(h + c.size - kContainerChecksumSize);
  c.row_groups = variant_has_row_groups(c.variant);
  if (c.row_groups) {
    if (c.stream_length < 4) {
      c.problem = "no room for the row-group word";
      return c;
    }
    // High half is rows per group, low half the group count: 0x00040003 means 4 rows in each of 3
    // groups.
    uint32_t word = load_be32(h + c.stream_offset);
    c.rows_per_group = word >> 16;
    c.group_count = word & 0xFFFF;
    // Offsets count from the container's start. With the stream at 16 and 3 groups the table ends
    // at 16 + 4 + 12 = 32, so no group may start below 32.
    uint64_t table_end = uint64_t(c.stream_offset) + 4 + 4ull * c.group_count;
    if (table_end > c.size - 4) {
      c.problem = "group offset table runs past the stream";
      return c;
    }
    for (uint32_t i = 0; i < c.group_count; ++i) {
      uint32_t off = load_be32(h + c.stream_offset + 4 + 4 * i);
      c.group_offsets.push_back(off);
      if (off < table_end || off > c.size - 4) c.problem = "group " + std::to_string(i) + " offset outside the stream";
    }
    // The commands walk the groups by their first rows: a table that lists
    // more or fewer groups than the height needs would send them below the
    // image or leave rows unchecked.
    if (c.problem.empty() && (c.rows_per_group == 0 || c.rows_per_group > c.height))
      c.problem = std::to_string(c.rows_per_group) + " rows per group for a height of " + std::to_string(c.height);
    // An empty problem also guarantees a nonzero divisor here. The division rounds up: 10 rows in
    // groups of 4 need (10 + 3) / 4 = 3 groups.
    if (c.problem.empty()) {
      uint32_t need = (c.height + c.rows_per_group - 1) / c.rows_per_group;
      if (c.group_count != need)
        c.problem = "the group table lists " + std::to_string(c.group_count) + " groups where " +
                    std::to_string(c.height) + " rows need " + std::to_string(need);
    }
  }
  return c;
}

}  // namespace

// Tests run from the most distinctive mark to the least: PNG signature, container size, type word.
// The kind is settled before parsing, so a damaged file keeps its kind and carries the damage in
// problem.
DaxoFile inspect_file(const std::vector<unsigned char>& d) {
  DaxoFile f;
  if (is_png(d)) {
    f.kind = FileKind::kPng;
    f.png = parse_png(d);
    return f;
  }
  // The big-endian size must equal the whole file length; a container cut short or with bytes
  // appended does not match here.
  if (d.size() >= kContainerHeaderSize && load_be32(d.data()) == d.size()) {
    f.kind = FileKind::kContainer;
    f.container = parse_container(d, 0);
    return f;
  }
  if (d.size() >= 4) {
    uint32_t word = load_le32(d.data());
    f.type_word.value = word;
    const daxo::TypeWord fields = daxo::unpack_type_word(word);
    f.type_word.code = fields.code;
    f.type_word.width = fields.width;
    f.type_word.height = fields.height;
    uint32_t code = f.type_word.code;
    // Twenty bytes are the type word plus the container header.
    if ((code == 1 || code == 2) && d.size() >= 20 && load_be32(&d[4]) == d.size() - 4) {
      f.kind = FileKind::kConvertedContainer;
      f.container = parse_container(d, 4);
      return f;
    }
    // Raw pixels have no size field, so the length must divide evenly: 10 x 5 pixels in 154 bytes
    // give 150 / 50 = 3 bytes per pixel. The zero test protects the modulo.
    uint64_t pixels = uint64_t(f.type_word.width) * f.type_word.height;
    if ((code == 4 || code == 5) && pixels > 0 && (d.size() - 4) % pixels == 0) {
      uint64_t bpp = (d.size() - 4) / pixels;
      const daxo::FormatInfo* format = bpp <= 4 ? daxo::format_for_raw_pixels(unsigned(bpp), code == 5) : nullptr;
      if (format) {
        f.kind = FileKind::kConvertedRaw;
        f.raw_bytes_per_pixel = uint32_t(bpp);
        f.raw_format = format->name;
        return f;
      }
    }
  }
  f.kind = FileKind::kUnknown;
  return f;
}

// Expects a bare container and the info parsed from it. Code 2 marks the three formats with an
// alpha channel; RGB_PAL gets 1.
std::vector<unsigned char> with_type_word(const std::vector<unsigned char>& container, const ContainerInfo& c) {
  const std::string stored = format_for_color_type(c.color_type);
  const bool marked = stored == "RGB565A" || stored == "RGB888A" || stored == "RGB_GREY_A";
  std::vector<unsigned char> out(daxo::kTypeWordBytes + container.size());
  daxo::write_type_word(out.data(), marked ? 2u : 1u, c.width, c.height);
  std::copy(container.begin(), container.end(), out.begin() + daxo::kTypeWordBytes);
  return out;
}

const char* kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::kPng: return "png";
    case FileKind::kContainer: return "container";
    case FileKind::kConvertedContainer: return "converted-container";
    case FileKind::kConvertedRaw: return "converted-raw";
    case FileKind::kUnknown: break;
  }
  return "unknown";
}

// Gives "" instead of null for an unlisted color type, because callers build a std::string
// straight from the result.
const char* format_for_color_type(uint32_t color_type) {
  const daxo::FormatInfo* format = daxo::format_for_color_type(color_type);
  return format ? format->name : "";
}

}  // namespace daxo_tool
