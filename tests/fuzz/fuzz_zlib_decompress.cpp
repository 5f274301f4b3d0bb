// The zlib layer in the PNG form and in every container variant.
#include <cstdlib>

#include "convert/settings.h"
#include "stream/zlib.h"
#include "tests/fuzz/fuzz_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  FuzzInput in(bytes, n, 1);
  uint8_t flags = in.option(0);
  inital_parameter();
  self_png_dc = flags & 1;
  self_png_dcMultiBlock = (flags >> 1) & 1;
  self_png_dcOneHuffcode = (flags >> 2) & 1;
  if ((flags >> 3) & 1) self_png_dcIndicatedLineBlock = 0;
  LodePNGDecompressSettings settings;
  lodepng_decompress_settings_init(&settings);
  settings.skip_adler_check = (flags >> 4) & 1;
  unsigned char* out = nullptr;
  unsigned size = 0;
  lodepng_zlib_decompress(&out, &size, in.data.get(), unsigned(in.size), &settings);
  std::free(out);
  return 0;
}
