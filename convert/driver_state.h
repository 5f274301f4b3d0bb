// libdaxo - the conversion driver's module state, shared by the driver, the
// hardware byte order step and the framing of raw output.
//
// Hidden from the library's users (the build hides every unmarked symbol).
// g_pixelBuffer owns its malloc'd buffer: whoever replaces or drops it frees
// it first, unless it has just been handed to the caller as output.
#ifndef DAXO_CONVERT_DRIVER_STATE_H
#define DAXO_CONVERT_DRIVER_STATE_H

#include <stdint.h>

/* 1: raw pixels are returned; 2: the daxo container is returned. */
extern uint8_t g_outputMode;
/* Decoded pixels in the hardware's byte order, g_pixelLength + 4 bytes. */
extern unsigned char* g_pixelBuffer;
/* Width x height x bytes per pixel of the last decoded image. */
extern uint32_t g_pixelLength;
/* Width in bits 10-20, height in bits 21-31 of the last decoded image. */
extern uint32_t g_packedSize;

namespace daxo {

/* Widths and heights from this value on do not fit the 11-bit fields of the
   type word and of g_packedSize. */
constexpr uint32_t kFramedSizeLimit = 2048;

/* initial_decode_daxo reads input bytes 0-25 at most (signature, container
   byte 4, IHDR color type at byte 25). */
constexpr uint32_t kHeaderProbeBytes = 26;

}  // namespace daxo

#endif
