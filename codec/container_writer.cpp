// libdaxo - writer of the daxo container's header, palette block and length.
//
// The layout is in codec/container_layout.h. Fields narrower than their
// values keep the low bits, as the hardware reads them.
//
// A 256-entry palette does not fit the count byte, which wraps to 0; the
// reader would then take the palette as empty and look for the stream 1024
// bytes too early. Byte 14 set to 1 marks that one case, so both sides agree;
// it stays 0 for every other palette and color type.
#include "codec/container_writer.h"

#include <cstring>

#include "base/byte_order.h"
#include "base/error_codes.h"
#include "codec/container_layout.h"

namespace daxo {

namespace {

constexpr unsigned kMaxPaletteEntries = 256;

unsigned char low8(unsigned value) { return static_cast<unsigned char>(value & 255u); }

// The variant names the regions the compressor actually writes, so that the
// reader looks for exactly those: stored blocks carry none of them, and
// fixed-code blocks have no shared code description to announce.
unsigned stream_variant(unsigned block_type, const EncodeOptions& options) {
  if (block_type == 0) return container_variant(false, false);
  return container_variant(options.multi_block, options.one_code && block_type == 2);
}

}  // namespace

unsigned write_container_header(ucvector* out, unsigned w, unsigned h, const LodePNGColorMode* mode,
                                unsigned block_type, const EncodeOptions& options) {
  const bool palette = mode->color_type == LCT_PALETTE;
  const unsigned entries = palette ? mode->palette_size : 0;
  if (entries > kMaxPaletteEntries) return kErrPaletteSize;
  const unsigned palette_bytes = entries * 4;

  // One reservation for the whole block: either all of it is written or none.
  // Exact: the stream is appended by one reallocation to its own size.
  if (!ucvector_reserve_exact(out, out->length + kContainerHeaderSize + palette_bytes)) return kErrAlloc;

  unsigned char* p = out->bytes + out->length;
  store_be32(p + kContainerSizeAt, 0);  // patched once the stream is in place
  p[kContainerTypeAt] =
      low8(stream_variant(block_type, options) * 16 + (static_cast<unsigned>(mode->color_type) & 15u));
  p[kContainerDepthAt] = low8(mode->bit_depth);
  store_be16(p + kContainerWindowAt, options.window);
  store_be16(p + kContainerWidthAt, w);
  store_be16(p + kContainerHeightAt, h);
  p[kContainerFilterAt] = low8(options.filterless & 15u);

  // The compressor sizes its row groups from these.
  daxo::Published& report = options.report->values;
  report.ec_w.put(w);
  report.ec_h.put(h);
  report.ec_bpp.put(lodepng_get_bpp(mode));

  p[kContainerPaletteCountAt] = low8(entries);
  p[kContainerPaletteMarkAt] = entries == kMaxPaletteEntries ? kContainerFullPaletteMark : 0;
  p[kContainerPaletteMarkAt + 1] = 0;
  if (palette_bytes) std::memcpy(p + kContainerHeaderSize, mode->palette, palette_bytes);
  out->length += kContainerHeaderSize + palette_bytes;
  report.palette_bytes.put(static_cast<uint16_t>(palette_bytes));
  return 0;
}

void write_container_size(ucvector* out) {
  if (out->length >= 4) store_be32(out->bytes + kContainerSizeAt, out->length);
}

}  // namespace daxo
