// libdaxo - the conversion driver's working state, shared by the driver, the
// hardware byte order step (convert/asic_order.h) and the framing of raw
// output (convert/framing.h), and the driver's stages on an explicit state.
//
// The state belongs to whoever runs the stages: a conversion keeps one for
// each call, so two conversions never see each other's pixel buffer or
// sizes. The exported stage functions, which native callers may drive one by
// one, share one process-wide state guarded by the settings lock: such a
// sequence relies on the exported settings between its calls anyway (the
// decode sets self_png_dc for the byte order step, the encoder reads the
// preset), so it is only sound under the lock held across it, and that lock
// then covers the stage state too. The stages themselves are declared in
// convert/conversion.h. pixel_buffer owns its malloc'd buffer: whoever replaces or
// drops it frees it first, unless it has just been handed to the caller as
// output. No destructor: the process-wide state needs no exit-time work, and
// png2daxo drops its own pixels on every path.
#ifndef DAXO_CONVERT_DRIVER_STATE_H
#define DAXO_CONVERT_DRIVER_STATE_H

#include <stdint.h>
#include <stdlib.h>

#include "convert/last_error.h"
#include "convert/type_word.h"

namespace daxo {

struct DriverState {
  /* 1: raw pixels are returned; 2: the daxo container is returned. */
  uint8_t output_mode = 0;
  /* Decoded pixels in the hardware's byte order, pixel_length + 4 bytes. */
  unsigned char* pixel_buffer = nullptr;
  /* Width x height x bytes per pixel of the last decoded image. */
  uint32_t pixel_length = 0;
  /* Width in bits 10-20, height in bits 21-31 of the last decoded image. */
  uint32_t packed_size = 0;

  constexpr DriverState() = default;
  DriverState(const DriverState&) = delete;
  DriverState& operator=(const DriverState&) = delete;

  void drop_pixels() {
    free(pixel_buffer);
    pixel_buffer = nullptr;
  }
};

/* The state of the exported stage functions; only touched under the
   settings lock. After a png2daxo call it holds that conversion's output
   mode and sizes and no pixels, as a following stage call expects. */
DriverState& stage_state();

/* initial_decode_daxo reads input bytes 0-25 at most (signature, container
   byte 4, IHDR color type at byte 25). */
constexpr uint32_t kHeaderProbeBytes = 26;

}  // namespace daxo

#endif
