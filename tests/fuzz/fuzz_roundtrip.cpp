// Random pixels in a random color mode, encoded to PNG and to the container,
// must decode back to exactly the same pixels.
#include "tests/fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  if (!fuzz_entry::roundtrip(bytes, n)) __builtin_trap();
  return 0;
}
