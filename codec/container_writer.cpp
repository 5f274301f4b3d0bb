// libdaxo - writer of the daxo container's header, palette block and length.
//
// Layout (big-endian): size 0-3 | variant<<4 | color type | bit depth |
// window 6-7 | width 8-9 | height 10-11 | filter flag | palette count |
// 256-palette mark | 0 | palette, 4 bytes an entry. Fields narrower than
// their values keep the low bits, as the hardware reads them.
//
// A 256-entry palette does not fit the count byte, which wraps to 0; the
// reader would then take the palette as empty and look for the stream 1024
// bytes too early. Byte 14 set to 1 marks that one case, so both sides agree;
// it stays 0 for every other palette and color type.
#include "codec/container_writer.h"

#include <cstring>

#include "convert/settings.h"

namespace {

constexpr unsigned kHeaderSize = 16;
constexpr unsigned kMaxPaletteEntries = 256;

unsigned char low8(unsigned value) { return static_cast<unsigned char>(value & 255u); }

// The variant names the regions the compressor actually writes, so that the
// reader looks for exactly those: stored blocks carry none of them, and
// fixed-code blocks have no shared code description to announce.
unsigned stream_variant(unsigned block_type) {
  if (block_type == 0) return 1u;
  const bool shared_code = self_png_ecOneHuffcode && block_type == 2;
  return 1u + (self_png_ecMultiBlock ? 1u : 0u) + (shared_code ? 2u : 0u);
}

}  // namespace

unsigned write_container_header(ucvector* out, unsigned w, unsigned h, const LodePNGColorMode* mode,
                                unsigned block_type) {
  const bool palette = mode->color_type == LCT_PALETTE;
  const unsigned entries = palette ? mode->palette_size : 0;
  if (entries > kMaxPaletteEntries) return 68;
  const unsigned palette_bytes = entries * 4;

  // One reservation for the whole block: either all of it is written or none.
  // Exact: the stream is appended by one reallocation to its own size.
  if (!ucvector_reserve_exact(out, out->length + kHeaderSize + palette_bytes)) return 83;

  unsigned char* p = out->bytes + out->length;
  std::memset(p, 0, 4);  // size, patched once the stream is in place
  p[4] = low8(stream_variant(block_type) * 16 + (static_cast<unsigned>(mode->color_type) & 15u));
  p[5] = low8(mode->bit_depth);
  p[6] = low8(self_png_ecWinSize >> 8);
  p[7] = low8(self_png_ecWinSize);
  p[8] = low8(w >> 8);
  p[9] = low8(w);
  p[10] = low8(h >> 8);
  p[11] = low8(h);
  p[12] = low8(self_png_ecFilterless & 15u);

  // The compressor sizes its row groups from these.
  self_png_ecW = w;
  self_png_ecH = h;
  self_png_ecBpp = lodepng_get_bpp(mode);

  p[13] = low8(entries);
  p[14] = entries == kMaxPaletteEntries ? 1 : 0;
  p[15] = 0;
  if (palette_bytes) std::memcpy(p + kHeaderSize, mode->palette, palette_bytes);
  out->length += kHeaderSize + palette_bytes;
  OPTIONAL_PALETTE_SIZE = static_cast<uint16_t>(palette_bytes);
  return 0;
}

void write_container_size(ucvector* out) {
  if (out->length >= 4) store_u32_be(out->bytes, out->length);
}
