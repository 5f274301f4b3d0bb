// libdaxo - the hardware byte order step on an explicit driver state.
#ifndef DAXO_CONVERT_ASIC_ORDER_H
#define DAXO_CONVERT_ASIC_ORDER_H

#include <stdint.h>

#include "convert/driver_state.h"

namespace daxo {

/* 0 on success; -1 when the buffer cannot be allocated; -2 when the name or
   the sizes do not fit the pixels. */
int reorder_to_hardware(DriverState& state, const unsigned char* image, const char* name, uint32_t width,
                        uint32_t height, uint8_t bytes_per_pixel);

}  // namespace daxo

#endif
