// What each exported entry point leaves in the process-wide variables after
// it returns, on success and on failure: the values are worked out from the
// input by hand (a PNG whose one IDAT is a stored deflate block, so every
// stream length is known), and every variable the call has no reason to
// write must keep the marker it was given before the call.
//
// A conversion gathers these values in its own records and publishes them
// once at its end; the exported stage functions driven one by one read and
// write the variables directly. Both routes must leave the same values.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/state.h"
#include "color/convert.h"
#include "convert/png2daxo.h"
#include "convert/service_preset.h"
#include "convert/settings.h"
#include "stream/zlib.h"
#include "support/settings_guard.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr uint32_t kAll = 0xFFFFFFFFu;

// Every exported variable, compared as a whole.
struct Vars {
  uint8_t dc, dc_multi_block, dc_one_huffcode, dc_filterless;
  uint32_t dc_row_size, dc_line_block, dc_limit_w, dc_limit_h, dc_up_limit_w, dc_up_limit_h, dc_h;
  uint32_t dc_w, dc_bpp, dc_win_size, chunk_length, dc_block_size, dc_block_num;
  uint8_t ec, ec_multi_block, ec_one_huffcode, ec_filterless;
  uint32_t ec_row_size, ec_win_size, ec_block_size, ec_w, ec_h, ec_bpp, ec_block_num, ec_used_block_size;
  uint8_t asic_order, mandatory, auto_convert;
  uint16_t palette_size, optional_palette_size;
  unsigned char palette[1024];
  unsigned info_type, info_depth, info_variant;

  static Vars now() {
    Vars v;
    std::memset(&v, 0, sizeof v);
    v.dc = self_png_dc;
    v.dc_multi_block = self_png_dcMultiBlock;
    v.dc_one_huffcode = self_png_dcOneHuffcode;
    v.dc_filterless = self_png_dcFilterless;
    v.dc_row_size = self_png_dcRowSize;
    v.dc_line_block = self_png_dcIndicatedLineBlock;
    v.dc_limit_w = self_png_dcLimitW;
    v.dc_limit_h = self_png_dcLimitH;
    v.dc_up_limit_w = self_png_dcUpLimitW;
    v.dc_up_limit_h = self_png_dcUpLimitH;
    v.dc_h = self_png_dcH;
    v.dc_w = self_png_dcW;
    v.dc_bpp = self_png_dcBpp;
    v.dc_win_size = self_png_dcWinSize;
    v.chunk_length = g_chunkLength;
    v.dc_block_size = self_png_dcBlockSize;
    v.dc_block_num = self_png_dcBlockNum;
    v.ec = self_png_ec;
    v.ec_multi_block = self_png_ecMultiBlock;
    v.ec_one_huffcode = self_png_ecOneHuffcode;
    v.ec_filterless = self_png_ecFilterless;
    v.ec_row_size = self_png_ecRowSize;
    v.ec_win_size = self_png_ecWinSize;
    v.ec_block_size = self_png_ecBlockSize;
    v.ec_w = self_png_ecW;
    v.ec_h = self_png_ecH;
    v.ec_bpp = self_png_ecBpp;
    v.ec_block_num = self_png_ecBlockNum;
    v.ec_used_block_size = self_png_ecUsedBlockSize;
    v.asic_order = self_png_asicOrder;
    v.mandatory = g_mandatoryColorType;
    v.auto_convert = g_autoConvert;
    v.palette_size = g_palettesize;
    v.optional_palette_size = OPTIONAL_PALETTE_SIZE;
    std::memcpy(v.palette, g_palette, sizeof v.palette);
    v.info_type = self_png_dcLodeInfo.color_mode.color_type;
    v.info_depth = self_png_dcLodeInfo.color_mode.bit_depth;
    v.info_variant = self_png_dcLodeInfo.container_variant;
    return v;
  }
};

