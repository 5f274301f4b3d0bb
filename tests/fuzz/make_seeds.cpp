// Writes seed corpora for the fuzz targets: containers of every variant and
// service color mode, with and without filter bytes, plus their bare streams,
// PNG-form zlib streams, the service's converted outputs and containers whose
// group table lists more groups than their height needs.
//
// Every seed starts with the option bytes of the target that reads it (see
// tests/fuzz/fuzz_entries.h), chosen so that the file behind them decodes as
// far as it can; the tool-reader target has no option bytes.
// Usage: fuzz_make_seeds CONTAINER_DIR STREAM_DIR SERVICE_DIR TOOL_DIR
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/encoder.h"
#include "convert/png2daxo.h"
#include "convert/settings.h"
#include "stream/zlib.h"

namespace {

using Bytes = std::vector<unsigned char>;

void write(const std::string& path, const Bytes& options, const unsigned char* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (!options.empty()) std::fwrite(options.data(), 1, options.size(), f);
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void write(const std::string& path, const Bytes& options, const Bytes& data) {
  write(path, options, data.data(), data.size());
}

// The container decoder's color-mode option byte (color_choice) of each
// stored mode, so the decode to the stored mode runs without conversion.
struct Mode {
  unsigned type, depth, bytes, choice;
};
const Mode kModes[] = {{0, 8, 1, 4}, {2, 8, 3, 1}, {4, 8, 2, 5}, {6, 8, 4, 0},
                       {8, 16, 2, 3}, {12, 24, 3, 2}, {3, 8, 1, 6}};

void set_palette() {
  for (unsigned i = 0; i < 4; ++i) {
    g_palette[4 * i] = static_cast<unsigned char>(60 * i);
    g_palette[4 * i + 1] = static_cast<unsigned char>(255 - 60 * i);
    g_palette[4 * i + 2] = 100;
    g_palette[4 * i + 3] = 255;
  }
  g_palettesize = 4;
}

Bytes encode(const Bytes& pixels, unsigned w, unsigned h, const Mode& m) {
  LodePNGState state;
  unsigned char* out = nullptr;
  unsigned size = 0;
  Bytes result;
  if (!lodepng_encode_memory(&out, &size, pixels.data(), w, h, LodePNGColorType(m.type), m.depth, &state))
    result.assign(out, out + size);
  std::free(out);
  return result;
}

void put_be16(Bytes* b, size_t at, unsigned v) {
  (*b)[at] = static_cast<unsigned char>(v >> 8);
  (*b)[at + 1] = static_cast<unsigned char>(v);
}

// The stored row-group word of a container with row groups (no palette).
size_t group_word_at(const Bytes& c) { return 16 + ((c[4] & 15) == 3 ? 4u * c[13] : 0u); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string cdir = argv[1], sdir = argv[2], vdir = argv[3], tdir = argv[4];
  const unsigned w = 13, h = 11;
  int count = 0;
  for (const Mode& m : kModes) {
    Bytes pixels(size_t(w) * h * m.bytes);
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
        set_palette();
        Bytes c = encode(pixels, w, h, m);
        if (c.empty()) continue;
        const std::string name = std::to_string(count++);
        const auto choice = static_cast<unsigned char>(m.choice);
        // Whole image, and row 5 alone (the second group) in hardware order.
        write(cdir + "/container" + name, {0, 0, choice}, c);
        if (variant & 1) write(cdir + "/group" + name, {0x81, 5, choice}, c);
        // The service converts a container to a format that varies with its
        // index, compressed and raw in turn.
        write(vdir + "/container" + name, {static_cast<unsigned char>((count & 1) << 5 | count % 7)}, c);
        write(tdir + "/container" + name, {}, c);
        const unsigned palette = m.type == 3 ? 16 : 0;
        if (c.size() > 16 + palette)
          write(sdir + "/stream" + name,
                {static_cast<unsigned char>(1 | (variant & 1) << 1 | (variant >> 1) << 2 | 1 << 4)},
                c.data() + 16 + palette, c.size() - 16 - palette);
        if (variant & 1) {
          // More groups listed than the header's rows need: the height
          // lowered to one group, and the rows per group raised to 6
          // (two groups for 11 rows, three listed).
          Bytes low = c;
          put_be16(&low, 10, 4);
          write(tdir + "/extra-groups-height" + name, {}, low);
          write(cdir + "/extra-groups-height" + name, {0x01, 9, choice}, low);
          Bytes wide = c;
          put_be16(&wide, group_word_at(wide), 6);
          write(tdir + "/extra-groups-rows" + name, {}, wide);
        }
      }
    }
  }

  // Converted outputs of a PNG in every format, compressed and raw, for the
  // tool's readers; the PNG itself too.
  inital_parameter();
  Bytes rgba(size_t(w) * h * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<unsigned char>(i % 4 == 3 ? 128 + i : i * 5);
  const Mode kRgba = {6, 8, 4, 0};
  Bytes png = encode(rgba, w, h, kRgba);
  write(tdir + "/image.png", {}, png);
  static const char* const kNames[] = {"RGB565", "RGB565A", "RGB888", "RGB888A", "RGB_GREY", "RGB_GREY_A", "RGB_PAL"};
  for (const char* name : kNames) {
    for (int compressed = 0; compressed < 2; ++compressed) {
      unsigned char* out = nullptr;
      uint32_t n = png2daxo_middle(png.data(), uint32_t(png.size()), name, 1, compressed, &out);
      if (n) write(tdir + "/" + name + (compressed ? ".daxo" : ".raw"), {}, out, n);
      free_daxo(&out);
    }
  }

  inital_parameter();
  Bytes text;
  for (int i = 0; i < 2000; ++i) text.push_back(static_cast<unsigned char>("scanline data "[i % 14]));
  LodePNGCompressSettings s;
  lodepng_compress_settings_init(&s);
  for (unsigned bt = 0; bt < 3; ++bt) {
    s.block_type = bt;
    unsigned char* out = nullptr;
    unsigned size = 0;
    if (!lodepng_zlib_compress(&out, &size, text.data(), unsigned(text.size()), &s))
      write(sdir + "/zlib" + std::to_string(bt), {0}, out, size);
    std::free(out);
  }
  return 0;
}
