// daxo tool - hardware-order pixels to 8-bit RGBA.
#include "tools/display_pixels.h"

#include "convert/format_table.h"

namespace daxo_tool {
namespace {

// Replicating the high bits into the low ones maps 31 and 63 to 255.
unsigned char expand5(unsigned f) { return static_cast<unsigned char>((f << 3) | (f >> 2)); }
// For example, 32 becomes 128 | 2 = 130.
unsigned char expand6(unsigned m) { return static_cast<unsigned char>((m << 2) | (m >> 4)); }

void put(std::vector<unsigned char>* out, unsigned r, unsigned g, unsigned b, unsigned a) {
  out->push_back(static_cast<unsigned char>(r));
  out->push_back(static_cast<unsigned char>(g));
  out->push_back(static_cast<unsigned char>(b));
  out->push_back(static_cast<unsigned char>(a));
}

}  // namespace

unsigned format_bytes_per_pixel(const std::string& f) {
  const daxo::FormatInfo* format = daxo::find_format(f.c_str());
  return format ? format->bytes_per_pixel : 0;
}

// The caller must supply count times the format's bytes per pixel, as the length of px is not
// passed and cannot be checked. Earlier contents of rgba are replaced, but on false it is left
// untouched.
bool hardware_to_rgba(const unsigned char* px, size_t count, const std::string& f,
                      const unsigned char* palette, unsigned palette_count, std::vector<unsigned char>* rgba) {
  unsigned bpp = format_bytes_per_pixel(f);
  if (!bpp) return false;
  rgba->clear();
  rgba->reserve(count * 4);
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* p = px + i * bpp;
    if (f == "RGB565" || f == "RGB565A") {
      // Bytes 00 F8 form 0xF800: red 31 expands to 255, green and blue to 0. A third byte per
      // pixel is the alpha.
      unsigned v = p[0] | unsigned(p[1]) << 8;
      put(rgba, expand5(v >> 11), expand6((v >> 5) & 63), expand5(v & 31), bpp == 3 ? p[2] : 255);
    } else if (f == "RGB888" || f == "RGB888A") {
      put(rgba, p[2], p[1], p[0], bpp == 4 ? p[3] : 255);
    } else if (f == "RGB_GREY" || f == "RGB_GREY_A") {
      put(rgba, p[0], p[0], p[0], bpp == 2 ? p[1] : 255);
    } else if (!palette) {
      put(rgba, p[0], p[0], p[0], 255);
    } else if (p[0] < palette_count) {
      // Stored entries are blue first, so the channels are turned round here.
      const unsigned char* e = palette + 4 * p[0];
      put(rgba, e[2], e[1], e[0], e[3]);
    } else {
      // An index past the palette, such as 20 with 16 entries, becomes opaque black instead of
      // reading beyond the table.
      put(rgba, 0, 0, 0, 255);
    }
  }
  return true;
}

}  // namespace daxo_tool