bool operator==(const Vars& a, const Vars& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Distinct markers in every working and published value (and the palette),
// so a value a call leaves alone is told from one it wrote.
void mark_working_values() {
  self_png_dcH = 901;
  self_png_dcW = 902;
  self_png_dcBpp = 903;
  self_png_dcWinSize = 904;
  g_chunkLength = 905;
  self_png_dcBlockSize = 906;
  self_png_dcBlockNum = 907;
  self_png_ecW = 908;
  self_png_ecH = 909;
  self_png_ecBpp = 910;
  self_png_ecBlockNum = 911;
  self_png_ecUsedBlockSize = 912;
  for (unsigned i = 0; i < 1024; ++i) g_palette[i] = static_cast<unsigned char>(i * 7 + 3);
  std::memset(&self_png_dcLodeInfo, 0, sizeof self_png_dcLodeInfo);
  self_png_dcLodeInfo.color_mode.color_type = static_cast<LodePNGColorType>(99);
}

// The variables as the service's preset leaves them over the markers: the
// base every conversion's expectation starts from.
Vars preset_over_markers(uint8_t force) {
  Vars v = Vars::now();
  v.dc = 0;
  v.dc_multi_block = v.dc_one_huffcode = v.dc_filterless = 0;
  v.dc_row_size = 32;
  v.dc_line_block = v.dc_limit_w = v.dc_limit_h = v.dc_up_limit_w = v.dc_up_limit_h = kAll;
  v.ec = v.ec_multi_block = v.ec_one_huffcode = 1;
  v.ec_row_size = 4;
  v.ec_filterless = 0;
  v.ec_win_size = 8192;
  v.ec_block_size = kAll;
  v.asic_order = 1;
  v.auto_convert = 1;
  v.mandatory = force;
  v.palette_size = 0;
  v.optional_palette_size = 0;
  return v;
}

// What decoding a stored-block PNG of w x h publishes: its header, the
// window of its zlib header (78: 32 KiB) and its one block of `block` bytes.
void png_decoded(Vars& v, uint32_t w, uint32_t h, uint32_t bpp, unsigned type, uint32_t block) {
  v.dc_w = w;
  v.dc_h = h;
  v.dc_bpp = bpp;
  v.dc_win_size = 32768;
  v.dc_block_num = 0;
  v.dc_block_size = block;
  v.info_type = type;
  v.info_depth = 8;
}

// What writing a w x h container publishes: its size and bits per pixel
// for the compressor, and the row groups it cut.
void container_encoded(Vars& v, uint32_t w, uint32_t h, uint32_t bpp, uint32_t groups, uint32_t group_bytes) {
  v.ec_w = w;
  v.ec_h = h;
  v.ec_bpp = bpp;
  v.ec_block_num = groups;
  v.ec_used_block_size = group_bytes;
}

void put_be32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
}

