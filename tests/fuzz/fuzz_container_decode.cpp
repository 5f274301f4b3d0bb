// Container decoding, whole or one row group, to varied color modes.
#include "tests/fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  fuzz_entry::container_decode(bytes, n);
  return 0;
}
