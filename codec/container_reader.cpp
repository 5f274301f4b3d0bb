// libdaxo - daxo container reader: header, palette block, and the compressed
// bytes that the inflater gets for the whole image or for one row group.
//
// All positions are offsets from byte 0 of the input, compared against what
// the input and the claimed container size allow before anything is read, so
// a hostile header can only ever produce an error code. Multi-byte fields are
// big-endian. The 16-bit row count and group count bound the offset table to
// 4 + 4 * 65535 bytes, and the palette block to 1024, so none of the position
// sums below can wrap.
#include "codec/container_reader.h"

#include <cstdlib>
#include <cstring>

#include "base/byte_order.h"
#include "base/checked_math.h"
#include "base/error_codes.h"
#include "codec/decode_cursor.h"
#include "codec/decode_options.h"

namespace daxo {

namespace {

constexpr unsigned kPaletteRoom = 256 * 4;

// The caller guarantees [from, from + n) lies inside the input.
unsigned append(ucvector* v, const unsigned char* from, unsigned n) {
  unsigned old = v->length;
  unsigned total;
  if (!add_ok(old, n, &total)) return kErrCombinedSizeOverflow;
  if (!ucvector_set_length(v, total)) return kErrAlloc;
  if (n) std::memcpy(v->bytes + old, from, n);
  return 0;
}

}  // namespace

unsigned read_container_header(LodePNGState* state, const unsigned char* in, unsigned insize,
                               unsigned* w, unsigned* h, DecodeOptions* options) {
  LodePNGInfo* info = &state->image_info;
  info->container_size = load_be32(in + kContainerSizeAt);
  unsigned variant = in[kContainerTypeAt] >> 4;
  info->container_variant = variant;
  options->one_code = variant_has_shared_code(variant);
  options->multi_block = variant_has_row_groups(variant);
  daxo::Published& report = options->report->values;
  report.dc_one_huffcode.put(options->one_code ? 1 : 0);
  report.dc_multi_block.put(options->multi_block ? 1 : 0);
  info->color_mode.color_type = static_cast<LodePNGColorType>(in[kContainerTypeAt] & 15);
  info->color_mode.bit_depth = in[kContainerDepthAt];
  info->container_window = load_be16(in + kContainerWindowAt);
  report.dc_win_size.put(info->container_window);
  *w = load_be16(in + kContainerWidthAt);
  *h = load_be16(in + kContainerHeightAt);
  options->filterless = in[kContainerFilterAt] & 15;
  report.dc_filterless.put(options->filterless);
  info->compression_method = 0;
  info->filter_method = 0;
  info->interlace_method = 0;
  // The container has no chunk CRCs, and its stream checksum is written for
  // the hardware only.
  state->decoder_settings.skip_crc_check = 1;
  state->decoder_settings.inflate_settings.skip_adler_check = 1;

  if (info->color_mode.color_type != LCT_PALETTE) return 0;
  unsigned count = in[kContainerPaletteCountAt];
  if (count == 0 && in[kContainerPaletteMarkAt] == kContainerFullPaletteMark) count = 256;
  if (count == 0) return 0;
  unsigned bytes = 4 * count;
  if (insize - kContainerHeaderSize < bytes) return kErrTruncatedHeader;
  // Room for 256 entries whatever the count, so that later palette edits by
  // the caller (lodepng_palette_add) stay inside the allocation.
  unsigned char* palette = static_cast<unsigned char*>(std::malloc(kPaletteRoom));
  if (!palette) return kErrAlloc;
  std::memcpy(palette, in + kContainerHeaderSize, bytes);
  std::memset(palette + bytes, 0, kPaletteRoom - bytes);
  info->color_mode.palette = palette;
  info->color_mode.palette_size = count;
  options->palette_bytes = static_cast<uint16_t>(bytes);
  report.palette_bytes.put(options->palette_bytes);
  return 0;
}

unsigned locate_container_data(ucvector* compressed, unsigned* h, const LodePNGInfo* info,
                               const unsigned char* in, unsigned insize, DecodeCursor* cursor,
                               DecodeOptions* options) {
  const unsigned payload = cursor->payload_offset;
  const unsigned size = info->container_size;
  if (size > insize) return kErrTruncatedChunk;
  if (size < payload || size - payload < kContainerChecksumSize) return kErrStreamTooSmall;
  const unsigned stream_length = size - payload - kContainerChecksumSize;
  const unsigned stream_end = payload + stream_length;  // where the checksum starts
  daxo::CodecReportScope scope(options->report);
  daxo::Published& report = scope.get()->values;

  unsigned from = payload;
  unsigned count = stream_length;
  if (options->multi_block) {
    if (stream_length < 4) return kErrStreamTooSmall;
    const unsigned rows = load_be16(in + payload);
    const unsigned groups = load_be16(in + payload + 2);
    options->row_size = rows;
    report.dc_row_size.put(rows);
    if (rows == 0 || rows > options->height) return kErrRowsPerGroup;
    const unsigned table = payload + 4;
    const unsigned table_end = table + 4 * groups;
    if (stream_length - 4 < 4 * groups) return kErrStreamTooSmall;

    if (options->line_block == 0xFFFFFFFFu) {
      from = table_end;
      count = size - table_end;  // the group blocks and the checksum
    } else {
      const unsigned g = options->line_block / rows;
      if (g >= groups) return kErrBadChunkLength;
      const unsigned first = load_be32(in + table);
      const unsigned start = load_be32(in + table + 4 * g);
      const bool last = g + 1 == groups;
      const unsigned end = last ? stream_end : load_be32(in + table + 4 * (g + 1));
      if (start < table_end || start > end || end > stream_end) return kErrBadChunkLength;
      if (options->one_code) {
        // The shared code description sits between the table and group 0.
        if (first < table_end || first > start) return kErrBadChunkLength;
        unsigned error = append(compressed, in + table_end, first - table_end);
        if (error) return error;
      }
      // A table claiming more groups than the height needs must not make a
      // group reach below the image.
      const unsigned remaining = options->height - g * rows;
      const unsigned group_rows = last || remaining < rows ? remaining : rows;
      *h = group_rows;
      options->height = group_rows;
      report.dc_h.put(group_rows);
      from = start;
      count = end - start;
    }
    report.chunk_length.put(count);
  }
  cursor->chunk = from;
  return append(compressed, in + from, count);
}

}  // namespace daxo
