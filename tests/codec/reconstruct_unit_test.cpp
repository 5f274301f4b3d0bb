// Scanline reconstruction: row-group restarts, filter type errors, sub-byte
// padding in a decode, round trips through the encoder's filtering for every
// strategy, bit depth, interlace and row-group setting, and
// inflate_and_reconstruct on compressed data. The kernels themselves are
// tested in unfilter_unit_test.cpp, padding and Adam7 in adam7_unit_test.cpp.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "codec/adam7.h"
#include "codec/encoder.h"
#include "codec/filters.h"
#include "codec/reconstruct.h"
#include "convert/settings.h"
#include "support/failing_alloc.h"
#include "stream/zlib.h"

using namespace daxo;

namespace {

using Bytes = std::vector<unsigned char>;

// Row groups as a decode would take them from the settings the test set.
uint32_t groups_now() { return decode_options_from_settings().group_rows(); }

class Reconstruction : public ::testing::Test {
 protected:
  void SetUp() override { inital_parameter(); }
  void TearDown() override { inital_parameter(); }
};

LodePNGInfo info_of(unsigned type, unsigned depth, unsigned interlace = 0) {
  LodePNGInfo info;
  lodepng_info_init(&info);
  info.color_mode.color_type = static_cast<LodePNGColorType>(type);
  info.color_mode.bit_depth = depth;
  info.interlace_method = interlace;
  return info;
}

TEST_F(Reconstruction, BadFilterTypeKeepsEarlierRowsAndZerosTheRest) {
  // 2 x 3 grey 8: row 0 Up {3,4} (no row above: 3,4), row 1 type 5. The
  // output starts as garbage to show what the decoder hands back.
  LodePNGInfo info = info_of(0, 8);
  Bytes scan = {2, 3, 4, 5, 9, 9, 0, 7, 7};
  Bytes out(6, 0xAA);
  EXPECT_EQ(reconstruct_scanlines(out.data(), scan.data(), 2, 3, &info, groups_now()), 36u);
  EXPECT_EQ(out, (Bytes{3, 4, 0, 0, 0, 0}));

  // Sub-byte rows unfilter in the scanline buffer first: nothing reaches the
  // output, which reads as zero.
  LodePNGInfo low = info_of(0, 1);
  Bytes lowscan = {0, 0xA0, 5, 0xC0};
  Bytes lowout(1, 0xAA);
  EXPECT_EQ(reconstruct_scanlines(lowout.data(), lowscan.data(), 3, 2, &low, groups_now()), 36u);
  EXPECT_EQ(lowout, Bytes{0});

  // Adam7: the same, whichever pass holds the bad byte.
  LodePNGInfo inter = info_of(0, 8, 1);
  Bytes interscan = {0, 1, 7, 2};  // 1 x 2: pass 1 row {1}, pass 7 row type 7
  Bytes interout(2, 0xAA);
  EXPECT_EQ(reconstruct_scanlines(interout.data(), interscan.data(), 1, 2, &inter, groups_now()), 36u);
  EXPECT_EQ(interout, (Bytes{0, 0}));

  LodePNGInfo none = info_of(5, 8);
  EXPECT_EQ(reconstruct_scanlines(out.data(), scan.data(), 2, 3, &none, groups_now()), 31u);
  lodepng_info_cleanup(&info);
  lodepng_info_cleanup(&low);
  lodepng_info_cleanup(&inter);
  lodepng_info_cleanup(&none);
}

TEST_F(Reconstruction, SubBytePaddingIsRemoved) {
  // 3 x 2 grey at 1 bit: rows 101 and 110 give the packed byte 101110|00 =
  // 0xB8. The padding bits of the stored rows are set on purpose; they must
  // not leak. The filtered form {1, 0xA0, 2, 0x20} is the one worked out in
  // the filter tests (Sub, then Up).
  LodePNGInfo info = info_of(0, 1);
  const Bytes forms[] = {{0, 0xBF, 0, 0xDF}, {1, 0xA0, 2, 0x20}};
  for (const Bytes& form : forms) {
    Bytes scan = form;
    Bytes out(1, 0xAA);
    ASSERT_EQ(reconstruct_scanlines(out.data(), scan.data(), 3, 2, &info, groups_now()), 0u);
    EXPECT_EQ(out, Bytes{0xB8});
  }
  lodepng_info_cleanup(&info);
}

TEST(FilteredDataSize, RowsOfWholeBytesPlusTheTypeByte) {
  LodePNGColorMode grey1, rgb565, rgba16;
  lodepng_color_mode_init(&grey1);
  lodepng_color_mode_init(&rgb565);
  lodepng_color_mode_init(&rgba16);
  grey1.color_type = LCT_GREY;
  grey1.bit_depth = 1;
  rgb565.color_type = LCT_RGB565;
  rgb565.bit_depth = 16;
  rgba16.bit_depth = 16;
  EXPECT_EQ(filtered_data_size(3, 2, &grey1), 4u);     // 2 rows of 1 + 1
  EXPECT_EQ(filtered_data_size(9, 1, &grey1), 3u);     // 9 bits: 2 bytes + 1
  EXPECT_EQ(filtered_data_size(10, 4, &rgb565), 84u);  // 4 rows of 1 + 20
  EXPECT_EQ(filtered_data_size(3, 5, &rgba16), 125u);  // 5 rows of 1 + 24
}

TEST_F(Reconstruction, RowGroupsRestartOnlyInContainersWithGroups) {
  // 2 x 6 grey 8, every row Up with filtered bytes {1, 1}. Continuous
  // unfiltering counts up row by row; with groups of 4 rows the row above
  // row 4 counts as zero and the count starts again.
  Bytes scan;
  for (int y = 0; y < 6; ++y) scan.insert(scan.end(), {2, 1, 1});
  const Bytes continuous = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
  const Bytes grouped = {1, 1, 2, 2, 3, 3, 4, 4, 1, 1, 2, 2};
  struct Case {
    unsigned char dc, multiblock;
    unsigned rowsize;
    const Bytes* want;
    const char* why;
  };
  const Case cases[] = {
      {0, 1, 4, &continuous, "PNG input"},
      {1, 0, 4, &continuous, "container without row groups"},
      {1, 1, 4, &grouped, "container with groups of 4"},
      {1, 1, 32, &continuous, "one group of 32 covers the image"},
  };
  LodePNGInfo info = info_of(0, 8);
  for (const Case& c : cases) {
    self_png_dc = c.dc;
    self_png_dcMultiBlock = c.multiblock;
    self_png_dcRowSize = c.rowsize;
    Bytes in = scan;
    Bytes out(12);
    ASSERT_EQ(reconstruct_scanlines(out.data(), in.data(), 2, 6, &info, groups_now()), 0u);
    EXPECT_EQ(out, *c.want) << c.why;
  }
  lodepng_info_cleanup(&info);
}

TEST_F(Reconstruction, OnePixelAdam7HasOnlyTheFirstPass) {
  LodePNGInfo info = info_of(2, 8, 1);
  Bytes scan = {0, 9, 8, 7};
  Bytes out(3);
  ASSERT_EQ(reconstruct_scanlines(out.data(), scan.data(), 1, 1, &info, groups_now()), 0u);
  EXPECT_EQ(out, (Bytes{9, 8, 7}));
  lodepng_info_cleanup(&info);
}

// Packed pixels of a w x h image with random content; bits after the last
// pixel are zero, as the decoder leaves them.
Bytes random_pixels(unsigned w, unsigned h, unsigned bpp, std::mt19937& rng) {
  const size_t bits = size_t{w} * h * bpp;
  Bytes p((bits + 7) / 8);
  for (auto& b : p) b = static_cast<unsigned char>(rng());
  if (bits % 8) p.back() = static_cast<unsigned char>(p.back() & (0xFF << (8 - bits % 8)));
  return p;
}

TEST_F(Reconstruction, FilteringRoundTripsForEveryStrategyDepthInterlaceAndGroup) {
  struct Mode {
    unsigned type, depth;
  };
  const Mode modes[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1}, {3, 4},
                        {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}, {8, 16}, {12, 24}};
  struct Size {
    unsigned w, h;
  };
  const Size sizes[] = {{13, 11}, {1, 1}, {1, 9}, {9, 2}};
  unsigned char given[16];
  for (int i = 0; i < 16; ++i) given[i] = static_cast<unsigned char>((i * 3) % 5);
  std::mt19937 rng(2024);
  for (unsigned strategy = 0; strategy <= 4; ++strategy) {
    for (const Mode& m : modes) {
      for (unsigned interlace = 0; interlace <= 1; ++interlace) {
        for (unsigned rowsize : {0u, 4u, 3u}) {
          // Brute force in container form runs its trial compressions through
          // the container's row-group writer before the image geometry is
          // known; that combination is not one the codec defines.
          if (strategy == 3 && rowsize != 0) continue;
          for (const Size& s : sizes) {
            // Groups on both sides at once: the encoder and the decoder
            // must agree on where the filter restarts.
            self_png_ec = self_png_dc = rowsize != 0;
            self_png_ecMultiBlock = self_png_dcMultiBlock = rowsize != 0;
            self_png_ecRowSize = self_png_dcRowSize = rowsize;
            LodePNGEncoderSettings settings;
            lodepng_encoder_settings_init(&settings);
            settings.filter_strategy = strategy;
            settings.no_filter_for_palette = 0;
            settings.given_filter_types = given;
            LodePNGInfo info = info_of(m.type, m.depth, interlace);
            const unsigned bpp = lodepng_get_bpp(&info.color_mode);
            const Bytes pixels = random_pixels(s.w, s.h, bpp, rng);
            unsigned char* scan = nullptr;
            unsigned scansize = 0;
            const unsigned error = preProcessScanlines(&scan, &scansize, pixels.data(), s.w, s.h, &info, &settings);
            Bytes out(pixels.size() + 1, 0xAA);
            if (error == 0) {
              EXPECT_EQ(reconstruct_scanlines(out.data(), scan, s.w, s.h, &info, groups_now()), 0u);
            }
            free(scan);
            lodepng_info_cleanup(&info);
            ASSERT_EQ(error, 0u);
            EXPECT_EQ(Bytes(out.begin(), out.end() - 1), pixels)
                << "strategy " << strategy << " type " << m.type << " depth " << m.depth << " interlace "
                << interlace << " rows per group " << rowsize << " size " << s.w << "x" << s.h;
            EXPECT_EQ(out.back(), 0xAA) << "wrote past the image";
          }
        }
      }
    }
  }
}

