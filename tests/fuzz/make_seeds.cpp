// Writes seed corpora for the container and stream fuzz targets: containers
// of every variant and service color mode, with and without filter bytes,
// plus their bare streams and PNG-form zlib streams.
// Usage: fuzz_make_seeds CONTAINER_DIR STREAM_DIR
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/encoder.h"
#include "convert/settings.h"
#include "stream/zlib.h"

namespace {

void write(const std::string& path, const unsigned char* data, size_t size, unsigned char option) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(data, 1, size, f);
  std::fwrite(&option, 1, 1, f);  // the targets read their options from the last bytes
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::string cdir = argv[1], sdir = argv[2];
  const struct { unsigned type, depth, bytes; } modes[] = {{0, 8, 1}, {2, 8, 3}, {4, 8, 2}, {6, 8, 4},
                                                           {8, 16, 2}, {12, 24, 3}, {3, 8, 1}};
  unsigned w = 13, h = 11;
  int count = 0;
  for (const auto& m : modes) {
    std::vector<unsigned char> pixels(size_t(w) * h * m.bytes);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 7) ^ (i >> 3));
    if (m.type == 3)
      for (auto& p : pixels) p &= 3;
    for (unsigned variant = 0; variant < 4; ++variant) {
      for (unsigned filterless = 0; filterless < 2; ++filterless) {
        inital_parameter();
        self_png_ec = 1;
        self_png_ecMultiBlock = variant & 1;
        self_png_ecOneHuffcode = variant >> 1;
        self_png_ecRowSize = 4;
        self_png_ecFilterless = static_cast<unsigned char>(filterless);
        for (unsigned i = 0; i < 4; ++i) {
          g_palette[4 * i] = static_cast<unsigned char>(60 * i);
          g_palette[4 * i + 1] = static_cast<unsigned char>(255 - 60 * i);
          g_palette[4 * i + 2] = 100;
          g_palette[4 * i + 3] = 255;
        }
        g_palettesize = 4;
        LodePNGState state;
        unsigned char* out = nullptr;
        unsigned size = 0;
        if (!lodepng_encode_memory(&out, &size, pixels.data(), w, h, LodePNGColorType(m.type), m.depth, &state)) {
          std::string name = std::to_string(count++);
          write(cdir + "/container" + name, out, size, static_cast<unsigned char>(variant << 1));
          unsigned palette = m.type == 3 ? 16 : 0;
          if (size > 16 + palette)
            write(sdir + "/stream" + name, out + 16 + palette, size - 16 - palette,
                  static_cast<unsigned char>(1 | (variant & 1) << 1 | (variant >> 1) << 2 | 1 << 4));
        }
        std::free(out);
      }
    }
  }
  inital_parameter();
  std::vector<unsigned char> text;
  for (int i = 0; i < 2000; ++i) text.push_back(static_cast<unsigned char>("scanline data "[i % 14]));
  LodePNGCompressSettings s;
  lodepng_compress_settings_init(&s);
  for (unsigned bt = 0; bt < 3; ++bt) {
    s.block_type = bt;
    unsigned char* out = nullptr;
    unsigned size = 0;
    if (!lodepng_zlib_compress(&out, &size, text.data(), unsigned(text.size()), &s))
      write(sdir + "/zlib" + std::to_string(bt), out, size, 0);
    std::free(out);
  }
  return 0;
}
