// libdaxo - one-pixel writers for every color mode, and the color-mode
// comparison that decides whether a conversion is a plain copy.
//
// Writers take 8-bit (or 16-bit) RGBA and store it in the target layout;
// sub-byte targets go through write_packed_value, so they need no cleared
// buffer. Grey is the truncated mean of R, G, B; grey with alpha takes R alone.
#include "color/pixel_io.h"

#include <string.h>

#include "base/error_codes.h"
#include "base/settings.h"
#include "color/rgb565_pack.h"

namespace daxo {

bool color_modes_match(const LodePNGColorMode* a, const LodePNGColorMode* b) {
  if (a->color_type != b->color_type || a->bit_depth != b->bit_depth) return false;
  if (a->key_present != b->key_present) return false;
  if (a->key_present &&
      (a->key_red != b->key_red || a->key_green != b->key_green || a->key_blue != b->key_blue))
    return false;
  unsigned entries = palette_entries(a);
  if (entries != palette_entries(b)) return false;
  return entries == 0 || memcmp(a->palette, b->palette, size_t(entries) * 4) == 0;
}

PixelReadOptions pixel_read_options_from_settings() {
  return PixelReadOptions{self_png_asicOrder == 1 && self_png_dc != 0};
}

unsigned write_pixel_rgba8(unsigned char* out, size_t i, const LodePNGColorMode* mode,
                           const palette_tree* tree, unsigned char r, unsigned char g,
                           unsigned char b, unsigned char a) {
  const unsigned depth = mode->bit_depth;
  switch (mode->color_type) {
    case LCT_GREY: {
      unsigned char grey = static_cast<unsigned char>((unsigned(r) + g + b) / 3);
      if (depth == 8) {
        out[i] = grey;
      } else if (depth == 16) {
        out[2 * i] = out[2 * i + 1] = grey;
      } else {
        write_packed_value(out, i, depth, grey >> (8 - depth));
      }
      return 0;
    }
    case LCT_RGB:
      if (depth == 8) {
        unsigned char* p = out + 3 * i;
        p[0] = r;
        p[1] = g;
        p[2] = b;
      } else {
        unsigned char* p = out + 6 * i;
        p[0] = p[1] = r;
        p[2] = p[3] = g;
        p[4] = p[5] = b;
      }
      return 0;
    case LCT_PALETTE: {
      int index = palette_tree_find(tree, r, g, b, a);
      if (index < 0) return kErrNotInPalette;
      if (depth == 8)
        out[i] = static_cast<unsigned char>(index);
      else
        write_packed_value(out, i, depth, static_cast<unsigned>(index));
      return 0;
    }
    case LCT_GREY_ALPHA:
      if (depth == 8) {
        out[2 * i] = r;
        out[2 * i + 1] = a;
      } else {
        unsigned char* p = out + 4 * i;
        p[0] = p[1] = r;
        p[2] = p[3] = a;
      }
      return 0;
    case LCT_RGBA:
      if (depth == 8) {
        unsigned char* p = out + 4 * i;
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
      } else {
        unsigned char* p = out + 8 * i;
        p[0] = p[1] = r;
        p[2] = p[3] = g;
        p[4] = p[5] = b;
        p[6] = p[7] = a;
      }
      return 0;
    case LCT_RGB565:
    case LCT_RGB565A: {
      // The whole-image conversion owns these targets; this keeps a stray
      // per-pixel call to the same bytes, without error diffusion.
      const bool with_alpha = mode->color_type == LCT_RGB565A;
      unsigned char* p = out + (with_alpha ? 3 : 2) * i;
      store_be16(p, pack_rgb565(r, g, b));
      if (with_alpha) p[2] = a;
      return 0;
    }
    default:
      return 0;
  }
}

void write_pixel_rgba16(unsigned char* out, size_t i, const LodePNGColorMode* mode,
                        unsigned short r, unsigned short g, unsigned short b, unsigned short a) {
  auto put = [](unsigned char* p, unsigned short v) { store_be16(p, v); };
  switch (mode->color_type) {
    case LCT_GREY:
      put(out + 2 * i, r);
      return;
    case LCT_RGB:
      put(out + 6 * i, r);
      put(out + 6 * i + 2, g);
      put(out + 6 * i + 4, b);
      return;
    case LCT_GREY_ALPHA:
      put(out + 4 * i, r);
      put(out + 4 * i + 2, a);
      return;
    case LCT_RGBA:
      put(out + 8 * i, r);
      put(out + 8 * i + 2, g);
      put(out + 8 * i + 4, b);
      put(out + 8 * i + 6, a);
      return;
    default:
      return;
  }
}

}  // namespace daxo
