// The option calls (daxo_convert, daxo_palette, daxo_render_rgba) with the
// record taken from the input; a successful conversion that does not render
// is a finding.
#include <cstdlib>

#include "tests/fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  if (!fuzz_entry::option_calls(bytes, n)) std::abort();
  return 0;
}
