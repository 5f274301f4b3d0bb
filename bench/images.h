// Benchmark inputs: generated images that behave like an app's assets
// (photos, UI screens, icons with soft alpha edges, few-colour backgrounds
// that encode as palette images), the PNG conformance suite when it is beside
// the checkout, and any directory of real PNG files named on the command line.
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

// A w x h icon: a rounded, shaded shape whose edge fades out in alpha, on a
// transparent ground, as launcher and toolbar icons are.
Image icon_like(unsigned w, unsigned h, unsigned seed);
// A background of at most 256 colours (banded gradient, tiles, a logo), so
// the encoder's automatic colour choice stores it as a palette image.
Image palette_like(unsigned w, unsigned h, unsigned seed);

// Every .png file of a directory, sorted by name; `valid_only` drops the
// suite's deliberately broken x* files.
std::vector<std::pair<std::string, std::vector<unsigned char>>> png_files(const std::string& dir,
                                                                          bool valid_only);
// Every valid (non-x) file of the suite, or nothing when it is missing.
std::vector<std::pair<std::string, std::vector<unsigned char>>> pngsuite_files(const std::string& dir);

}  // namespace bench

#endif
