// libdaxo - the packing of 8-bit red, green and blue into one RGB565 value:
// the top 5, 6 and 5 bits, red in bits 11-15, green in 5-10, blue in 0-4.
//
// Inline, because the converter's dither loop packs every pixel; RGB16BIT
// exports the same packing. Raw images store the value most significant
// byte first.
#ifndef DAXO_COLOR_RGB565_PACK_H
#define DAXO_COLOR_RGB565_PACK_H

#include <stdint.h>

namespace daxo {

/* Channels 0-255. */
inline uint16_t pack_rgb565(unsigned r, unsigned g, unsigned b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

}  // namespace daxo

#endif
