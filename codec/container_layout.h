// libdaxo - where each field of the daxo container's 16-byte header lies, and
// how the stream variant in its top nibble maps to the stream's options.
//
// Header (big-endian): size 0-3 | variant << 4 | color type | bit depth |
// window 6-7 | width 8-9 | height 10-11 | filter flag | palette count |
// full-palette mark | 0 | palette, 4 bytes an entry, then the stream and
// its 4-byte Adler-32. Variants: 1 plain, 2 row groups, 3 one Huffman code,
// 4 both. The writer, the reader and the tool take the layout from here.
#ifndef DAXO_CODEC_CONTAINER_LAYOUT_H
#define DAXO_CODEC_CONTAINER_LAYOUT_H

namespace daxo {

constexpr unsigned kContainerHeaderSize = 16;
constexpr unsigned kContainerChecksumSize = 4;

constexpr unsigned kContainerSizeAt = 0;
constexpr unsigned kContainerTypeAt = 4;  // variant in the high nibble, color type in the low
constexpr unsigned kContainerDepthAt = 5;
constexpr unsigned kContainerWindowAt = 6;
constexpr unsigned kContainerWidthAt = 8;
constexpr unsigned kContainerHeightAt = 10;
constexpr unsigned kContainerFilterAt = 12;
constexpr unsigned kContainerPaletteCountAt = 13;
constexpr unsigned kContainerPaletteMarkAt = 14;

// Byte 14 of the header is reserved and written 0, except for a palette of
// 256 entries, whose count byte (the low 8 bits of the count) reads 0: then
// byte 14 is 1, so that the reader can tell a full palette from none.
constexpr unsigned kContainerFullPaletteMark = 1;

/* The variant that announces the regions a stream holds. */
constexpr unsigned container_variant(bool row_groups, bool shared_code) {
  return 1u + (row_groups ? 1u : 0u) + (shared_code ? 2u : 0u);
}

/* The reader's view of any nibble. Variants outside 1-4 are never written;
   the reader keeps its established reading of them. */
constexpr bool variant_has_row_groups(unsigned variant) { return variant == 2 || variant == 4; }
constexpr bool variant_has_shared_code(unsigned variant) { return variant >= 3 && variant != 5; }

}  // namespace daxo

#endif
