// libdaxo - the framing of an output behind its type word, on an explicit
// driver state.
#ifndef DAXO_CONVERT_FRAMING_H
#define DAXO_CONVERT_FRAMING_H

#include <stdint.h>

#include "convert/driver_state.h"

namespace daxo {

uint32_t frame_pixels(DriverState& state, unsigned char* pixels, const char* name, uint32_t width,
                      uint32_t height, uint8_t bytes_per_pixel, unsigned char** out);
/* The framing of a container of a width x height image (self_png_ecW and
   self_png_ecH as the encoder left them); 0 on failure, with `*grow_failed`
   telling a failed enlargement apart from a size that does not fit. */
uint32_t frame_container(unsigned char** out, const char* name, uint32_t length, bool* grow_failed,
                         uint32_t width, uint32_t height);

}  // namespace daxo

#endif
