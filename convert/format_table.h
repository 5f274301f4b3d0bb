// libdaxo - the seven pixel format names of the conversion service, with the
// bytes per pixel of their raw output and the color mode they select.
//
// The same color type and bit depth serve decoding and encoding. Everything is
// inline so that the tool, which links the shared library and sees none of its
// hidden names, reads the very table the service uses. A capital A in a name
// marks an alpha or palette format: the type word's higher code of each pair.
#ifndef DAXO_CONVERT_FORMAT_TABLE_H
#define DAXO_CONVERT_FORMAT_TABLE_H

#include <stdint.h>
#include <string.h>

#include "codec/state.h"

namespace daxo {

struct FormatInfo {
  const char* name;
  uint8_t bytes_per_pixel;
  uint8_t color_type;
  uint8_t bit_depth;
};

inline constexpr FormatInfo kFormats[] = {
    {"RGB565", 2, LCT_RGB565, 16},  {"RGB565A", 3, LCT_RGB565A, 24},  {"RGB888", 3, LCT_RGB, 8},
    {"RGB888A", 4, LCT_RGBA, 8},    {"RGB_GREY", 1, LCT_GREY, 8},     {"RGB_GREY_A", 2, LCT_GREY_ALPHA, 8},
    {"RGB_PAL", 1, LCT_PALETTE, 8},
};

/* The entry of an upper-case name, or null. */
inline const FormatInfo* find_format(const char* name) {
  if (!name) return nullptr;
  for (const FormatInfo& f : kFormats) {
    if (strcmp(name, f.name) == 0) return &f;
  }
  return nullptr;
}

/* The entry whose color mode has this color type, or null: each type has one. */
inline const FormatInfo* format_for_color_type(unsigned color_type) {
  for (const FormatInfo& f : kFormats) {
    if (f.color_type == color_type) return &f;
  }
  return nullptr;
}

/* The raw format of this many bytes per pixel whose name holds an A or not. */
inline const FormatInfo* format_for_raw_pixels(unsigned bytes_per_pixel, bool marked) {
  for (const FormatInfo& f : kFormats) {
    if (f.bytes_per_pixel == bytes_per_pixel && (strchr(f.name, 'A') != nullptr) == marked) return &f;
  }
  return nullptr;
}

}  // namespace daxo

#endif
