// Helpers for the tests of the options record: run daxo_convert,
// daxo_palette and daxo_render_rgba on exact-size heap copies, and the
// generated images of every color type the tests convert.
#ifndef DAXO_TESTS_CONVERT_OPTIONS_SUPPORT_H
#define DAXO_TESTS_CONVERT_OPTIONS_SUPPORT_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/daxo_options.h"
#include "convert/png2daxo.h"
#include "support/png_builder.h"

namespace options_test {

using Bytes = std::vector<unsigned char>;

// What one daxo_convert_report call gave back. out_null is kept apart from bytes because an empty
// vector alone can't tell a null output from a non-null one of length 0.
struct Converted {
  uint32_t reason = 0;
  bool out_null = true;
  Bytes bytes;
  daxo_report report = {};
};

// The record keeps the format pointer, not a copy of the text, so the string must outlive every
// use of the returned options.
inline daxo_options defaults(const char* format = "RGB565", int32_t force = 0, int32_t compressed = 1) {
  daxo_options o;
  daxo_options_init(&o);
  o.format = format;
  o.force = force;
  o.compressed = compressed;
  return o;
}

inline Converted convert(const Bytes& input, const daxo_options& options) {
  // The block is exactly as long as the input, so a memory checker can catch a read past the end.
  // Empty input gets one byte, since malloc(0) may return null; the call is still told size 0.
  unsigned char* copy = static_cast<unsigned char*>(std::malloc(input.size() ? input.size() : 1));
  if (!input.empty()) std::memcpy(copy, input.data(), input.size());
  unsigned char* out = reinterpret_cast<unsigned char*>(&out);  // must come back null or owned
  // A nonzero start value proves that a failing call sets the length to 0 itself.
  size_t length = 12345;
  Converted c;
  // The caller must fill this in before the call, because it limits how much of the report is
  // written.
  c.report.struct_size = sizeof c.report;
  c.reason = daxo_convert_report(copy, input.size(), &options, &out, &length, &c.report);
  c.out_null = out == nullptr;
  if (out) c.bytes.assign(out, out + length);
  if (!out) {
    EXPECT_EQ(length, 0u);
  }
  free_daxo(&out);
  std::free(copy);
  return c;
}

// Runs the older entry point, whose bytes the option calls are compared with. It returns the
// length; when that is 0 the range is empty, also with out still null, so a failure comes back as
// an empty vector.
inline Bytes service(const Bytes& input, const char* name, int32_t force, int32_t compressed) {
  unsigned char* out = nullptr;
  const uint32_t n = png2daxo_middle(input.data(), uint32_t(input.size()), name, force, compressed, &out);
  Bytes bytes(out, out + n);
  free_daxo(&out);
  return bytes;
}

struct Palette {
  uint32_t reason = 0;
  Bytes rgba;
};

inline Palette palette(const Bytes& input, const daxo_options& options) {
  unsigned char* p = nullptr;
  // Starts at a wrong count, so that a call without a palette has to write 0.
  uint32_t entries = 99;
  Palette r;
  r.reason = daxo_palette(input.data(), input.size(), &options, &p, &entries);
  if (p) {
    // Four bytes per entry: 16 entries give 64 bytes. The cast makes the product a size_t.
    r.rgba.assign(p, p + 4 * size_t(entries));
  } else {
    EXPECT_EQ(entries, 0u);
  }
  free_daxo(&p);
  return r;
}

struct Rendered {
  uint32_t reason = 0;
  uint32_t width = 0, height = 0;
  Bytes rgba;
};

// options may be null and is passed on as it is. An empty palette becomes a null pointer with 0
// entries; otherwise the entry count is the byte count divided by 4.
inline Rendered render(const Bytes& converted, const daxo_options* options, const Bytes& palette = {}) {
  unsigned char* copy = static_cast<unsigned char*>(std::malloc(converted.size() ? converted.size() : 1));
  if (!converted.empty()) std::memcpy(copy, converted.data(), converted.size());
  unsigned char* rgba = nullptr;
  Rendered r;
  r.reason = daxo_render_rgba(copy, converted.size(), options, palette.empty() ? nullptr : palette.data(),
                              uint32_t(palette.size() / 4), &rgba, &r.width, &r.height);
  // Widening the width first makes the whole product size_t, so it isn't computed in 32 bits.
  if (rgba) r.rgba.assign(rgba, rgba + size_t(r.width) * r.height * 4);
  free_daxo(&rgba);
  std::free(copy);
  return r;
}

struct Fixture {
  std::string label;
  Bytes png;
};

// Every color type at every bit depth, both color keys, and a one-row and
// one-column image.
inline std::vector<Fixture> every_color_type() {
  std::vector<Fixture> fixtures;
  // Pairs of color type and bit depth, the 15 combinations the PNG standard allows. pattern takes
  // them the other way round, depth first.
  const unsigned kTypes[][2] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  for (const auto& t : kTypes)
    fixtures.push_back({"type " + std::to_string(t[0]) + " depth " + std::to_string(t[1]),
                        png_builder::encode(png_builder::pattern(9, 10, t[1], t[0]))});
  png_builder::Image grey_key = png_builder::pattern(9, 10, 8, 0);
  grey_key.key = true;
  // The key is the first pixel's own value, so at least one pixel matches it and turns
  // transparent. The RGB key below uses the first three samples for the same reason.
  grey_key.key_red = grey_key.samples[0];
  fixtures.push_back({"grey key", png_builder::encode(grey_key)});
  png_builder::Image rgb_key = png_builder::pattern(9, 10, 8, 2);
  rgb_key.key = true;
  rgb_key.key_red = rgb_key.samples[0];
  rgb_key.key_green = rgb_key.samples[1];
  rgb_key.key_blue = rgb_key.samples[2];
  fixtures.push_back({"rgb key", png_builder::encode(rgb_key)});
  fixtures.push_back({"one row", png_builder::encode(png_builder::pattern(13, 1, 8, 6))});
  fixtures.push_back({"one column", png_builder::encode(png_builder::pattern(1, 9, 8, 3))});
  return fixtures;
}

// The seven accepted names, in upper case. RGB_PAL fails for images without a palette, so loops
// over this list meet failures as well as successes.
const char* const kFormats[] = {"RGB565", "RGB565A", "RGB888", "RGB888A", "RGB_GREY", "RGB_GREY_A", "RGB_PAL"};

}  // namespace options_test

#endif