TEST_F(Reconstruction, ArbitraryScanlineBytesStayInsideTheBuffers) {
  // Random scanline data of exactly the expected size, filter bytes included
  // (some above 4), in exact-size heap buffers: a sanitizer build catches any
  // access outside them; the result is 0 or 36, nothing else.
  struct Mode {
    unsigned type, depth;
  };
  const Mode modes[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {2, 16}, {6, 16}, {8, 16}, {12, 24}};
  std::mt19937 rng(31);
  for (const Mode& m : modes) {
    for (unsigned interlace = 0; interlace <= 1; ++interlace) {
      for (unsigned w : {1u, 3u, 9u, 17u}) {
        for (unsigned h : {1u, 2u, 7u}) {
          LodePNGInfo info = info_of(m.type, m.depth, interlace);
          const unsigned bpp = lodepng_get_bpp(&info.color_mode);
          unsigned passw[7], passh[7], filtered[8], padded[8], packed[8];
          ASSERT_EQ(adam7_pass_geometry(passw, passh, filtered, padded, packed, w, h, bpp), 1u);
          const size_t size = interlace ? filtered[7] : filtered_data_size(w, h, &info.color_mode);
          const size_t raw = (size_t{w} * h * bpp + 7) / 8;
          unsigned char* in = static_cast<unsigned char*>(malloc(size));
          unsigned char* out = static_cast<unsigned char*>(malloc(raw));
          for (size_t i = 0; i < size; ++i) in[i] = static_cast<unsigned char>(rng());
          // Filter bytes mostly valid, so that later rows get unfiltered too.
          const unsigned passes = interlace ? 7 : 1;
          for (unsigned i = 0; i < passes; ++i) {
            const unsigned pw = interlace ? passw[i] : w, ph = interlace ? passh[i] : h;
            const size_t start = interlace ? filtered[i] : 0, line = (size_t{pw} * bpp + 7) / 8 + 1;
            for (unsigned y = 0; y < ph; ++y) {
              in[start + y * line] = static_cast<unsigned char>(rng() % 23 == 0 ? 5 + rng() % 251 : rng() % 5);
            }
          }
          const unsigned error = reconstruct_scanlines(out, in, w, h, &info, groups_now());
          EXPECT_TRUE(error == 0 || error == 36) << error;
          free(in);
          free(out);
          lodepng_info_cleanup(&info);
        }
      }
    }
  }
}

