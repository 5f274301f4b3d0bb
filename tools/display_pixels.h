// daxo tool - what the display shows: pixels in the hardware's byte order
// (RGB565 least significant byte first, 8-bit channels blue first) expanded
// to 8-bit RGBA.
#ifndef DAXO_TOOLS_DISPLAY_PIXELS_H
#define DAXO_TOOLS_DISPLAY_PIXELS_H

#include <string>
#include <vector>

namespace daxo_tool {

// `palette` holds `palette_count` stored entries (blue, green, red, alpha);
// without one, palette indices are shown as grey levels. False for a format
// name that is not one of the seven.
bool hardware_to_rgba(const unsigned char* pixels, size_t pixel_count, const std::string& format,
                      const unsigned char* palette, unsigned palette_count, std::vector<unsigned char>* rgba);

// Bytes per pixel of a format name, 0 for an unknown name.
unsigned format_bytes_per_pixel(const std::string& format);

}  // namespace daxo_tool

#endif
