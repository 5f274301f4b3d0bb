// The zlib layer in the PNG form and in every container variant.
#include "tests/fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  fuzz_entry::zlib_decompress(bytes, n);
  return 0;
}