// Compressed data as the decoder gathers it, in a malloc'd vector that
// inflate_and_reconstruct takes over and releases.
ucvector compressed(const Bytes& scanlines) {
  unsigned char* data = nullptr;
  unsigned size = 0;
  LodePNGCompressSettings cs;
  lodepng_compress_settings_init(&cs);
  EXPECT_EQ(lodepng_zlib_compress(&data, &size, scanlines.data(), static_cast<unsigned>(scanlines.size()), &cs), 0u);
  ucvector v;
  ucvector_wrap(&v, data, size);
  return v;
}

struct Decoded {
  unsigned error;
  bool pixels;
  Bytes data;
};

Decoded inflate_reconstruct(LodePNGState& state, ucvector v, unsigned w, unsigned h, size_t rawsize) {
  unsigned char* out = reinterpret_cast<unsigned char*>(1);  // must be reset
  inflate_and_reconstruct(&out, w, h, &state, &v, decode_options_from_settings());
  Decoded d{state.last_error, out != nullptr, {}};
  if (out) d.data.assign(out, out + rawsize);
  free(out);
  return d;
}

TEST_F(Reconstruction, InflatesAndChecksTheScanlineSize) {
  // 4 x 3 RGB 8, every row type 1 with Sub bytes worked out for a row
  // {10,20,30, 11,21,31, 12,22,32, 13,23,33} + 10 per row: Sub leaves
  // 10,20,30 then 1,1,1 three times.
  Bytes scan;
  Bytes pixels;
  for (unsigned y = 0; y < 3; ++y) {
    scan.push_back(1);
    for (unsigned x = 0; x < 4; ++x)
      for (unsigned c = 0; c < 3; ++c) {
        pixels.push_back(static_cast<unsigned char>(10 * (c + 1) + x + 10 * y));
        scan.push_back(static_cast<unsigned char>(x == 0 ? 10 * (c + 1) + 10 * y : 1));
      }
  }
  LodePNGState state;
  lodepng_state_init(&state);
  state.image_info.color_mode.color_type = LCT_RGB;
  state.image_info.color_mode.bit_depth = 8;

  Decoded d = inflate_reconstruct(state, compressed(scan), 4, 3, 36);
  EXPECT_EQ(d.error, 0u);
  EXPECT_EQ(d.data, pixels);

  Bytes shorter(scan.begin(), scan.end() - 1), longer = scan;
  longer.push_back(0);
  for (const Bytes* wrong : {&shorter, &longer}) {
    d = inflate_reconstruct(state, compressed(*wrong), 4, 3, 36);
    EXPECT_EQ(d.error, 91u);
    EXPECT_FALSE(d.pixels);
  }

  // Not a zlib stream: the inflater's error, no pixels.
  unsigned char* junk = static_cast<unsigned char*>(malloc(4));
  memcpy(junk, "\x78\x00\x00\x00", 4);
  ucvector v;
  ucvector_wrap(&v, junk, 4);
  d = inflate_reconstruct(state, v, 4, 3, 36);
  EXPECT_NE(d.error, 0u);
  EXPECT_NE(d.error, 91u);
  EXPECT_FALSE(d.pixels);

  // Adam7 sizes come from the seven passes: for 4 x 3 they have 1, 0, 0, 1,
  // 1, 2 and 1 rows of 1, -, -, 1, 2, 2 and 4 pixels, 4 + 4 + 7 + 14 + 13 = 42
  // bytes, so the 39 bytes of the plain layout are the wrong size.
  state.image_info.interlace_method = 1;
  d = inflate_reconstruct(state, compressed(scan), 4, 3, 36);
  EXPECT_EQ(d.error, 91u);
  lodepng_state_cleanup(&state);
}

