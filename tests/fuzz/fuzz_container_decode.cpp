// Container decoding, whole or one row group, to varied color modes.
#include <cstdlib>

#include "codec/decoder.h"
#include "convert/settings.h"
#include "tests/fuzz/fuzz_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  FuzzInput in(bytes, n, 3);
  inital_parameter();
  self_png_dc = 1;
  // Half the runs decode a single row group, selected by a row index.
  if (in.option(0) & 1) self_png_dcIndicatedLineBlock = uint32_t(in.option(1)) | uint32_t(in.option(0) >> 1) << 8;
  self_png_asicOrder = (in.option(0) >> 7) & 1;
  ColorChoice mode = color_choice(in.option(2));
  unsigned char* out = nullptr;
  unsigned w = 0, h = 0;
  lodepng_decode_memory(&out, &w, &h, in.data.get(), unsigned(in.size), LodePNGColorType(mode.type), mode.depth);
  std::free(out);
  return 0;
}
