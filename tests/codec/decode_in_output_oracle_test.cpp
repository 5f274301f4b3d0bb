// The decode into RGBA 8 that inflates the scanlines into the tail of its own
// output buffer and converts each row to the head: at every width down to
// one pixel (where an RGB row meets the next scanline exactly), for each mode
// it covers, with a bad filter type in any row.
//
// Good files are held against libpng and against the whole-image conversion
// of the decode without conversion; bad files against that decode's packed
// rows, which zlib-made fixtures give independently of our deflater.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "codec/state.h"
#include "color/convert.h"
#include "convert/settings.h"
#include "support/png_oracle.h"

namespace {

using Bytes = std::vector<unsigned char>;
using png_oracle::chunk;

uint32_t next_random(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

struct Mode {
  unsigned color_type, channels;
};

// Random pixels in every row, filter types cycling through all five, and row
// `bad` (when below h) with filter type 5.
Bytes make_png(const Mode& mode, unsigned w, unsigned h, unsigned bad, uint32_t seed) {
  Bytes raw;
  uint32_t rng = seed;
  const size_t line = size_t{w} * mode.channels;
  for (unsigned y = 0; y < h; ++y) {
    raw.push_back(static_cast<unsigned char>(y == bad ? 5 : (y + w) % 5));
    for (size_t x = 0; x < line; ++x) {
      const uint32_t v = next_random(rng);
      raw.push_back(static_cast<unsigned char>(mode.color_type == 3 ? v % 4 : v));
    }
  }
  Bytes png = png_oracle::signature_and_ihdr(w, h, 8, mode.color_type);
  if (mode.color_type == 3) {
    const Bytes c = chunk("PLTE", {1, 2, 3, 40, 50, 60, 70, 80, 90, 100, 110, 120});
    png.insert(png.end(), c.begin(), c.end());
  }
  for (const Bytes& c : {chunk("IDAT", png_oracle::zlib_stream(raw)), chunk("IEND", {})})
    png.insert(png.end(), c.begin(), c.end());
  return png;
}

struct Result {
  unsigned error = 0;
  Bytes bytes;  // the first `size` bytes of the output, none when there is none
};

Result decode(const Bytes& png, bool convert, size_t size, LodePNGColorMode* stored = nullptr) {
  inital_parameter();
  LodePNGState state;
  lodepng_state_init(&state);
  state.decoder_settings.convert_color = convert ? 1 : 0;
  unsigned char* out = nullptr;
  unsigned w = 0, h = 0;
  Result r;
  r.error = lodepng_decode(&out, &w, &h, &state, png.data(), unsigned(png.size()));
  if (out) r.bytes.assign(out, out + size);
  if (stored) lodepng_color_mode_copy(stored, &state.image_info.color_mode);
  free(out);
  lodepng_state_cleanup(&state);
  return r;
}

TEST(DecodeInOutput, EveryWidthAndModeMatchesLibpngAndBadFilterTypesKeepThePackedRows) {
  const Mode modes[] = {{0, 1}, {2, 3}, {3, 1}, {4, 2}};
  const unsigned widths[] = {1, 2, 3, 4, 5, 15, 16, 17, 33, 100};
  const unsigned heights[] = {1, 2, 3, 6};
  for (const Mode& mode : modes) {
    for (unsigned w : widths) {
      for (unsigned h : heights) {
        for (unsigned bad = 0; bad <= h; ++bad) {  // h: no bad row
          SCOPED_TRACE("color type " + std::to_string(mode.color_type) + ", " + std::to_string(w) + " x " +
                       std::to_string(h) + ", bad row " + std::to_string(bad));
          const Bytes png = make_png(mode, w, h, bad, 0x9E3779B9u ^ (w * 131 + h * 7 + bad));
          const size_t packed_size = size_t{w} * h * mode.channels;
          LodePNGColorMode stored;
          lodepng_color_mode_init(&stored);
          const Result packed = decode(png, false, packed_size, &stored);
          if (bad < h) {
            const Result rgba = decode(png, true, packed_size);
            EXPECT_EQ(packed.error, 36u);
            EXPECT_EQ(rgba.error, 36u);
            EXPECT_EQ(rgba.bytes, packed.bytes);
          } else {
            const Result rgba = decode(png, true, size_t{w} * h * 4);
            ASSERT_EQ(packed.error, 0u);
            ASSERT_EQ(rgba.error, 0u);
            LodePNGColorMode rgba_mode;
            lodepng_color_mode_init(&rgba_mode);
            Bytes want(size_t{w} * h * 4);
            ASSERT_EQ(lodepng_convert(want.data(), packed.bytes.data(), &rgba_mode, &stored, w, h), 0u);
            EXPECT_EQ(rgba.bytes, want);
            const png_oracle::Pixels oracle = png_oracle::decode_rgba8(png);
            ASSERT_TRUE(oracle.ok) << oracle.error;
            EXPECT_EQ(rgba.bytes, oracle.rgba);
            lodepng_color_mode_cleanup(&rgba_mode);
          }
          lodepng_color_mode_cleanup(&stored);
        }
      }
    }
  }
}

// A flat image compresses so well that its RGBA size is beyond what the
// stream could inflate to by the decoder's bound; it takes the scanlines'
// own buffer and must decode the same.
TEST(DecodeInOutput, ImagesTooCompressibleForTheOutputBufferDecodeAlike) {
  const unsigned w = 1500, h = 900;
  for (unsigned color_type : {0u, 2u}) {
    SCOPED_TRACE("color type " + std::to_string(color_type));
    const unsigned channels = color_type == 2 ? 3 : 1;
    const Bytes raw(size_t{h} * (size_t{w} * channels + 1), 0);
    const Bytes stream = png_oracle::zlib_stream(raw);
    ASSERT_GT(uint64_t{w} * h * 4, uint64_t{stream.size()} * 1032 + 1024) << "the fixture must be that compressible";
    Bytes png = png_oracle::signature_and_ihdr(w, h, 8, color_type);
    for (const Bytes& c : {chunk("IDAT", stream), chunk("IEND", {})}) png.insert(png.end(), c.begin(), c.end());
    const Result rgba = decode(png, true, size_t{w} * h * 4);
    ASSERT_EQ(rgba.error, 0u);
    const png_oracle::Pixels oracle = png_oracle::decode_rgba8(png);
    ASSERT_TRUE(oracle.ok) << oracle.error;
    EXPECT_EQ(rgba.bytes, oracle.rgba);
  }
}

}  // namespace
