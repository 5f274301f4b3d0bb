// libdaxo - the settings every conversion of the service starts from: the
// defaults, then container output with row groups of 4 rows, one Huffman
// code for the whole image and a filter byte on every row.
//
// Inline over the exported settings, so that the tool, the benchmark and the
// tests, which link the shared library, write exactly what the driver writes.
// The caller holds the settings lock when other threads may convert. A
// conversion reads the same values from convert/stage_settings.h instead.
#ifndef DAXO_CONVERT_SERVICE_PRESET_H
#define DAXO_CONVERT_SERVICE_PRESET_H

#include "base/settings.h"

namespace daxo {

inline void apply_service_preset() {
  inital_parameter();
  self_png_ec = 1;
  self_png_ecMultiBlock = 1;
  self_png_ecOneHuffcode = 1;
  self_png_ecRowSize = 4;
  self_png_ecFilterless = 0;
}

}  // namespace daxo

#endif
