// PNG fixture assembly; see png_builder.h.
#include "png_builder.h"

#include "png_oracle.h"

namespace png_builder {

// Turns an Image of separate samples into the bytes of a PNG file, and makes patterned images to
// feed it. The encoder packs samples into rows behind a filter byte, then appends signature and
// IHDR, optional PLTE and tRNS, IDAT and IEND in that order, taking chunk framing and compression
// from png_oracle. The channel count is shared by both sides, so the pattern yields exactly as
// many samples as the encoder consumes. A palette pixel counts as one sample, its index.
unsigned channels(unsigned color_type) {
  switch (color_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

std::vector<unsigned char> encode(const Image& image) {
  const unsigned per_pixel = channels(image.color_type);
  const size_t row_bits = size_t(image.width) * per_pixel * image.bit_depth;
  const size_t row_bytes = (row_bits + 7) / 8;
  std::vector<unsigned char> raw;
  raw.reserve((row_bytes + 1) * image.height);
  size_t next = 0;
  for (unsigned y = 0; y < image.height; ++y) {
    raw.push_back(0);
    const size_t row_start = raw.size();
    // The zero fill matters: samples below 8 bits are OR-ed into these bytes, and unused bits at
    // the row's end stay 0.
    raw.resize(row_start + row_bytes, 0);
    for (size_t i = 0; i < size_t(image.width) * per_pixel; ++i) {
      // The index runs on across rows because samples carry no row padding; at() throws if there
      // are too few.
      const unsigned v = image.samples.at(next++);
      if (image.bit_depth == 16) {
        raw[row_start + 2 * i] = static_cast<unsigned char>(v >> 8);
        raw[row_start + 2 * i + 1] = static_cast<unsigned char>(v);
      } else if (image.bit_depth == 8) {
        raw[row_start + i] = static_cast<unsigned char>(v);
      } else {
        const size_t bit = i * image.bit_depth;
        // The first sample takes the highest bits: at depth 2, sample 5 starts at bit 10, so it
        // goes into byte 1 shifted left by 4.
        const unsigned shift = 8 - image.bit_depth - unsigned(bit % 8);
        raw[row_start + bit / 8] |= static_cast<unsigned char>(v << shift);
      }
    }
  }

  std::vector<unsigned char> png =
      png_oracle::signature_and_ihdr(image.width, image.height, image.bit_depth, image.color_type);
  auto append = [&png](const std::vector<unsigned char>& c) { png.insert(png.end(), c.begin(), c.end()); };
  if (image.color_type == 3) {
    std::vector<unsigned char> plte, trns;
    size_t last_translucent = 0;
    for (size_t i = 0; i < image.palette.size(); ++i) {
      plte.insert(plte.end(), image.palette[i].begin(), image.palette[i].begin() + 3);
      trns.push_back(image.palette[i][3]);
      // Holds index plus one, so 0 means fully opaque and no tRNS. Alphas 255, 90, 255 give 2, and
      // two are stored.
      if (image.palette[i][3] != 255) last_translucent = i + 1;
    }
    append(png_oracle::chunk("PLTE", plte));
    if (last_translucent) {
      trns.resize(last_translucent);
      append(png_oracle::chunk("tRNS", trns));
    }
  } else if (image.key) {
    std::vector<unsigned char> trns;
    auto put16 = [&trns](unsigned v) {
      trns.push_back(static_cast<unsigned char>(v >> 8));
      trns.push_back(static_cast<unsigned char>(v));
    };
    put16(image.key_red);
    if (image.color_type == 2) {
      put16(image.key_green);
      put16(image.key_blue);
    }
    append(png_oracle::chunk("tRNS", trns));
  }
  append(png_oracle::chunk("IDAT", png_oracle::zlib_stream(raw)));
  append(png_oracle::chunk("IEND", {}));
  return png;
}

Image pattern(unsigned width, unsigned height, unsigned bit_depth, unsigned color_type) {
  Image image;
  image.width = width;
  image.height = height;
  image.bit_depth = bit_depth;
  image.color_type = color_type;
  const unsigned limit = bit_depth == 16 ? 65536u : 1u << bit_depth;
  if (color_type == 3) {
    // Every index must fit the bit depth, so depth 1 gets 2 entries and depth 2 gets 4.
    const unsigned entries = limit < 7 ? limit : 7;
    for (unsigned i = 0; i < entries; ++i)
      image.palette.push_back({static_cast<unsigned char>(40 * i), static_cast<unsigned char>(255 - 30 * i),
                               static_cast<unsigned char>(17 + 33 * i), static_cast<unsigned char>(i % 3 ? 255 : 90)});
  }
  const unsigned per_pixel = channels(color_type);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x)
      for (unsigned c = 0; c < per_pixel; ++c) {
        if (color_type == 3) {
          image.samples.push_back((x + 2 * y) % unsigned(image.palette.size()));
        } else {
          const unsigned long v = 37ul * x + 101ul * y + 59ul * c + 13ul * x * y;
          // At 16 bits the factor 257 fills both bytes even for small values: 37 becomes 0x2525.
          image.samples.push_back(unsigned(v * (bit_depth == 16 ? 257 : 1) % limit));
        }
      }
  return image;
}

}  // namespace png_builder
