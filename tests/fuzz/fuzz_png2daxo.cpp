// The conversion service with the format name, force and output kind taken
// from the input.
#include "tests/fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  fuzz_entry::png2daxo(bytes, n);
  return 0;
}
