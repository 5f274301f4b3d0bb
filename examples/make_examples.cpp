// Writes the example images shipped in examples/, with the library's own PNG
// encoder:
//   gradient.png  a smooth photographic gradient; converted to RGB565 without
//                 error diffusion it would band in 8-pixel steps of red and blue
//   icon.png      a round icon with soft alpha edges, for the alpha formats
// Usage: make_examples OUTDIR
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/encoder.h"
#include "codec/errors.h"
#include "convert/settings.h"

namespace {

std::vector<unsigned char> gradient(unsigned w, unsigned h) {
  std::vector<unsigned char> rgba(size_t(w) * h * 4);
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      double u = double(x) / (w - 1), v = double(y) / (h - 1);
      unsigned char* p = &rgba[(size_t(y) * w + x) * 4];
      // A dusk sky: warm at the bottom left, deep blue at the top right.
      p[0] = static_cast<unsigned char>(std::lround(40 + 180 * (1 - u) * v));
      p[1] = static_cast<unsigned char>(std::lround(30 + 90 * v + 40 * (1 - u)));
      p[2] = static_cast<unsigned char>(std::lround(90 + 120 * u * (1 - v) + 30 * v));
      p[3] = 255;
    }
  }
  return rgba;
}

std::vector<unsigned char> icon(unsigned size) {
  std::vector<unsigned char> rgba(size_t(size) * size * 4);
  double c = (size - 1) / 2.0, r = size * 0.42;
  for (unsigned y = 0; y < size; ++y) {
    for (unsigned x = 0; x < size; ++x) {
      double dx = x - c, dy = y - c, d = std::sqrt(dx * dx + dy * dy);
      // Alpha falls off over two pixels at the rim: the soft edge.
      double a = std::fmin(1.0, std::fmax(0.0, (r - d) / 2.0 + 0.5));
      bool check = (dx > -r * 0.45 && dx < r * 0.1 && std::fabs(dy - dx * 0.0 - r * 0.15) < r * 0.12) ||
                   (dx >= -r * 0.05 && dx < r * 0.5 && std::fabs(dy + dx - r * 0.05) < r * 0.12);
      unsigned char* p = &rgba[(size_t(y) * size + x) * 4];
      p[0] = check ? 255 : static_cast<unsigned char>(30 + 40 * (y / double(size)));
      p[1] = check ? 255 : static_cast<unsigned char>(150 + 60 * (1 - y / double(size)));
      p[2] = check ? 255 : 90;
      p[3] = static_cast<unsigned char>(std::lround(255 * a));
    }
  }
  return rgba;
}

bool write_png(const std::string& path, const std::vector<unsigned char>& rgba, unsigned w, unsigned h) {
  inital_parameter();  // PNG form: self_png_ec stays 0
  unsigned char* png = nullptr;
  unsigned size = 0;
  unsigned error = lodepng_encode32(&png, &size, rgba.data(), w, h);
  bool ok = !error;
  if (ok) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ok = f && std::fwrite(png, 1, size, f) == size;
    if (f) ok = (std::fclose(f) == 0) && ok;
  }
  if (!ok) std::fprintf(stderr, "make_examples: %s: %s\n", path.c_str(), error ? lodepng_error_text(error) : "write failed");
  std::free(png);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples OUTDIR\n");
    return 2;
  }
  std::string dir = argv[1];
  bool ok = write_png(dir + "/gradient.png", gradient(240, 96), 240, 96);
  ok = write_png(dir + "/icon.png", icon(48), 48, 48) && ok;
  return ok ? 0 : 1;
}
