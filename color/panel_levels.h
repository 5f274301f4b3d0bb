// libdaxo - the 8-bit levels a display panel shows for the 5-bit (red, blue)
// and 6-bit (green) channels of an RGB565 value, and the nearest of them.
//
// A panel widens a code to 8 bits in one of two ways: by repeating its high
// bits in the low ones (31 -> 255, 63 -> 255: what most controllers do), or by
// filling the low bits with zeros (31 -> 248, 63 -> 252). Either way the levels
// rise with the code, which is what the searches below rely on.
#ifndef DAXO_COLOR_PANEL_LEVELS_H
#define DAXO_COLOR_PANEL_LEVELS_H

#include <stdint.h>

namespace daxo {

enum class PanelExpand { kReplicate, kZero };

// Codes of 5 bits (0-31) and 6 bits (0-63) as the panel shows them.
inline unsigned char panel_level5(unsigned code, PanelExpand expand) {
  return static_cast<unsigned char>(expand == PanelExpand::kReplicate ? code << 3 | code >> 2 : code << 3);
}
inline unsigned char panel_level6(unsigned code, PanelExpand expand) {
  return static_cast<unsigned char>(expand == PanelExpand::kReplicate ? code << 2 | code >> 4 : code << 2);
}

// What the panel shows for an RGB565 value (red in bits 11-15).
inline void panel_rgb(uint16_t value, PanelExpand expand, unsigned char rgb[3]) {
  rgb[0] = panel_level5(value >> 11, expand);
  rgb[1] = panel_level6((value >> 5) & 63, expand);
  rgb[2] = panel_level5(value & 31, expand);
}

// The levels of one channel (32 or 64 codes) under one expansion, with the
// lookups the dithers need.
struct PanelChannel {
  unsigned codes;            // 32 or 64
  unsigned char level[64];   // level[code]
  unsigned char floor[256];  // the highest code whose level is at most v

  PanelChannel(unsigned bits, PanelExpand expand);

  // The code whose level is nearest to v (8-bit); of two equally near, the
  // even code, so ties fall both ways across a ramp.
  unsigned nearest(unsigned v) const;
};

}  // namespace daxo

#endif
