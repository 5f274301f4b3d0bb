// One PNG through every format name, forced and not, raw and compressed:
// lengths and type words; raw pixels against libpng's decoding of the same
// file; the container header; the palette hand-over; the container fed back
// with raw output giving the very same bytes; and every row group of that
// container decoding alone to its rows.
#ifndef DAXO_TESTS_CONVERT_CONVERSION_CHECK_H
#define DAXO_TESTS_CONVERT_CONVERSION_CHECK_H

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "convert/settings.h"
#include "service_support.h"
#include "support/png_oracle.h"

namespace service_test {

// RGBA of a PNG palette entry: PLTE color and tRNS alpha (255 past its end).
inline std::array<unsigned char, 4> png_palette_entry(const png_oracle::Metadata& meta, size_t i) {
  return {meta.palette[3 * i], meta.palette[3 * i + 1], meta.palette[3 * i + 2],
          static_cast<unsigned char>(i < meta.trns_alpha.size() ? meta.trns_alpha[i] : 255)};
}

// "RGB_PAL" raw pixels are indices into the PNG's palette. 8-bit indices are
// taken over as stored; lower depths are looked up by color, where a color
// that occurs twice maps to its later entry.
inline void check_palette_indices(const std::vector<unsigned char>& indices, const png_oracle::Metadata& meta,
                                  const std::vector<unsigned char>& rgba) {
  const size_t entries = meta.palette.size() / 3;
  for (size_t i = 0; i < indices.size(); ++i) {
    const size_t index = indices[i];
    ASSERT_LT(index, entries) << "pixel " << i;
    const std::array<unsigned char, 4> pixel = {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]};
    ASSERT_EQ(png_palette_entry(meta, index), pixel) << "pixel " << i;
    if (meta.bit_depth < 8) {
      for (size_t later = index + 1; later < entries; ++later)
        ASSERT_NE(png_palette_entry(meta, later), pixel) << "pixel " << i << " not mapped to its last entry";
    }
  }
}

// The count byte wraps for 256 entries, which byte 14 then marks.
inline size_t palette_entries(const std::vector<unsigned char>& container) {
  return container[13] ? container[13] : container[14] == 1 ? 256 : 0;
}

// Every row group decodes alone (the container's own header says how) to the
// rows of `pixels` it covers.
inline void check_row_groups(const std::vector<unsigned char>& container, const std::vector<unsigned char>& pixels,
                             unsigned bytes_per_pixel) {
  ASSERT_GE(container.size(), 20u);
  const unsigned color_type = container[4] & 15, bit_depth = container[5];
  const uint32_t width = be16(container, 8), height = be16(container, 10);
  const size_t stream = 16 + (color_type == 3 ? 4u * palette_entries(container) : 0u);
  ASSERT_GE(container.size(), stream + 4);
  const uint32_t rows_per_group = be16(container, stream), groups = be16(container, stream + 2);
  EXPECT_EQ(rows_per_group, std::min<uint32_t>(4, height));
  ASSERT_GT(rows_per_group, 0u);
  EXPECT_EQ(groups, (height + rows_per_group - 1) / rows_per_group);
  const size_t row_bytes = size_t(width) * bytes_per_pixel;

  unsigned char* input = static_cast<unsigned char*>(std::malloc(container.size()));
  std::copy(container.begin(), container.end(), input);
  for (uint32_t g = 0; g < groups; ++g) {
    SCOPED_TRACE("row group " + std::to_string(g));
    inital_parameter();
    self_png_dc = 1;
    self_png_dcIndicatedLineBlock = g * rows_per_group;
    unsigned char* decoded = nullptr;
    unsigned w = 0, h = 0;
    const unsigned error = lodepng_decode_memory(&decoded, &w, &h, input, unsigned(container.size()),
                                                 static_cast<LodePNGColorType>(color_type), bit_depth);
    const uint32_t rows = std::min(rows_per_group, height - g * rows_per_group);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, rows);
    if (error == 0 && decoded && h == rows) {
      const auto first = pixels.begin() + std::ptrdiff_t(g * rows_per_group * row_bytes);
      EXPECT_TRUE(std::equal(first, first + std::ptrdiff_t(rows * row_bytes), decoded));
    }
    std::free(decoded);
  }
  std::free(input);
  inital_parameter();
}