void put_chunk(Bytes& png, const char* type, const Bytes& data) {
  put_be32(png, uint32_t(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  put_be32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// A w x h PNG of color type `type` (2: RGB 8; 3: palette 8 with `palette`),
// every row filter 0, its scanlines in one stored deflate block behind the
// zlib header 78 01 (a 32 KiB window).
Bytes stored_png(unsigned w, unsigned h, unsigned type, const Bytes& palette = Bytes()) {
  const unsigned channels = type == 2 ? 3 : 1;
  Bytes raw;
  for (unsigned y = 0; y < h; ++y) {
    raw.push_back(0);
    for (unsigned x = 0; x < w * channels; ++x)
      raw.push_back(static_cast<unsigned char>(type == 3 ? (x + y) % (palette.size() / 3) : x * 11 + y * 29));
  }
  Bytes z = {0x78, 0x01, 1, static_cast<unsigned char>(raw.size()), static_cast<unsigned char>(raw.size() >> 8),
             static_cast<unsigned char>(~raw.size()), static_cast<unsigned char>(~raw.size() >> 8)};
  z.insert(z.end(), raw.begin(), raw.end());
  put_be32(z, uint32_t(adler32(1, raw.data(), uInt(raw.size()))));

  Bytes png = {137, 80, 78, 71, 13, 10, 26, 10};
  Bytes ihdr;
  put_be32(ihdr, w);
  put_be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, static_cast<unsigned char>(type), 0, 0, 0});
  put_chunk(png, "IHDR", ihdr);
  if (type == 3) put_chunk(png, "PLTE", palette);
  put_chunk(png, "IDAT", z);
  put_chunk(png, "IEND", Bytes());
  return png;
}

uint32_t convert(const Bytes& input, const char* name, int force, int compressed, Bytes* output = nullptr) {
  unsigned char* copy = static_cast<unsigned char*>(std::malloc(input.size() ? input.size() : 1));
  if (!input.empty()) std::memcpy(copy, input.data(), input.size());
  unsigned char* out = nullptr;
  const uint32_t n = png2daxo_middle(copy, uint32_t(input.size()), name, force, compressed, &out);
  if (output && out) output->assign(out, out + n);
  free_daxo(&out);
  std::free(copy);
  return n;
}

class PublishedValues : public ::testing::Test {
 protected:
  void SetUp() override {
    daxo_settings_lock();
    mark_working_values();
  }
  void TearDown() override { daxo_settings_unlock(); }
  SettingsGuard guard_;
};

// 20 x 10 RGB to RGB565 in a container: rows of 40 pixel bytes and a filter
// byte, 410 scanline bytes; groups of 4 rows hold 4 x 40 + 4 x 10 / 10 = 164
// bytes, 3 of them.
TEST_F(PublishedValues, PngToContainer) {
  const Bytes png = stored_png(20, 10, 2);
  Vars want = preset_over_markers(0);
  ASSERT_GT(convert(png, "rgb565", 0, 1), 0u);
  png_decoded(want, 20, 10, 24, 2, 10 * 61);
  container_encoded(want, 20, 10, 16, 3, 164);
  EXPECT_TRUE(Vars::now() == want);
  EXPECT_EQ(self_png_ecBlockNum, 3u);
  EXPECT_EQ(self_png_ecUsedBlockSize, 164u);
  EXPECT_EQ(self_png_dcBlockSize, 610u);
}

// Raw output never reaches the encoder: its values keep their markers.
TEST_F(PublishedValues, PngToRawPixels) {
  const Bytes png = stored_png(20, 10, 2);
  Vars want = preset_over_markers(1);
  ASSERT_EQ(convert(png, "RGB888", 1, 0), 20u * 10u * 3u + 4u);
  png_decoded(want, 20, 10, 24, 2, 610);
  EXPECT_TRUE(Vars::now() == want);
}

// A palette PNG to RGB_PAL: the converter hands the three entries on in
// g_palette, the byte order step exchanges red and blue in them, and the
// container's palette block is 12 bytes. 8 x 6 indices: rows of 8 bytes and
// a filter byte, 54 bytes; groups of 4 rows: 4 x 8 + 4 x 6 / 6 = 36, 2 of them.
TEST_F(PublishedValues, PalettePngToContainerHandsThePaletteOn) {
  const Bytes palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  const Bytes png = stored_png(8, 6, 3, palette);
  Vars want = preset_over_markers(1);
  ASSERT_GT(convert(png, "RGB_PAL", 1, 1), 0u);
  png_decoded(want, 8, 6, 8, 3, 6 * 9);
  container_encoded(want, 8, 6, 8, 2, 36);
  want.palette_size = 3;
  want.optional_palette_size = 12;
  const unsigned char bgra[12] = {30, 20, 10, 255, 60, 50, 40, 255, 90, 80, 70, 255};
  std::memcpy(want.palette, bgra, sizeof bgra);
  EXPECT_TRUE(Vars::now() == want);
  EXPECT_EQ(0, std::memcmp(g_palette, bgra, sizeof bgra));
  EXPECT_EQ(g_palettesize, 3u);
}

// The container of the first test read back: its header's switches, rows per
// group and window; the three group blocks and the checksum, 32 bytes after
// the container's start (16 header + row-group word + 3 offsets), went to the
// inflater; each group gave 164 bytes but the last, 82.
TEST_F(PublishedValues, ContainerToContainer) {
  Bytes framed;
  ASSERT_GT(convert(stored_png(20, 10, 2), "RGB565", 0, 1, &framed), 0u);
  const Bytes container(framed.begin() + 4, framed.end());
  mark_working_values();
  Vars want = preset_over_markers(0);
  ASSERT_GT(convert(container, "RGB565", 0, 1), 0u);
  want.dc = 1;
  want.dc_multi_block = 1;
  want.dc_one_huffcode = 1;
  want.dc_filterless = 0;
  want.dc_row_size = 4;
  want.dc_w = 20;
  want.dc_h = 10;
  want.dc_bpp = 16;
  want.dc_win_size = 8192;
  want.chunk_length = uint32_t(container.size()) - 32;
  want.dc_block_num = 0;
  want.dc_block_size = 164;
  container_encoded(want, 20, 10, 16, 3, 164);
  want.info_type = 8;
  want.info_depth = 16;
  want.info_variant = 4;
  EXPECT_TRUE(Vars::now() == want);
}

// Failures leave the preset and what was written before the failure, and
// nothing after it.
TEST_F(PublishedValues, FailuresLeaveOnlyWhatCameBeforeThem) {
  const Bytes png = stored_png(20, 10, 2);
  {
    SCOPED_TRACE("unknown format name: only the input detection ran");
    Vars want = preset_over_markers(0);
    EXPECT_EQ(convert(png, "RGB999", 0, 1), 0u);
    EXPECT_TRUE(Vars::now() == want);
  }
  {
    SCOPED_TRACE("three bytes: a container too short for its header");
    mark_working_values();
    Vars want = preset_over_markers(0);
    want.dc = 1;
    EXPECT_EQ(convert(Bytes{1, 2, 3}, "RGB565", 0, 1), 0u);
    EXPECT_TRUE(Vars::now() == want);
  }
  {
    SCOPED_TRACE("a damaged IDAT: the header was read, nothing inflated");
    Bytes bad = png;
    bad[33 + 8 + 10] ^= 1;  // a scanline byte inside the IDAT data: its CRC fails
    mark_working_values();
    Vars want = preset_over_markers(0);
    want.dc_w = 20;
    want.dc_h = 10;
    want.dc_bpp = 24;
    want.info_type = 2;
    want.info_depth = 8;
    EXPECT_EQ(convert(bad, "RGB565", 0, 1), 0u);
    EXPECT_TRUE(Vars::now() == want);
  }
}

// The stage functions driven one by one from the preset, as a native caller
// may, leave every variable as the conversion does.
TEST_F(PublishedValues, ConversionLeavesWhatTheStagesOneByOneLeave) {
  const Bytes palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  Bytes framed;
  ASSERT_GT(convert(stored_png(20, 10, 2), "RGB565A", 1, 1, &framed), 0u);
  const std::vector<Bytes> inputs = {stored_png(20, 10, 2), stored_png(8, 6, 3, palette),
                                     Bytes(framed.begin() + 4, framed.end()), Bytes{9, 9, 9}};
  for (const Bytes& input : inputs) {
    for (const char* name : {"RGB565", "RGB888A", "RGB_PAL", "RGB_GREY_A", "NONE"}) {
      for (int compressed : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << name << " compressed " << compressed << " input " << input.size());
        mark_working_values();
        daxo::apply_service_preset();
        g_mandatoryColorType = 0;
        char copy[20] = {0};
        std::strncpy(copy, name, 19);
        unsigned char* out = nullptr;
        uint32_t length = 0;
        // The raw stage hands its pixels over only under output mode 1,
        // which a conversion of that kind leaves in the stage state.
        convert(stored_png(2, 2, 2), "RGB565", 0, compressed);
        mark_working_values();
        daxo::apply_service_preset();
        if (decode_daxo_to_pixel_data(input.data(), uint32_t(input.size()), copy, &out, &length) == 0 && compressed)
          encode_pixel_data_to_daxo(copy, 8, &out, &length);
        free_daxo(&out);
        const Vars stages = Vars::now();

        mark_working_values();
        convert(input, name, 0, compressed);
        EXPECT_TRUE(Vars::now() == stages);
      }
    }
  }
}

