// Helpers for the conversion service tests: run one conversion on an
// exact-size heap copy of the input (so the sanitizer sees any read past it),
// pick the type word apart, and derive the expected hardware-order pixels of
// each format name from libpng's RGBA8 decoding of the same PNG.
//
// The expected pixels follow the documented conversions: grey is the
// truncated mean of R, G, B; grey with alpha keeps R; RGB565 keeps the top
// 5/6/5 bits, with error diffusion (7/16, 3/16, 5/16, 1/16 of what each
// channel drops, truncated, sums capped at 255) for 8-bit RGB and RGBA
// sources; the hardware wants RGB565 low byte first and 8-bit color blue first.
#ifndef DAXO_TESTS_CONVERT_SERVICE_SUPPORT_H
#define DAXO_TESTS_CONVERT_SERVICE_SUPPORT_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/png2daxo.h"

namespace service_test {

struct Result {
  uint32_t length = 0;
  bool out_null = true;
  std::vector<unsigned char> bytes;
};

inline Result convert(const unsigned char* data, size_t size, const char* name, int32_t force,
                      int32_t compressed) {
  unsigned char* input = static_cast<unsigned char*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(input, data, size);
  unsigned char* out = reinterpret_cast<unsigned char*>(&out);  // must come back null or owned
  Result r;
  r.length = png2daxo_middle(input, uint32_t(size), name, force, compressed, &out);
  r.out_null = out == nullptr;
  if (out) r.bytes.assign(out, out + r.length);
  free_daxo(&out);
  std::free(input);
  return r;
}

inline Result convert(const std::vector<unsigned char>& input, const char* name, int32_t force,
                      int32_t compressed) {
  return convert(input.data(), input.size(), name, force, compressed);
}

struct TypeWord {
  uint32_t code = 0, width = 0, height = 0;
};

inline TypeWord type_word(const std::vector<unsigned char>& out) {
  TypeWord t;
  if (out.size() < 4) return t;
  const uint32_t w = uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
  t.code = w & 1023;
  t.width = (w >> 10) & 2047;
  t.height = w >> 21;
  return t;
}

inline std::vector<unsigned char> payload(const std::vector<unsigned char>& out) {
  return out.size() < 4 ? std::vector<unsigned char>() : std::vector<unsigned char>(out.begin() + 4, out.end());
}

inline uint32_t be16(const std::vector<unsigned char>& b, size_t at) { return uint32_t(b[at]) << 8 | b[at + 1]; }
inline uint32_t be32(const std::vector<unsigned char>& b, size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }

const char* const kFormatNames[] = {"RGB565", "RGB565A", "RGB888", "RGB888A", "RGB_GREY", "RGB_GREY_A", "RGB_PAL"};

inline unsigned bytes_per_pixel(const std::string& name) {
  if (name == "RGB565" || name == "RGB_GREY_A") return 2;
  if (name == "RGB565A" || name == "RGB888") return 3;
  if (name == "RGB888A") return 4;
  return 1;
}

inline unsigned color_type_of(const std::string& name) {
  if (name == "RGB565") return 8;
  if (name == "RGB565A") return 12;
  if (name == "RGB888") return 2;
  if (name == "RGB888A") return 6;
  if (name == "RGB_GREY") return 0;
  if (name == "RGB_GREY_A") return 4;
  return 3;
}

inline unsigned bit_depth_of(const std::string& name) {
  if (name == "RGB565") return 16;
  if (name == "RGB565A") return 24;
  return 8;
}

// The alpha switch: only the RGB888 and RGB565 families have twins.
inline std::string name_used(const std::string& name, bool input_has_alpha, bool forced) {
  if (forced) return name;
  if (input_has_alpha && (name == "RGB888" || name == "RGB565")) return name + "A";
  if (!input_has_alpha && (name == "RGB888A" || name == "RGB565A")) return name.substr(0, 6);
  return name;
}

// PNG input: a palette counts as alpha, and so does a grey or RGB image with a
// tRNS color key; otherwise bit 2 of the color type.
inline bool png_has_alpha(unsigned color_type, bool has_trns) {
  return color_type == 3 || (color_type & 4) != 0 || has_trns;
}

inline void put565(std::vector<unsigned char>& out, unsigned r, unsigned g, unsigned b) {
  const unsigned v = (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3;
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

// Error diffusion over a copy of the RGB channels, in row order.
inline std::vector<unsigned> diffused_rgb(const std::vector<unsigned char>& rgba, unsigned w, unsigned h) {
  std::vector<unsigned> c(size_t(w) * h * 3);
  for (size_t i = 0; i < size_t(w) * h; ++i)
    for (int k = 0; k < 3; ++k) c[3 * i + k] = rgba[4 * i + k];
  auto add = [&](unsigned x, unsigned y, int k, unsigned e) {
    unsigned& v = c[3 * (size_t(y) * w + x) + k];
    v = v + e > 255 ? 255 : v + e;
  };
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) {
        const unsigned v = c[3 * (size_t(y) * w + x) + k];
        const unsigned e = v - (v & (k == 1 ? 0xFC : 0xF8));
        if (x + 1 < w) add(x + 1, y, k, e * 7 / 16);
        if (y + 1 < h) {
          if (x > 0) add(x - 1, y + 1, k, e * 3 / 16);
          add(x, y + 1, k, e * 5 / 16);
          if (x + 1 < w) add(x + 1, y + 1, k, e * 1 / 16);
        }
      }
  return c;
}

// Hardware-order pixels of `name` (not "RGB_PAL") for a PNG whose libpng RGBA8
// decoding is `rgba`; `source_type` and `source_depth` are its IHDR fields.
// The alpha is libpng's: a key marks the pixels as stored, whatever the
// diffusion adds to them.
inline std::vector<unsigned char> expected_pixels(const std::string& name, const std::vector<unsigned char>& rgba,
                                                  unsigned w, unsigned h, unsigned source_type,
                                                  unsigned source_depth) {
  std::vector<unsigned char> out;
  const size_t n = size_t(w) * h;
  const bool diffuse = source_depth == 8 && (source_type == 2 || source_type == 6);
  std::vector<unsigned> rgb;
  if (name.compare(0, 6, "RGB565") == 0) {
    if (diffuse) {
      rgb = diffused_rgb(rgba, w, h);
    } else {
      rgb.resize(n * 3);
      for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) rgb[3 * i + k] = rgba[4 * i + k];
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* p = &rgba[4 * i];
    if (name == "RGB888" || name == "RGB888A") {
      out.insert(out.end(), {p[2], p[1], p[0]});
      if (name == "RGB888A") out.push_back(p[3]);
    } else if (name == "RGB_GREY") {
      out.push_back(static_cast<unsigned char>((p[0] + p[1] + p[2]) / 3));
    } else if (name == "RGB_GREY_A") {
      out.insert(out.end(), {p[0], p[3]});
    } else {
      put565(out, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
      if (name == "RGB565A") {
        out.push_back(p[3]);
      }
    }
  }
  return out;
}

}  // namespace service_test

#endif
