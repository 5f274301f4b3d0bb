// libdaxo - color modes: their palettes, validity and the sizes derived from
// color type and bit depth.
//
// Palettes this file allocates always have room for 256 entries (1024 bytes),
// but a mode may also arrive holding a palette sized for exactly its entries.
// lodepng_palette_add therefore resizes to 1024 bytes before every store
// instead of trusting the room, and no function indexes past palette_size.
#include <stdlib.h>
#include <string.h>

#include "base/error_codes.h"
#include "color/color_mode.h"

namespace daxo {

namespace {

constexpr unsigned kMaxPaletteEntries = 256;
constexpr size_t kFullPaletteBytes = 4 * kMaxPaletteEntries;

}  // namespace

}  // namespace daxo

using namespace daxo;

extern "C" {

void lodepng_color_mode_init(LodePNGColorMode* mode) {
  mode->color_type = LCT_RGBA;
  mode->bit_depth = 8;
  mode->palette = nullptr;
  mode->palette_size = 0;
  mode->key_present = 0;
  mode->key_red = 0;
  mode->key_green = 0;
  mode->key_blue = 0;
}

void lodepng_palette_clear(LodePNGColorMode* mode) {
  free(mode->palette);
  mode->palette = nullptr;
  mode->palette_size = 0;
}

void lodepng_color_mode_cleanup(LodePNGColorMode* mode) { lodepng_palette_clear(mode); }

// An oversized source (only a failed PLTE read leaves one) is refused before
// dest is touched: a 1024-byte copy could not hold it. On allocation failure
// dest keeps the other members but an empty palette, never the source's
// pointer, so both records stay independently releasable.
unsigned lodepng_color_mode_copy(LodePNGColorMode* dest, const LodePNGColorMode* source) {
  if (dest == source) return 0;
  if (source->palette != nullptr && source->palette_size > kMaxPaletteEntries) {
    return kErrPaletteTooBig;
  }
  lodepng_palette_clear(dest);
  *dest = *source;
  dest->palette = nullptr;
  if (source->palette == nullptr) {
    dest->palette_size = 0;
    return 0;
  }
  dest->palette = static_cast<unsigned char*>(malloc(kFullPaletteBytes));
  if (dest->palette == nullptr) {
    if (source->palette_size == 0) return 0;
    dest->palette_size = 0;
    return kErrAlloc;
  }
  if (source->palette_size != 0) {
    memcpy(dest->palette, source->palette, 4u * source->palette_size);
  }
  return 0;
}

unsigned lodepng_palette_add(LodePNGColorMode* mode, unsigned char r, unsigned char g,
                             unsigned char b, unsigned char a) {
  if (mode->palette == nullptr) mode->palette_size = 0;
  if (mode->palette_size >= kMaxPaletteEntries) return kErrPaletteTooBig;
  // realloc keeps the entries of a palette of any smaller size and is cheap
  // once the block already has 1024 bytes.
  void* grown = realloc(mode->palette, kFullPaletteBytes);
  if (grown == nullptr) return kErrAlloc;
  mode->palette = static_cast<unsigned char*>(grown);
  unsigned char* entry = mode->palette + 4u * mode->palette_size;
  entry[0] = r;
  entry[1] = g;
  entry[2] = b;
  entry[3] = a;
  ++mode->palette_size;
  return 0;
}

unsigned check_color_mode_valid(LodePNGColorType colortype, unsigned bitdepth) {
  switch (colortype) {
    case LCT_GREY:
      return (bitdepth == 1 || bitdepth == 2 || bitdepth == 4 || bitdepth == 8 || bitdepth == 16)
                 ? 0
                 : kErrIllegalBitDepth;
    case LCT_PALETTE:
      return (bitdepth == 1 || bitdepth == 2 || bitdepth == 4 || bitdepth == 8)
                 ? 0
                 : kErrIllegalBitDepth;
    case LCT_RGB:
    case LCT_GREY_ALPHA:
    case LCT_RGBA:
      return (bitdepth == 8 || bitdepth == 16) ? 0 : kErrIllegalBitDepth;
    case LCT_RGB565:
      return bitdepth == 16 ? 0 : kErrIllegalBitDepth;
    case LCT_RGB565A:
      return bitdepth == 24 ? 0 : kErrIllegalBitDepth;
    default:
      return kErrIllegalColorType;
  }
}

}  // extern "C"

namespace daxo {

namespace {

unsigned channels_of(LodePNGColorType type) {
  switch (type) {
    case LCT_GREY:
    case LCT_PALETTE:
    case LCT_RGB565:
    case LCT_RGB565A:
      return 1;
    case LCT_GREY_ALPHA:
      return 2;
    case LCT_RGB:
      return 3;
    case LCT_RGBA:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

}  // namespace daxo

extern "C" {

unsigned lodepng_get_channels(const LodePNGColorMode* mode) { return channels_of(mode->color_type); }

unsigned lodepng_get_bpp(const LodePNGColorMode* mode) {
  return channels_of(mode->color_type) * mode->bit_depth;
}

unsigned lodepng_is_greyscale_type(const LodePNGColorMode* mode) {
  return mode->color_type == LCT_GREY || mode->color_type == LCT_GREY_ALPHA;
}

unsigned lodepng_is_alpha_type(const LodePNGColorMode* mode) {
  return (static_cast<unsigned>(mode->color_type) & 4u) != 0;
}

unsigned lodepng_is_palette_type(const LodePNGColorMode* mode) {
  return mode->color_type == LCT_PALETTE;
}

unsigned lodepng_has_palette_alpha(const LodePNGColorMode* mode) {
  if (mode->palette == nullptr) return 0;
  for (unsigned i = 0; i < mode->palette_size; ++i) {
    if (mode->palette[4u * i + 3] != 255) return 1;
  }
  return 0;
}

unsigned lodepng_can_have_alpha(const LodePNGColorMode* mode) {
  return mode->key_present || lodepng_is_alpha_type(mode) || lodepng_has_palette_alpha(mode);
}

// Whole groups of 8 pixels first, so that n * bpp stays within 32 bits for
// every image whose byte size does; the remainder rounds up to a byte.
unsigned lodepng_get_raw_size_lct(unsigned w, unsigned h, LodePNGColorType colortype,
                                  unsigned bitdepth) {
  unsigned bpp = channels_of(colortype) * bitdepth;
  unsigned n = w * h;
  return (n / 8u) * bpp + ((n & 7u) * bpp + 7u) / 8u;
}

unsigned lodepng_get_raw_size(unsigned w, unsigned h, const LodePNGColorMode* mode) {
  return lodepng_get_raw_size_lct(w, h, mode->color_type, mode->bit_depth);
}

}  // extern "C"
