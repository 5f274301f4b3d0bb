// Scanline filtering and reconstruction against libpng, both ways: the
// scanlines preProcessScanlines makes (every strategy, bit depth and Adam7)
// must read back in libpng as the same pixels, and rows that libpng filtered
// with each filter type must reconstruct in our decoder to the pixels libpng
// was given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "codec/errors.h"
#include "codec/encoder.h"
#include "codec/state.h"
#include "convert/settings.h"
#include "support/png_filtered_writer.h"
#include "support/png_oracle.h"
#include "support/png_stored.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The depth is per sample, so a pixel takes channels times depth bits: type 6 at 16 bits has 4 *
// 16 = 64.
struct Mode {
  unsigned type, depth, channels;
};

// Every color type and bit depth of the PNG standard.
const Mode kModes[] = {{0, 1, 1}, {0, 2, 1}, {0, 4, 1}, {0, 8, 1}, {0, 16, 1}, {2, 8, 3},
                       {2, 16, 3}, {3, 1, 1}, {3, 2, 1}, {3, 4, 1}, {3, 8, 1}, {4, 8, 2},
                       {4, 16, 2}, {6, 8, 4}, {6, 16, 4}};

struct Size {
  unsigned w, h;
};

// Odd sizes: ragged sub-byte rows, every Adam7 pass present, a single pixel,
// and single rows and columns.
const Size kSizes[] = {{13, 11}, {1, 1}, {37, 1}, {1, 10}, {6, 5}};

// Smooth gradients with some noise, so that every filter type wins somewhere.
Bytes make_pixels(const Mode& m, unsigned w, unsigned h, std::mt19937& rng) {
  // Rows are packed without padding, the layout both tests compare in. 13x11 one-bit pixels are
  // 143 bits, so 18 bytes, where padded rows would take 22.
  const size_t bits = size_t(w) * h * m.channels * m.depth;
  Bytes p((bits + 7) / 8);
  for (size_t i = 0; i < p.size(); ++i) {
    // About one byte in four is random and the others follow a ramp. The generators have fixed
    // seeds, so a failing combination can be repeated.
    p[i] = static_cast<unsigned char>(rng() % 4 == 0 ? rng() : i * 3 + (i / (w + 1)) * 5);
  }
  // Clears the unused low bits of the last byte: 143 bits fill 7 of its 8, which gives the mask
  // 0xFE. Otherwise the byte-wise comparison could fail on bits that belong to no pixel.
  if (bits % 8) p.back() = static_cast<unsigned char>(p.back() & (0xFF << (8 - bits % 8)));
  return p;
}

// Makes 2^depth entries, so every index a pixel of that depth can hold, random ones included, has
// a color.
Bytes palette_rgb(unsigned depth) {
  Bytes rgb;
  for (unsigned i = 0; i < (1u << depth); ++i) {
    rgb.insert(rgb.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i),
                           static_cast<unsigned char>(i * 7)});
  }
  return rgb;
}

class ScanlinesOracle : public ::testing::Test {
 protected:
  void SetUp() override { inital_parameter(); }
  void TearDown() override { inital_parameter(); }
};