// The codec's own entry points.
TEST_F(PublishedValues, InflatePublishesItsBlockCountAndLargestBlock) {
  // Two stored blocks of 3 and 5 bytes, then a block of the reserved type 3.
  const Bytes two = {0, 3, 0, 0xFC, 0xFF, 'a', 'b', 'c', 1, 5, 0, 0xFA, 0xFF, 'd', 'e', 'f', 'g', 'h'};
  const Bytes bad = {0, 3, 0, 0xFC, 0xFF, 'a', 'b', 'c', 7};
  LodePNGDecompressSettings settings;
  lodepng_decompress_settings_init(&settings);
  inital_parameter();
  for (const auto& c : {std::make_pair(two, 0u), std::make_pair(bad, 20u)}) {
    mark_working_values();
    Vars want = Vars::now();
    unsigned char* out = nullptr;
    unsigned size = 0;
    EXPECT_EQ(lodepng_inflate(&out, &size, c.first.data(), unsigned(c.first.size()), &settings), c.second);
    std::free(out);
    want.dc_block_num = 0;
    want.dc_block_size = c.second ? 3 : 5;
    EXPECT_TRUE(Vars::now() == want);
  }
}

TEST_F(PublishedValues, DeflateOfThePngFormSettlesItsSettings) {
  inital_parameter();
  self_png_ecMultiBlock = 1;  // cleared: a PNG stream has no row groups
  LodePNGCompressSettings settings;
  lodepng_compress_settings_init(&settings);
  settings.window_size = 2048;
  const Bytes in(1000, 'x');
  mark_working_values();
  Vars want = Vars::now();
  unsigned char* out = nullptr;
  unsigned size = 0;
  ASSERT_EQ(lodepng_zlib_compress(&out, &size, in.data(), unsigned(in.size()), &settings), 0u);
  std::free(out);
  want.ec_multi_block = 0;
  want.ec_row_size = kAll;
  want.ec_win_size = 2048;
  want.ec_block_num = 1;
  want.ec_used_block_size = 1000;
  EXPECT_TRUE(Vars::now() == want);
}