inline void check_png_conversions(const std::vector<unsigned char>& png, bool with_row_groups = true) {
  const png_oracle::Pixels px = png_oracle::decode_rgba8(png);
  const png_oracle::Metadata meta = png_oracle::read_metadata(png);
  ASSERT_TRUE(px.ok) << px.error;
  ASSERT_TRUE(meta.ok) << meta.error;
  const unsigned w = px.width, h = px.height, type = meta.color_type, depth = meta.bit_depth;

  for (const char* name : kFormatNames) {
    for (int32_t forced : {0, 1}) {
      const std::string used = name_used(name, png_has_alpha(type, meta.has_trns), forced != 0);
      SCOPED_TRACE(std::string(name) + (forced ? " forced" : "") + " -> " + used);
      const Result raw = convert(png, name, forced, 0);
      const Result packed = convert(png, name, forced, 1);
      if (used == "RGB_PAL" && type != 3) {
        // No palette to index into: the conversion to palette fails.
        EXPECT_EQ(raw.length, 0u);
        EXPECT_TRUE(raw.out_null);
        EXPECT_EQ(packed.length, 0u);
        continue;
      }
      const bool alpha_code = used.find('A') != std::string::npos;
      const unsigned bpp = bytes_per_pixel(used);

      ASSERT_EQ(raw.length, w * h * bpp + 4);
      TypeWord t = type_word(raw.bytes);
      EXPECT_EQ(t.code, alpha_code ? 5u : 4u);
      EXPECT_EQ(t.width, w);
      EXPECT_EQ(t.height, h);
      const std::vector<unsigned char> pixels = payload(raw.bytes);
      if (used == "RGB_PAL")
        check_palette_indices(pixels, meta, px.rgba);
      else
        EXPECT_EQ(pixels, expected_pixels(used, px.rgba, w, h, type, depth));

      ASSERT_GE(packed.length, 4u + 16u);
      t = type_word(packed.bytes);
      EXPECT_EQ(t.code, alpha_code ? 2u : 1u);
      EXPECT_EQ(t.width, w);
      EXPECT_EQ(t.height, h);
      const std::vector<unsigned char> container = payload(packed.bytes);
      EXPECT_EQ(be32(container, 0), container.size());
      EXPECT_EQ(container[4], 0x40 | color_type_of(used)) << "variant 4: row groups and one code";
      EXPECT_EQ(container[5], bit_depth_of(used));
      EXPECT_EQ(be16(container, 6), 8192u);
      EXPECT_EQ(be16(container, 8), w);
      EXPECT_EQ(be16(container, 10), h);
      EXPECT_EQ(container[12], 0) << "filter bytes kept";
      EXPECT_EQ(container[15], 0);
      // A palette of any index width is handed over, as blue, green, red, alpha.
      const size_t entries = used == "RGB_PAL" ? meta.palette.size() / 3 : 0;
      EXPECT_EQ(palette_entries(container), entries);
      ASSERT_GE(container.size(), 16 + 4 * entries);
      for (size_t i = 0; i < entries; ++i) {
        const std::array<unsigned char, 4> e = png_palette_entry(meta, i);
        const std::array<unsigned char, 4> hw = {e[2], e[1], e[0], e[3]};
        const std::array<unsigned char, 4> stored = {container[16 + 4 * i], container[17 + 4 * i],
                                                     container[18 + 4 * i], container[19 + 4 * i]};
        EXPECT_EQ(stored, hw) << "palette entry " << i;
      }

      const Result back = convert(container, name, forced, 0);
      EXPECT_EQ(back.bytes, raw.bytes) << "the container read back differs from the PNG's raw output";
      if (with_row_groups) check_row_groups(container, pixels, bpp);
    }
  }
}

}  // namespace service_test

#endif