TEST_F(ScanlinesOracle, OurScanlinesReadBackInLibpng) {
  std::mt19937 rng(99);
  for (unsigned strategy = 0; strategy <= 4; ++strategy) {
    for (const Mode& m : kModes) {
      for (unsigned interlace = 0; interlace <= 1; ++interlace) {
        for (const Size& s : kSizes) {
          SCOPED_TRACE("strategy " + std::to_string(strategy) + ", type " + std::to_string(m.type) +
                       ", depth " + std::to_string(m.depth) + ", interlace " + std::to_string(interlace) +
                       ", " + std::to_string(s.w) + "x" + std::to_string(s.h));
          const Bytes pixels = make_pixels(m, s.w, s.h, rng);
          LodePNGInfo info;
          lodepng_info_init(&info);
          info.color_mode.color_type = static_cast<LodePNGColorType>(m.type);
          info.color_mode.bit_depth = m.depth;
          info.interlace_method = interlace;
          LodePNGEncoderSettings settings;
          lodepng_encoder_settings_init(&settings);
          settings.filter_strategy = strategy;
          // The init sets this to 1. It is cleared so that palette images go through the strategy
          // under test as well.
          settings.no_filter_for_palette = 0;
          unsigned char given[16];
          // The types run 2, 3, 4, 0, 1 and repeat, so neighboring rows differ. Sixteen entries
          // exceed the 11 rows of the tallest size, and the array outlives the call that reads it
          // through the settings.
          for (int i = 0; i < 16; ++i) given[i] = static_cast<unsigned char>((i + 2) % 5);
          settings.given_filter_types = given;
          unsigned char* scan = nullptr;
          unsigned scansize = 0;
          const unsigned error = preProcessScanlines(&scan, &scansize, pixels.data(), s.w, s.h, &info, &settings);
          // Copied and released before the assertion, because a failed ASSERT returns at once and
          // would skip the free and the cleanup.
          const Bytes scanlines = error ? Bytes() : Bytes(scan, scan + scansize);
          std::free(scan);
          lodepng_info_cleanup(&info);
          ASSERT_EQ(error, 0u);

          // Everything around the scanlines comes from the support code, so a mismatch points at
          // the filtering and not at our chunk or zlib output.
          Bytes png = png_oracle::signature_and_ihdr(s.w, s.h, m.depth, m.type, interlace);
          // PNG requires a PLTE chunk ahead of the image data for type 3.
          if (m.type == 3) {
            const Bytes plte = png_oracle::chunk("PLTE", palette_rgb(m.depth));
            png.insert(png.end(), plte.begin(), plte.end());
          }
          const Bytes idat = png_oracle::chunk("IDAT", png_oracle::zlib_stream(scanlines));
          const Bytes iend = png_oracle::chunk("IEND", {});
          png.insert(png.end(), idat.begin(), idat.end());
          png.insert(png.end(), iend.begin(), iend.end());

          const png_stored::Image got = png_stored::decode(png);
          ASSERT_TRUE(got.ok) << got.error;
          // Comparing inside EXPECT_TRUE keeps a failure from printing both pixel buffers.
          EXPECT_TRUE(got.samples == pixels) << "libpng reads other pixels";
        }
      }
    }
  }
}

TEST_F(ScanlinesOracle, LibpngFilteredRowsReconstruct) {
  std::mt19937 rng(5);
  // In PNG, 0 to 4 stand for None, Sub, Up, Average and Paeth.
  for (int filter = 0; filter <= 4; ++filter) {
    for (const Mode& m : kModes) {
      for (unsigned interlace = 0; interlace <= 1; ++interlace) {
        for (const Size& s : kSizes) {
          SCOPED_TRACE("filter " + std::to_string(filter) + ", type " + std::to_string(m.type) + ", depth " +
                       std::to_string(m.depth) + ", interlace " + std::to_string(interlace) + ", " +
                       std::to_string(s.w) + "x" + std::to_string(s.h));
          png_filtered_writer::Image image;
          image.width = s.w;
          image.height = s.h;
          image.bit_depth = m.depth;
          image.color_type = m.type;
          image.interlace = interlace;
          image.pixels = make_pixels(m, s.w, s.h, rng);
          if (m.type == 3) image.palette_rgb = palette_rgb(m.depth);
          Bytes png;
          std::string why;
          ASSERT_TRUE(png_filtered_writer::write(image, filter, png, why)) << why;

          LodePNGState state;
          lodepng_state_init(&state);
          // Without conversion the output keeps the file's own type and depth, so it can be
          // compared directly with the pixels given to libpng.
          state.decoder_settings.convert_color = 0;
          unsigned char* out = nullptr;
          unsigned w = 0, h = 0;
          const unsigned error = lodepng_decode(&out, &w, &h, &state, png.data(), static_cast<unsigned>(png.size()));
          // The call returns no byte count, so the length comes from the pixels written. The
          // output is read only when there was no error.
          const Bytes got = out && !error ? Bytes(out, out + image.pixels.size()) : Bytes();
          std::free(out);
          lodepng_state_cleanup(&state);
          ASSERT_EQ(error, 0u) << lodepng_error_text(error);
          EXPECT_TRUE(got == image.pixels) << "stored pixels differ from what libpng wrote";
        }
      }
    }
  }
}

}  // namespace
