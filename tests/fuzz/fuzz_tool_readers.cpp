// The command-line tool's readers (info, verify, preview) on one file.
#include "tests/fuzz/fuzz_tool_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  fuzz_entry::tool_readers(bytes, n);
  return 0;
}