TEST_F(Reconstruction, ContainerRowsWithoutFilterBytesAreThePixels) {
  // 10 x 4 RGB565: 80 bytes without filter bytes, 84 with them.
  Bytes pixels(80);
  for (size_t i = 0; i < 80; ++i) pixels[i] = static_cast<unsigned char>(3 * i + 1);
  Bytes filtered;
  for (unsigned y = 0; y < 4; ++y) {
    filtered.push_back(0);
    filtered.insert(filtered.end(), pixels.begin() + 20 * y, pixels.begin() + 20 * y + 20);
  }
  LodePNGState state;
  lodepng_state_init(&state);
  state.image_info.color_mode.color_type = LCT_RGB565;
  state.image_info.color_mode.bit_depth = 16;
  struct Case {
    unsigned char flag;
    const Bytes* data;
    unsigned error;
  };
  const Case cases[] = {
      {1, &pixels, 0},     {1, &filtered, 91}, {0, &filtered, 0},
      {15, &filtered, 0},  {0, &pixels, 91},
  };
  for (const Case& c : cases) {
    // Container streams are written and read in their own form.
    self_png_ec = 1;
    ucvector v = compressed(*c.data);
    self_png_ec = 0;
    self_png_dc = 1;
    self_png_dcFilterless = c.flag;
    state.decoder_settings.inflate_settings.skip_adler_check = 1;
    Decoded d = inflate_reconstruct(state, v, 10, 4, 80);
    self_png_dc = 0;
    EXPECT_EQ(d.error, c.error) << "flag " << int(c.flag) << ", " << c.data->size() << " bytes";
    if (c.error == 0) {
      EXPECT_EQ(d.data, pixels) << "flag " << int(c.flag);
    }
  }
  lodepng_state_cleanup(&state);
}

