// Fuzz targets take their options from the first bytes of the input, so the
// fuzzer explores settings and data together while a real file used as a
// seed (a conformance-suite PNG, a generated container) stays intact behind
// its option bytes and reaches the deep code. The rest is the data, copied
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

  // Splits off `want` option bytes from the front (fewer when the input is
  // short; the missing ones read as 0).
  FuzzInput(const uint8_t* bytes, size_t n, size_t want) {
    option_count = n < want ? n : want;
    size = n - option_count;
    options = bytes;
    data.reset(new unsigned char[size ? size : 1]);
    if (size) std::memcpy(data.get(), bytes + option_count, size);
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
