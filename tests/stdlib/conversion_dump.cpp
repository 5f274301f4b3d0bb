// Writes every conversion of the generated test images into a folder, one
// file each, so that two builds of the library (GCC with libstdc++, clang
// with libc++: the standard library of the Android NDK) can be compared byte
// for byte with cmp. Nothing here may depend on the standard library's own
// choices, so any difference is the library's.
//
// Per image: the three dithers under both panel expansions, the service's
// diffusion, the quantizer at several palette sizes, the image as the
// library's own PNG, and that PNG (and a palette PNG of its 256-colour
// quantization) through png2daxo_middle into all seven formats, raw and
// compressed, forced and not; and daxo_convert under options sets that
// reach every pixel option (dithers, quantize, grey, alpha, background,
// premultiply, swap, row alignment), each output rendered by
// daxo_render_rgba too. A failed call writes its reason code instead.
// Usage: conversion_dump OUTDIR (made when missing)
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "codec/encoder.h"
#include "codec/state.h"
#include "color/convert.h"
#include "color/dither.h"
#include "color/quantize.h"
#include "convert/daxo_options.h"
#include "convert/png2daxo.h"
#include "convert/settings.h"
#include "support/synthetic_images.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string g_dir;
bool g_ok = true;

void write(const std::string& name, const unsigned char* data, size_t size) {
  const std::string path = g_dir + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  bool ok = f && fwrite(data, 1, size, f) == size;
  if (f) ok = fclose(f) == 0 && ok;
  if (!ok) {
    fprintf(stderr, "conversion_dump: cannot write %s\n", path.c_str());
    g_ok = false;
  }
}

void write(const std::string& name, const Bytes& data) { write(name, data.data(), data.size()); }

void fail(const std::string& what, unsigned error) {
  fprintf(stderr, "conversion_dump: %s failed (%u)\n", what.c_str(), error);
  g_ok = false;
}

Bytes rgba_of(const synthetic::Image& im) {
  Bytes rgba;
  for (size_t i = 0; i < size_t(im.width) * im.height; ++i) {
    rgba.insert(rgba.end(), &im.rgb[3 * i], &im.rgb[3 * i] + 3);
    // Every 13th pixel transparent and a band of partial alpha, so the alpha
    // paths have something to carry.
    rgba.push_back(static_cast<unsigned char>(i % 13 == 0 ? 0 : i % 7 == 0 ? 40 * (i % 5) + 60 : 255));
  }
  return rgba;
}

// RGB565 values least significant byte first.
void dump_dithers(const std::string& stem, const Bytes& px, unsigned channels, unsigned w, unsigned h) {
  const struct {
    daxo::DitherMode mode;
    const char* name;
  } modes[] = {{daxo::DitherMode::kNone, "none"},
               {daxo::DitherMode::kOrdered, "ordered"},
               {daxo::DitherMode::kFloydSteinberg, "fs"}};
  for (const auto& m : modes) {
    for (daxo::PanelExpand e : {daxo::PanelExpand::kReplicate, daxo::PanelExpand::kZero}) {
      std::vector<uint16_t> values(size_t(w) * h);
      const unsigned error = daxo::dither_rgb565(px.data(), channels, w, h, m.mode, e, values.data());
      const std::string name = stem + ".dither-" + m.name + (e == daxo::PanelExpand::kZero ? "-zero" : "-replicate");
      if (error) fail(name, error);
      Bytes bytes;
      for (uint16_t v : values) bytes.insert(bytes.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)});
      write(name, bytes);
    }
  }
}

void dump_service(const std::string& stem, const Bytes& px, LodePNGColorType type, unsigned w, unsigned h) {
  for (LodePNGColorType target : {LCT_RGB565, LCT_RGB565A}) {
    LodePNGColorMode in, out;
    lodepng_color_mode_init(&in);
    lodepng_color_mode_init(&out);
    in.color_type = type;
    in.bit_depth = 8;
    out.color_type = target;
    out.bit_depth = target == LCT_RGB565 ? 16 : 24;
    Bytes bytes(lodepng_get_raw_size(w, h, &out));
    const unsigned error = lodepng_convert(bytes.data(), px.data(), &out, &in, w, h);
    const std::string name = stem + (target == LCT_RGB565 ? ".service-565" : ".service-565a");
    if (error) fail(name, error);
    write(name, bytes);
  }
}

