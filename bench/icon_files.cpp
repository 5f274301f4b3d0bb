// Icons written by libpng in every colour type. The pixels are reduced to
// what the colour type can hold (grey by luminance, a transparency key for
// grey, at most 256 palette entries by dropping low bits until they fit), so
// each file is a plain, valid file of its kind.
#include "bench/icon_files.h"

#include <png.h>

#include <algorithm>
#include <map>

namespace bench {
namespace {

using Bytes = std::vector<unsigned char>;

void append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

void no_flush(png_structp) {}

// One file of `color_type` from rows of `channels` bytes a pixel.
Bytes write_png(unsigned w, unsigned h, int color_type, const Bytes& pixels, unsigned channels,
                const std::vector<png_color>& palette, const Bytes& palette_alpha, const png_color_16* grey_key) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, append, no_flush);
  png_set_IHDR(png, info, w, h, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  if (!palette_alpha.empty())
    png_set_tRNS(png, info, palette_alpha.data(), int(palette_alpha.size()), nullptr);
  if (grey_key) png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16*>(grey_key));
  png_write_info(png, info);
  for (unsigned y = 0; y < h; ++y) png_write_row(png, &pixels[size_t(y) * w * channels]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

unsigned char luminance(const unsigned char* p) {
  return static_cast<unsigned char>((77u * p[0] + 150u * p[1] + 29u * p[2]) >> 8);
}

}  // namespace

std::vector<PngFile> icon_in_every_colour_type(const Image& icon) {
  const unsigned w = icon.width, h = icon.height;
  const size_t n = size_t(w) * h;
  const unsigned char* px = icon.rgba.data();
  Bytes grey_keyed(n), grey_alpha(2 * n), rgb(3 * n), indices(n);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* p = px + 4 * i;
    // Key 0 marks the transparent pixels, so opaque ones start at 1.
    grey_keyed[i] = p[3] < 128 ? 0 : std::max<unsigned char>(1, luminance(p));
    grey_alpha[2 * i] = luminance(p), grey_alpha[2 * i + 1] = p[3];
    for (int k = 0; k < 3; ++k) rgb[3 * i + k] = static_cast<unsigned char>((p[k] * p[3] + 255 * (255 - p[3])) / 255);
  }
  // Palette entries: drop low bits of every sample until 256 entries hold the icon.
  std::vector<png_color> palette;
  Bytes palette_alpha;
  for (unsigned drop = 0; drop < 8; ++drop) {
    const unsigned char mask = static_cast<unsigned char>(0xFF << drop);
    std::map<unsigned, unsigned char> index;
    palette.clear();
    palette_alpha.clear();
    for (size_t i = 0; i < n && palette.size() <= 256; ++i) {
      const unsigned char* p = px + 4 * i;
      const unsigned key = unsigned(p[0] & mask) << 24 | unsigned(p[1] & mask) << 16 | unsigned(p[2] & mask) << 8 |
                           unsigned(p[3] & mask);
      auto found = index.find(key);
      if (found == index.end()) {
        if (palette.size() == 256) {
          palette.push_back({});
          break;
        }
        found = index.emplace(key, static_cast<unsigned char>(palette.size())).first;
        palette.push_back({static_cast<png_byte>(p[0] & mask), static_cast<png_byte>(p[1] & mask),
                           static_cast<png_byte>(p[2] & mask)});
        palette_alpha.push_back(static_cast<unsigned char>(p[3] & mask));
      }
      indices[i] = found->second;
    }
    if (palette.size() <= 256) break;
  }
  const png_color_16 key{0, 0, 0, 0, 0};
  const std::string base = icon.name + " ";
  std::vector<PngFile> files = {
      {base + "grey+tRNS", write_png(w, h, PNG_COLOR_TYPE_GRAY, grey_keyed, 1, {}, {}, &key)},
      {base + "RGB", write_png(w, h, PNG_COLOR_TYPE_RGB, rgb, 3, {}, {}, nullptr)},
      {base + "palette+tRNS", write_png(w, h, PNG_COLOR_TYPE_PALETTE, indices, 1, palette, palette_alpha, nullptr)},
      {base + "grey+alpha", write_png(w, h, PNG_COLOR_TYPE_GRAY_ALPHA, grey_alpha, 2, {}, {}, nullptr)},
      {base + "RGBA", write_png(w, h, PNG_COLOR_TYPE_RGB_ALPHA, icon.rgba, 4, {}, {}, nullptr)}};
  for (const auto& f : files)
    if (f.png.empty()) return {};
  return files;
}

}  // namespace bench
