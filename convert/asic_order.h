// libdaxo - the hardware byte order step on an explicit driver state.
#ifndef DAXO_CONVERT_ASIC_ORDER_H
#define DAXO_CONVERT_ASIC_ORDER_H

#include <stdint.h>

#include "convert/driver_state.h"

namespace daxo {

/* What the step reads besides the pixels: whether to reorder at all, and
   the palette RGB_PAL exchanges red and blue of (g_palette with
   g_palettesize entries, or a run's own copy of them). */
struct HardwareOrder {
  bool reorder = false;
  unsigned char* palette = nullptr;
  unsigned palette_entries = 0;
};

/* Pixels are reordered when self_png_asicOrder is exactly 1 and exactly one
   of self_png_dc and self_png_ec is set: PNG input under the preset. */
inline bool reorders(uint8_t asic_order, uint8_t dc, uint8_t ec) {
  return asic_order == 1 && ((dc != 0) != (ec != 0));
}

/* 0 on success; -1 when the buffer cannot be allocated; -2 when the name or
   the sizes do not fit the pixels. */
int reorder_to_hardware(DriverState& state, const unsigned char* image, const char* name, uint32_t width,
                        uint32_t height, uint8_t bytes_per_pixel, const HardwareOrder& order);

}  // namespace daxo

#endif
