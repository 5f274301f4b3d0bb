// Benchmark inputs: generated photo-like and UI-like RGBA images, and the
// PNG conformance suite when it is beside the checkout.
#ifndef DAXO_BENCH_IMAGES_H
#define DAXO_BENCH_IMAGES_H

#include <string>
#include <vector>

namespace bench {

struct Image {
  std::string name;
  unsigned width = 0, height = 0;
  std::vector<unsigned char> rgba;  // 8-bit RGBA, rows top to bottom
};

// Smooth gradients with fine noise, like a photograph.
Image photo_like(unsigned w, unsigned h, unsigned seed);
// Flat panels, borders, text-like strokes and an alpha-blended shadow.
Image ui_like(unsigned w, unsigned h, unsigned seed);

// Every valid (non-x) file of the suite, or nothing when it is missing.
std::vector<std::pair<std::string, std::vector<unsigned char>>> pngsuite_files(const std::string& dir);

}  // namespace bench

#endif
