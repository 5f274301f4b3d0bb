// libdaxo - copies decoded pixels into the driver's buffer, in the display
// hardware's byte order when they come from a PNG file.
//
// The hardware stores RGB565 least significant byte first and 8-bit color
// blue first; a daxo container already holds that order and is copied as is.
// The buffer is the state's pixel_length + 4 bytes: raw output keeps the
// first 4 free for the type word, compressed output starts its pixels at
// byte 0. One pass, one copy, whole-image loops over contiguous rows (rows
// carry no padding).
#include <stdlib.h>
#include <string.h>

#include "base/settings.h"
#include "base/settings_lock.h"
#include "convert/asic_order.h"
#include "convert/driver_state.h"
#include "convert/png2daxo.h"
#include "convert/type_word.h"

namespace daxo {

namespace {

constexpr unsigned kPaletteEntries = 256;  // room in g_palette

// Exchanges the bytes of every 16-bit pixel, 8 bytes per step; swapping the
// bytes inside each 16-bit lane of a word is the same on either host order.
void swap_pairs(unsigned char* d, const unsigned char* s, size_t pixels) {
  size_t i = 0;
  for (; i + 4 <= pixels; i += 4) {
    uint64_t w;
    memcpy(&w, s + 2 * i, 8);
    w = ((w & 0x00FF00FF00FF00FFull) << 8) | ((w >> 8) & 0x00FF00FF00FF00FFull);
    memcpy(d + 2 * i, &w, 8);
  }
  for (; i < pixels; ++i) {
    d[2 * i] = s[2 * i + 1];
    d[2 * i + 1] = s[2 * i];
  }
}

void rgb565a_to_hw(unsigned char* d, const unsigned char* s, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, d += 3, s += 3) {
    d[0] = s[1];
    d[1] = s[0];
    d[2] = s[2];
  }
}

void rgb888_to_hw(unsigned char* d, const unsigned char* s, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, d += 3, s += 3) {
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
  }
}

void rgb888a_to_hw(unsigned char* d, const unsigned char* s, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, d += 4, s += 4) {
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
    d[3] = s[3];
  }
}

void palette_to_hw(unsigned char* palette, unsigned entries) {
  // g_palettesize is a public 16-bit variable; g_palette has 256 entries.
  const unsigned n = entries < kPaletteEntries ? entries : kPaletteEntries;
  for (unsigned i = 0; i < n; ++i) {
    unsigned char* e = palette + 4 * i;
    const unsigned char red = e[0];
    e[0] = e[2];
    e[2] = red;
  }
}

// Moves the pixels for `name`; false when the name has no byte moves or the
// pixel size is not one the name's family has.
bool reorder_pixels(unsigned char* d, const unsigned char* s, const char* name, uint8_t bpp,
                    size_t pixels, size_t bytes, const daxo::HardwareOrder& order) {
  if (strcmp(name, "RGB_PAL") == 0) {
    palette_to_hw(order.palette, order.palette_entries);
    memcpy(d, s, bytes);
    return true;
  }
  if (strstr(name, "RGB565")) {
    if (bpp == 2) swap_pairs(d, s, pixels);
    else if (bpp == 3) rgb565a_to_hw(d, s, pixels);
    else return false;
    return true;
  }
  if (strstr(name, "RGB888")) {
    if (bpp == 3) rgb888_to_hw(d, s, pixels);
    else if (bpp == 4) rgb888a_to_hw(d, s, pixels);
    else return false;
    return true;
  }
  if (strstr(name, "RGB_GREY")) {
    if (bpp != 1 && bpp != 2) return false;
    memcpy(d, s, bytes);
    return true;
  }
  return false;
}

}  // namespace

int reorder_to_hardware(DriverState& state, const unsigned char* image, const char* name, uint32_t width,
                        uint32_t height, uint8_t bytes_per_pixel, const HardwareOrder& order) {
  if (!image || !name) return -2;
  // The image is width x height x bpp bytes and the buffer is sized from
  // pixel_length: a caller whose two disagree would have us read or write
  // outside one of them.
  const uint64_t bytes = uint64_t(width) * height * bytes_per_pixel;
  if (bytes != state.pixel_length || bytes > UINT32_MAX - kTypeWordBytes) return -2;

  unsigned char* buffer = static_cast<unsigned char*>(malloc(size_t(bytes) + kTypeWordBytes));
  if (!buffer) return -1;
  unsigned char* pixels = buffer;
  if (state.output_mode == 1) {
    memset(buffer, 0, kTypeWordBytes);
    pixels += kTypeWordBytes;
  } else {
    memset(buffer + bytes, 0, kTypeWordBytes);
  }

  if (!order.reorder) {
    if (bytes) memcpy(pixels, image, size_t(bytes));
  } else if (!reorder_pixels(pixels, image, name, bytes_per_pixel, size_t(uint64_t(width) * height),
                             size_t(bytes), order)) {
    free(buffer);
    return -2;
  }

  free(state.pixel_buffer);  // the state owns what it held; nothing else points at it
  state.pixel_buffer = buffer;
  return 0;
}

}  // namespace daxo

using namespace daxo;

extern "C" int reorder_color_byte_as_asic(const unsigned char* image, const char* name, uint32_t width,
                                          uint32_t height, uint8_t bytes_per_pixel) {
  daxo::SettingsLock lock;
  daxo::HardwareOrder order;
  order.reorder = daxo::reorders(self_png_asicOrder, self_png_dc, self_png_ec);
  order.palette = g_palette;  // the step's one result besides the pixels, in place
  order.palette_entries = g_palettesize;
  return daxo::reorder_to_hardware(daxo::stage_state(), image, name, width, height, bytes_per_pixel, order) == 0
             ? 0
             : -1;
}