// A PNG of the pixels in exactly `type`, palette entries included.
Bytes encode_png(const unsigned char* px, unsigned w, unsigned h, LodePNGColorType type, const Bytes& palette) {
  inital_parameter();
  LodePNGState state;
  lodepng_state_init(&state);
  state.encoder_settings.auto_color = 0;
  unsigned error = 0;
  for (LodePNGColorMode* mode : {&state.raw_mode, &state.image_info.color_mode}) {
    mode->color_type = type;
    mode->bit_depth = 8;
    for (size_t i = 0; !error && i + 3 < palette.size(); i += 4)
      error = lodepng_palette_add(mode, palette[i], palette[i + 1], palette[i + 2], palette[i + 3]);
  }
  unsigned char* out = nullptr;
  unsigned size = 0;
  if (!error) error = lodepng_encode(&out, &size, px, w, h, &state);
  Bytes png;
  if (error)
    fail("PNG encode", error);
  else
    png.assign(out, out + size);
  free(out);
  lodepng_state_cleanup(&state);
  return png;
}

void dump_service_conversions(const std::string& stem, const Bytes& png) {
  static const char* const kFormats[] = {"RGB565", "RGB565A", "RGB888", "RGB888A", "RGB_GREY", "RGB_GREY_A",
                                         "RGB_PAL"};
  for (const char* format : kFormats) {
    for (int force = 0; force < 2; ++force) {
      for (int compressed = 0; compressed < 2; ++compressed) {
        unsigned char* out = nullptr;
        const uint32_t n = png2daxo_middle(png.data(), uint32_t(png.size()), format, force, compressed, &out);
        // A failure is a result too (RGB_PAL of an image without a palette):
        // its file is empty.
        write(stem + ".png2daxo-" + format + (force ? "-forced" : "") + (compressed ? "-container" : "-raw"), out,
              n);
        free_daxo(&out);
      }
    }
  }
}

struct OptionSet {
  const char* name;
  const char* format;
  int compressed;
  void (*set)(daxo_options*);
};

const OptionSet kOptionSets[] = {
    {"defaults", "RGB565", 1, [](daxo_options*) {}},
    {"none-replicate", "RGB565", 0, [](daxo_options* o) { o->dither = DAXO_DITHER_NONE; }},
    {"ordered-replicate", "RGB565", 0, [](daxo_options* o) { o->dither = DAXO_DITHER_ORDERED; }},
    {"fs-replicate", "RGB565", 0, [](daxo_options* o) { o->dither = DAXO_DITHER_FLOYD_STEINBERG; }},
    {"ordered-zero", "RGB565", 0,
     [](daxo_options* o) { o->dither = DAXO_DITHER_ORDERED, o->expand = DAXO_EXPAND_ZERO; }},
    {"fs-zero", "RGB565A", 1,
     [](daxo_options* o) { o->dither = DAXO_DITHER_FLOYD_STEINBERG, o->expand = DAXO_EXPAND_ZERO; }},
    {"quantize-16", "RGB_PAL", 0, [](daxo_options* o) { o->quantize = 16; }},
    {"quantize-256", "RGB_PAL", 1, [](daxo_options* o) { o->quantize = 256; }},
    {"alpha-by-content", "RGB565", 1, [](daxo_options* o) { o->alpha = DAXO_ALPHA_BY_CONTENT; }},
    {"grey-average", "RGB_GREY_A", 1, [](daxo_options* o) { o->grey = DAXO_GREY_AVERAGE; }},
    {"grey-luma", "RGB_GREY", 0, [](daxo_options* o) { o->grey = DAXO_GREY_LUMA; }},
    {"background", "RGB888", 1, [](daxo_options* o) { o->has_background = 1, o->background = 0x336699; }},
    {"premultiply", "RGB565A", 0, [](daxo_options* o) { o->premultiply = 1; }},
    {"swap-align", "RGB565", 0, [](daxo_options* o) { o->swap = 1, o->row_align = 8; }},
};

