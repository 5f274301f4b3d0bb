// Fuzz targets take their options from the last bytes of the input, so the
// fuzzer explores settings and data together; the rest is the data, copied
// into an exact-size heap buffer so any over-read is caught.
#ifndef DAXO_TESTS_FUZZ_OPTIONS_H
#define DAXO_TESTS_FUZZ_OPTIONS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

struct FuzzInput {
  std::unique_ptr<unsigned char[]> data;
  size_t size = 0;
  const uint8_t* options = nullptr;
  size_t option_count = 0;

  // Splits off `want` option bytes from the end (fewer when the input is short).
  FuzzInput(const uint8_t* bytes, size_t n, size_t want) {
    option_count = n < want ? n : want;
    size = n - option_count;
    options = bytes + size;
    data.reset(new unsigned char[size ? size : 1]);
    if (size) std::memcpy(data.get(), bytes, size);
  }
  uint8_t option(size_t i) const { return i < option_count ? options[i] : 0; }
};

// The seven color modes of the conversion service plus plain RGBA 8 and 16.
struct ColorChoice {
  unsigned type, depth;
};
inline ColorChoice color_choice(uint8_t b) {
  static const ColorChoice kModes[] = {{6, 8}, {2, 8}, {12, 24}, {8, 16}, {0, 8},
                                       {4, 8}, {3, 8}, {6, 16}, {2, 16}};
  return kModes[b % (sizeof kModes / sizeof kModes[0])];
}

#endif
