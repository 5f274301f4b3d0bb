// PNG decoding with varied decoder settings and target color modes.
#include "tests/fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  fuzz_entry::png_decode(bytes, n);
  return 0;
}