TEST_F(PublishedValues, ZlibReaderPublishesTheWindowOfItsHeader) {
  inital_parameter();
  const Bytes stream = {0x48, 0x89, 1, 1, 0, 0xFE, 0xFF, 'q', 0, 0x72, 0, 0x72};  // CINFO 4: 4096
  LodePNGDecompressSettings settings;
  lodepng_decompress_settings_init(&settings);
  mark_working_values();
  Vars want = Vars::now();
  unsigned char* out = nullptr;
  unsigned size = 0;
  EXPECT_EQ(lodepng_zlib_decompress(&out, &size, stream.data(), unsigned(stream.size()), &settings), 0u);
  std::free(out);
  want.dc_win_size = 4096;
  want.dc_block_num = 0;
  want.dc_block_size = 1;
  EXPECT_TRUE(Vars::now() == want);
}

TEST_F(PublishedValues, ConverterHandsAnEightBitPaletteOn) {
  inital_parameter();
  LodePNGColorMode mode;
  lodepng_color_mode_init(&mode);
  mode.color_type = LCT_PALETTE;
  mode.bit_depth = 8;
  lodepng_palette_add(&mode, 1, 2, 3, 4);
  lodepng_palette_add(&mode, 5, 6, 7, 8);
  const unsigned char in[3] = {0, 1, 1};
  unsigned char out[3];
  mark_working_values();
  Vars want = Vars::now();
  EXPECT_EQ(lodepng_convert(out, in, &mode, &mode, 3, 1), 0u);  // equal modes: a plain copy, nothing handed on
  EXPECT_TRUE(Vars::now() == want);
  // An 8-bit palette image into the bare palette mode the decoder asks for:
  // the indices stay, the entries go to g_palette.
  LodePNGColorMode bare;
  lodepng_color_mode_init(&bare);
  bare.color_type = LCT_PALETTE;
  bare.bit_depth = 8;
  EXPECT_EQ(lodepng_convert(out, in, &bare, &mode, 3, 1), 0u);
  const unsigned char entries[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::memcpy(want.palette, entries, 8);
  want.palette_size = 2;
  EXPECT_TRUE(Vars::now() == want);
  lodepng_color_mode_cleanup(&bare);
  lodepng_color_mode_cleanup(&mode);
}

// One row group of a container: a row index past the height is lowered in
// the variable itself; the selected group's rows and byte count are
// published.
TEST_F(PublishedValues, OneRowGroupOfAContainer) {
  Bytes framed;
  ASSERT_GT(convert(stored_png(20, 10, 2), "RGB565", 0, 1, &framed), 0u);
  const Bytes c(framed.begin() + 4, framed.end());
  auto be32 = [&](size_t at) {
    return uint32_t(c[at]) << 24 | uint32_t(c[at + 1]) << 16 | uint32_t(c[at + 2]) << 8 | c[at + 3];
  };
  for (uint32_t line : {9u, 99u}) {
    inital_parameter();
    self_png_dc = 1;
    self_png_dcIndicatedLineBlock = line;
    mark_working_values();
    unsigned char* out = nullptr;
    unsigned w = 0, h = 0;
    EXPECT_EQ(lodepng_decode_memory(&out, &w, &h, c.data(), unsigned(c.size()), LCT_RGB565, 16), 0u);
    std::free(out);
    EXPECT_EQ(self_png_dcIndicatedLineBlock, 9u);
    EXPECT_EQ(self_png_dcH, 2u);  // rows 8 and 9
    // Group 2 runs from its table entry to the checksum; the shared code
    // description in front of group 0 (from byte 32 to group 0) goes with it
    // but is not counted.
    EXPECT_EQ(g_chunkLength, be32(0) - 4 - be32(16 + 4 + 8));
    EXPECT_EQ(self_png_dcBlockSize, 82u);
    EXPECT_EQ(self_png_dcW, 20u);
  }
}

TEST_F(PublishedValues, ContainerEncodeGivesTheCompressorItsGeometry) {
  daxo::apply_service_preset();
  const Bytes pixels(7 * 9 * 2, 0x5A);
  mark_working_values();
  Vars want = Vars::now();
  unsigned char* out = nullptr;
  unsigned size = 0;
  LodePNGState state;
  ASSERT_EQ(lodepng_encode_memory(&out, &size, pixels.data(), 7, 9, LCT_RGB565, 16, &state), 0u);
  std::free(out);
  // Rows of 14 bytes and a filter byte; groups of 4 rows: 4 x 14 + 4 x 9 / 9.
  container_encoded(want, 7, 9, 16, 3, 60);
  want.optional_palette_size = 0;
  EXPECT_TRUE(Vars::now() == want);
}

}  // namespace