TEST_F(Reconstruction, FilterlessSubByteRowsRoundTrip) {
  // 3 x 2 at 1 bit: the encoder stores the packed byte 0xB8 and a zero byte
  // to fill two rows of one byte; the decoder takes the first raw-size byte.
  LodePNGState state;
  lodepng_state_init(&state);
  state.image_info.color_mode.color_type = LCT_GREY;
  state.image_info.color_mode.bit_depth = 1;
  state.decoder_settings.inflate_settings.skip_adler_check = 1;
  self_png_ec = 1;
  ucvector v = compressed({0xB8, 0x00});
  self_png_ec = 0;
  self_png_dc = 1;
  self_png_dcFilterless = 1;
  Decoded d = inflate_reconstruct(state, v, 3, 2, 1);
  EXPECT_EQ(d.error, 0u);
  EXPECT_EQ(d.data, Bytes{0xB8});
  lodepng_state_cleanup(&state);
}

TEST_F(Reconstruction, EveryFailingAllocationIsReportedWithoutLeaks) {
  SKIP_WITHOUT_FAILING_ALLOC();
  Bytes scan;
  for (unsigned y = 0; y < 5; ++y) scan.insert(scan.end(), {4, 1, 2, 3, 4, 5, 6});
  LodePNGState state;
  lodepng_state_init(&state);
  state.image_info.color_mode.color_type = LCT_RGB;
  state.image_info.color_mode.bit_depth = 8;
  for (unsigned interlace = 0; interlace <= 1; ++interlace) {
    state.image_info.interlace_method = interlace;
    // Adam7 2 x 5: passes of 1 x 1, 1 x 1, 1 x 1, 1 x 3 and 2 x 2 pixels hold
    // 4 + 4 + 4 + 12 + 14 = 38 bytes; type 0 rows of zeros.
    const Bytes data = interlace ? Bytes(38, 0) : scan;
    for (long n = 0;; ++n) {
      ucvector v = compressed(data);
      const long live = failing_alloc::live_blocks();
      unsigned char* out = nullptr;
      {
        failing_alloc::Guard guard(n);
        inflate_and_reconstruct(&out, 2, 5, &state, &v, decode_options_from_settings());
      }
      const unsigned error = state.last_error;
      if (error) {
        EXPECT_EQ(out, nullptr) << "allocation " << n;
      }
      free(out);
      // The compressed data was released; nothing else is left behind.
      EXPECT_EQ(failing_alloc::live_blocks(), live - 1) << "allocation " << n;
      if (error == 0) break;
      EXPECT_EQ(error, 83u) << "allocation " << n;
      ASSERT_LT(n, 10000) << "never succeeds";
    }
  }
  lodepng_state_cleanup(&state);
}

}  // namespace