void write_code(const std::string& name, uint32_t code) {
  const std::string text = "reason " + std::to_string(code) + "\n";
  write(name, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void dump_options_conversions(const std::string& stem, const Bytes& png) {
  for (const OptionSet& set : kOptionSets) {
    daxo_options options;
    daxo_options_init(&options);
    options.format = set.format;
    options.compressed = set.compressed;
    set.set(&options);
    const std::string name = stem + ".options-" + set.name;
    unsigned char* out = nullptr;
    size_t length = 0;
    uint32_t code = daxo_convert(png.data(), png.size(), &options, &out, &length);
    if (code) {
      write_code(name, code);
      free_daxo(&out);
      continue;
    }
    write(name, out, length);
    unsigned char* palette = nullptr;
    uint32_t entries = 0;
    if (!set.compressed && !strcmp(set.format, "RGB_PAL")) {
      code = daxo_palette(png.data(), png.size(), &options, &palette, &entries);
      if (code) write_code(name + "-palette", code);
      else write(name + "-palette", palette, size_t(entries) * 4);
    }
    unsigned char* rgba = nullptr;
    uint32_t w = 0, h = 0;
    code = daxo_render_rgba(out, length, &options, palette, entries, &rgba, &w, &h);
    if (code) write_code(name + "-render", code);
    else write(name + "-render", rgba, size_t(w) * h * 4);
    free_daxo(&rgba);
    free_daxo(&palette);
    free_daxo(&out);
  }
}

void dump_image(const synthetic::Image& im) {
  const unsigned w = im.width, h = im.height;
  const Bytes rgba = rgba_of(im);
  dump_dithers(im.name + "-rgb", im.rgb, 3, w, h);
  dump_dithers(im.name + "-rgba", rgba, 4, w, h);
  dump_service(im.name + "-rgb", im.rgb, LCT_RGB, w, h);
  dump_service(im.name + "-rgba", rgba, LCT_RGBA, w, h);

  Bytes full_palette, full_indices;
  for (unsigned n : {2u, 16u, 64u, 256u}) {
    for (const Bytes* px : {&rgba, static_cast<const Bytes*>(nullptr)}) {
      // The opaque image is quantized from its RGBA form with alpha 255.
      Bytes opaque;
      if (!px) {
        opaque = rgba;
        for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
      }
      const Bytes& input = px ? *px : opaque;
      daxo::QuantizedPalette palette;
      Bytes indices(size_t(w) * h);
      const std::string name = im.name + (px ? "-rgba" : "-rgb") + ".quantize-" + std::to_string(n);
      const unsigned error = daxo::quantize_rgba(input.data(), w, h, n, &palette, indices.data());
      if (error) fail(name, error);
      const Bytes entries(palette.rgba, palette.rgba + 4 * palette.entries);
      write(name + "-palette", entries);
      write(name + "-indices", indices);
      if (n == 256 && !px) full_palette = entries, full_indices = indices;
    }
  }

  const Bytes rgb_png = encode_png(im.rgb.data(), w, h, LCT_RGB, {});
  const Bytes rgba_png = encode_png(rgba.data(), w, h, LCT_RGBA, {});
  const Bytes palette_png = encode_png(full_indices.data(), w, h, LCT_PALETTE, full_palette);
  write(im.name + "-rgb.png", rgb_png);
  write(im.name + "-rgba.png", rgba_png);
  write(im.name + "-palette.png", palette_png);
  dump_service_conversions(im.name + "-rgb", rgb_png);
  dump_service_conversions(im.name + "-rgba", rgba_png);
  dump_service_conversions(im.name + "-palette", palette_png);
  dump_options_conversions(im.name + "-rgb", rgb_png);
  dump_options_conversions(im.name + "-rgba", rgba_png);
  dump_options_conversions(im.name + "-palette", palette_png);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: conversion_dump OUTDIR\n");
    return 2;
  }
  g_dir = argv[1];
  mkdir(g_dir.c_str(), 0777);  // an existing folder is fine; a failure shows at the first write
  std::vector<synthetic::Image> images = synthetic::gradients();
  for (synthetic::Image& im : synthetic::photos()) images.push_back(std::move(im));
  for (const synthetic::Image& im : images) dump_image(im);
  return g_ok ? 0 : 1;
}
