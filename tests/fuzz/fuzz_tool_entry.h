// The entry of the fuzz target for the command-line tool's own readers,
// shared by the libFuzzer target and the regression replay. It needs the
// tool's code besides the library, so it lives apart from fuzz_entries.h.
// The input is one whole file, without option bytes: info (text and JSON),
// verify and preview each read it as the commands would, and nothing is
// written anywhere.
#ifndef DAXO_TESTS_FUZZ_FUZZ_TOOL_ENTRY_H
#define DAXO_TESTS_FUZZ_FUZZ_TOOL_ENTRY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/settings.h"
#include "tools/readers.h"

namespace fuzz_entry {

inline void tool_readers(const uint8_t* bytes, size_t n) {
  // The range constructor allocates exactly n bytes, so an over-read of the
  // file's buffer is caught.
  const std::vector<unsigned char> data(bytes, bytes + n);
  std::string report, error;
  daxo_tool::info_report("input", data, false, &report);
  daxo_tool::info_report("input", data, true, &report);
  report.clear();
  daxo_tool::verify_report("input", data, &report, &error);
  std::vector<unsigned char> png;
  unsigned w = 0, h = 0;
  daxo_tool::preview_png("input", data, &png, &w, &h, &error);
  inital_parameter();
}

}  // namespace fuzz_entry

#endif
