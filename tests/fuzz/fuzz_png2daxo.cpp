// The conversion service with the format name, force and output kind taken
// from the input.
#include "convert/png2daxo.h"
#include "tests/fuzz/fuzz_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  static const char* const kNames[] = {"RGB565", "RGB565A", "RGB888", "RGB888A", "RGB_GREY",
                                       "RGB_GREY_A", "RGB_PAL", "rgb565", "RGB"};
  FuzzInput in(bytes, n, 1);
  uint8_t flags = in.option(0);
  unsigned char* out = nullptr;
  png2daxo_middle(in.data.get(), uint32_t(in.size), kNames[(flags & 15) % 9], (flags >> 4) & 1, (flags >> 5) & 1,
                  &out);
  free_daxo(&out);
  return 0;
}
