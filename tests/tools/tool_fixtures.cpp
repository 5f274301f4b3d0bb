// Fixtures and a libpng probe for the tool's end-to-end test: small PNG files
// built with the test PNG builder (never with the library under test), and
// the header and pixels of a PNG as libpng reads them.
//   tool_fixtures probe FILE        prints "WIDTH HEIGHT BIT_DEPTH COLOR_TYPE"
//   tool_fixtures pixel FILE X Y    prints the pixel as RRGGBBAA (8-bit RGBA)
//   tool_fixtures rgba OUT          8 x 8 RGBA with transparent and opaque pixels
//   tool_fixtures keyed OUT         8 x 8 grey whose tRNS color key makes half of it transparent
//   tool_fixtures oddchunk OUT      4 x 4 RGB with an ancillary chunk whose type is not text
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/png_builder.h"
#include "support/png_oracle.h"

namespace {

bool write(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

int usage() {
  std::fprintf(stderr, "usage: tool_fixtures probe FILE | pixel FILE X Y | rgba|keyed|oddchunk OUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string what = argv[1], path = argv[2];
  if (what == "probe" || what == "pixel") {
    std::vector<unsigned char> png;
    if (!png_oracle::read_file(path, png)) return 1;
    if (what == "probe") {
      png_oracle::Metadata m = png_oracle::read_metadata(png);
      if (!m.ok) return 1;
      std::printf("%u %u %u %u\n", m.width, m.height, m.bit_depth, m.color_type);
      return 0;
    }
    if (argc != 5) return usage();
    png_oracle::Pixels p = png_oracle::decode_rgba8(png);
    unsigned x = unsigned(std::atoi(argv[3])), y = unsigned(std::atoi(argv[4]));
    if (!p.ok || x >= p.width || y >= p.height) return 1;
    const unsigned char* q = &p.rgba[(size_t(y) * p.width + x) * 4];
    std::printf("%02X%02X%02X%02X\n", q[0], q[1], q[2], q[3]);
    return 0;
  }
  png_builder::Image image;
  std::vector<unsigned char> bytes;
  if (what == "rgba") {
    image = png_builder::pattern(8, 8, 8, 6);
    for (size_t i = 3; i < image.samples.size(); i += 4) image.samples[i] = (i / 4) % 8 < 4 ? 0 : 255;
    bytes = png_builder::encode(image);
  } else if (what == "keyed") {
    image.width = image.height = 8;
    image.color_type = 0;
    for (unsigned y = 0; y < 8; ++y)
      for (unsigned x = 0; x < 8; ++x) image.samples.push_back(x < 4 ? 0 : 200);
    image.key = true;
    image.key_red = 0;
    bytes = png_builder::encode(image);
  } else if (what == "wide") {
    bytes = png_builder::encode(png_builder::pattern(2048, 1, 8, 2));
  } else if (what == "oddchunk") {
    bytes = png_builder::encode(png_builder::pattern(4, 4, 8, 2));
    // Type bytes 0xE9 'x' 'Y' 0x80: not letters, and not UTF-8 either. The
    // chunk goes in front of IEND, the last 12 bytes.
    const char type[5] = {char(0xE9), 'x', 'Y', char(0x80), 0};
    std::vector<unsigned char> chunk = png_oracle::chunk(type, {1, 2, 3});
    bytes.insert(bytes.end() - 12, chunk.begin(), chunk.end());
  } else {
    return usage();
  }
  return write(path, bytes) ? 0 : 1;
}