namespace {

struct HookSaw {
  uint32_t w = 0, h = 0, bpp = 0;
  uint16_t palette_bytes = 0;
};
HookSaw g_hook_saw;

unsigned recording_deflate(unsigned char** out, unsigned* outsize, const unsigned char* in, unsigned insize,
                           const LodePNGCompressSettings* settings) {
  g_hook_saw = HookSaw{self_png_ecW, self_png_ecH, self_png_ecBpp, OPTIONAL_PALETTE_SIZE};
  return lodepng_deflate(out, outsize, in, insize, settings);
}

// A caller's deflate hook reads the variables: it finds the container's
// geometry published before it runs, and the encode's bytes are those
// without the hook.
TEST_F(PublishedValues, DeflateHookSeesTheGeometryPublished) {
  daxo::apply_service_preset();
  const Bytes pixels(5 * 6, 0);
  LodePNGState state;
  lodepng_state_init(&state);
  state.raw_mode.color_type = state.image_info.color_mode.color_type = LCT_PALETTE;
  state.raw_mode.bit_depth = state.image_info.color_mode.bit_depth = 8;
  lodepng_palette_add(&state.raw_mode, 1, 2, 3, 255);
  lodepng_palette_add(&state.image_info.color_mode, 1, 2, 3, 255);
  unsigned char* plain = nullptr;
  unsigned plain_size = 0;
  ASSERT_EQ(lodepng_encode(&plain, &plain_size, pixels.data(), 5, 6, &state), 0u);
  mark_working_values();
  state.encoder_settings.deflate_settings.deflate_hook = recording_deflate;
  unsigned char* hooked = nullptr;
  unsigned hooked_size = 0;
  ASSERT_EQ(lodepng_encode(&hooked, &hooked_size, pixels.data(), 5, 6, &state), 0u);
  EXPECT_EQ(g_hook_saw.w, 5u);
  EXPECT_EQ(g_hook_saw.h, 6u);
  EXPECT_EQ(g_hook_saw.bpp, 8u);
  EXPECT_EQ(g_hook_saw.palette_bytes, 4u);
  EXPECT_EQ(Bytes(hooked, hooked + hooked_size), Bytes(plain, plain + plain_size));
  std::free(plain);
  std::free(hooked);
  lodepng_state_cleanup(&state);
}

}  // namespace
