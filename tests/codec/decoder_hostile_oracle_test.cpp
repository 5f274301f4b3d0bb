// Hostile input for the decoder: every prefix, random corruptions, absurd
// chunk lengths and image sizes, and containers whose header, row-group word
// and offset table point anywhere. Each must end in an error code (or a
// correct decode) without reading outside the input, leaking, or allocating
// beyond what the declared image needs; the sanitizer build checks the
// memory side.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/decode_test_support.h"
#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/state.h"
#include "color/convert.h"
#include "convert/settings.h"
#include "support/png_oracle.h"

namespace {

using decode_test::decode_memory;
using decode_test::Decoded;
using png_oracle::chunk;
using Bytes = std::vector<unsigned char>;

constexpr uint32_t kWhole = 0xFFFFFFFFu;

unsigned be16(const Bytes& b, size_t at) { return unsigned(b[at]) << 8 | b[at + 1]; }
unsigned be32(const Bytes& b, size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }
void put32(Bytes& b, size_t at, unsigned v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}
void put16(Bytes& b, size_t at, unsigned v) {
  b[at] = static_cast<unsigned char>(v >> 8);
  b[at + 1] = static_cast<unsigned char>(v);
}

uint32_t next_random(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Decodes in PNG or container mode; the result is freed on return.
unsigned decode_with(const Bytes& in, unsigned dc, uint32_t line = kWhole, unsigned skip_crc = 0,
                     unsigned tolerate = 0, bool* had_pixels = nullptr, unsigned* height = nullptr) {
  inital_parameter();
  self_png_dc = static_cast<uint8_t>(dc);
  self_png_dcIndicatedLineBlock = line;
  LodePNGState state;
  lodepng_state_init(&state);
  state.decoder_settings.skip_crc_check = skip_crc;
  state.decoder_settings.tolerate_truncation = tolerate;
  state.decoder_settings.keep_unknown_chunks = 1;
  unsigned char* out = nullptr;
  unsigned w = 0, h = 0;
  unsigned error = lodepng_decode(&out, &w, &h, &state, in.data(), unsigned(in.size()));
  if (had_pixels) *had_pixels = out != nullptr;
  if (height) *height = h;
  std::free(out);
  lodepng_state_cleanup(&state);
  return error;
}

// A container from the encoder. The pixels repeat so that the groups have
// back-references and coded blocks.
Bytes make_container(unsigned w, unsigned h, LodePNGColorType type, unsigned depth, unsigned variant,
                     unsigned rows_per_group, unsigned palette_entries = 0) {
  inital_parameter();
  self_png_ec = 1;
  self_png_ecMultiBlock = (variant == 2 || variant == 4) ? 1 : 0;
  self_png_ecOneHuffcode = variant >= 3 ? 1 : 0;
  self_png_ecRowSize = rows_per_group;
  self_png_ecFilterless = 0;
  for (unsigned i = 0; i < palette_entries; ++i) {
    g_palette[4 * i] = static_cast<uint8_t>(i);
    g_palette[4 * i + 1] = static_cast<uint8_t>(i * 5);
    g_palette[4 * i + 2] = 9;
    g_palette[4 * i + 3] = 255;
  }
  g_palettesize = static_cast<uint16_t>(palette_entries);
  const unsigned n = lodepng_get_raw_size_lct(w, h, type, depth);
  Bytes pixels(n);
  for (unsigned i = 0; i < n; ++i)
    pixels[i] =
        static_cast<unsigned char>(palette_entries ? (i / 3) % palette_entries : (i * 7) % 23 + i / 97);
  unsigned char* out = nullptr;
  unsigned size = 0;
  LodePNGState state;
  unsigned error = lodepng_encode_memory(&out, &size, pixels.data(), w, h, type, depth, &state);
  EXPECT_EQ(error, 0u) << lodepng_error_text(error);
  Bytes c(out, out + size);
  std::free(out);
  return c;
}

const char* const kPrefixFiles[] = {"basn0g01.png", "basi6a16.png", "ctzn0g04.png",
                                    "tbbn3p08.png", "oi4n2c16.png", "cten0g04.png"};

TEST(HostilePng, EveryPrefixFails) {
  DAXO_REQUIRE_PNGSUITE();
  for (const char* name : kPrefixFiles) {
    SCOPED_TRACE(name);
    const Bytes file = decode_test::suite_file(name);
    for (size_t n = 0; n < file.size(); ++n) {
      Bytes cut(file.begin(), file.begin() + n);
      bool pixels = true;
      const unsigned error = decode_with(cut, 0, kWhole, 0, 0, &pixels);
      ASSERT_NE(error, 0u) << "prefix of " << n << " bytes";
      EXPECT_FALSE(pixels) << "prefix of " << n << " bytes";
      // Tolerating truncation must stay just as safe.
      decode_with(cut, 0, kWhole, 0, 1);
    }
  }
}

// Cutting IEND leaves fewer than 12 bytes for a chunk frame: 30, or with
// tolerate_truncation the data gathered so far, which is the whole image.
TEST(HostilePng, MissingEndChunk) {
  DAXO_REQUIRE_PNGSUITE();
  const Bytes file = decode_test::suite_file("basn2c08.png");
  const Bytes cut(file.begin(), file.end() - 12);
  EXPECT_EQ(decode_with(cut, 0), 30u);
  inital_parameter();
  LodePNGState state;
  lodepng_state_init(&state);
  state.decoder_settings.tolerate_truncation = 1;
  unsigned char* out = nullptr;
  unsigned w, h;
  ASSERT_EQ(lodepng_decode(&out, &w, &h, &state, cut.data(), unsigned(cut.size())), 0u);
  png_oracle::Pixels want = png_oracle::decode_rgba8(file);
  ASSERT_TRUE(want.ok);
  EXPECT_EQ(std::memcmp(out, want.rgba.data(), want.rgba.size()), 0);
  std::free(out);
  lodepng_state_cleanup(&state);
}

TEST(HostilePng, RandomCorruptions) {
  DAXO_REQUIRE_PNGSUITE();
  uint32_t rng = 0x9E3779B9u;
  for (const char* name : kPrefixFiles) {
    SCOPED_TRACE(name);
    const Bytes file = decode_test::suite_file(name);
    for (int round = 0; round < 400; ++round) {
      Bytes bad = file;
      const int flips = 1 + next_random(rng) % 4;
      for (int f = 0; f < flips; ++f)
        bad[next_random(rng) % bad.size()] ^= static_cast<unsigned char>(1 + next_random(rng) % 255);
      // With CRCs checked nearly everything stops at a CRC; skipping them
      // lets the damage reach the chunk readers and the inflater.
      decode_with(bad, 0, kWhole, 0);
      decode_with(bad, 0, kWhole, 1);
    }
  }
}

// A bad filter type in any row: the decode into RGBA 8, which converts row by
// row, must fail with 36 and hand back what the decode without conversion
// does: the packed pixels of the rows before, zeros after. Good files must
// give the bytes of the whole-image conversion of those packed pixels.
TEST(HostilePng, BadFilterTypeInEveryRowOfEveryRowConvertedMode) {
  struct Mode {
    unsigned color_type, channels;
  };
  const Mode modes[] = {{0, 1}, {2, 3}, {3, 1}, {4, 2}};
  const unsigned w = 7, h = 5;
  for (const Mode& mode : modes) {
    for (unsigned bad = 0; bad <= h; ++bad) {  // h: no bad row
      SCOPED_TRACE("color type " + std::to_string(mode.color_type) + ", bad row " + std::to_string(bad));
      const size_t line = size_t{w} * mode.channels;
      Bytes raw;
      uint32_t rng = 0x1234567u + bad;
      for (unsigned y = 0; y < h; ++y) {
        raw.push_back(static_cast<unsigned char>(y == bad ? 5 : y % 5));
        for (size_t x = 0; x < line; ++x)
          raw.push_back(static_cast<unsigned char>(mode.color_type == 3 ? next_random(rng) % 4 : next_random(rng)));
      }
      Bytes png = png_oracle::signature_and_ihdr(w, h, 8, mode.color_type);
      if (mode.color_type == 3) {
        const Bytes plte = {1, 2, 3, 40, 50, 60, 70, 80, 90, 100, 110, 120};
        const Bytes c = chunk("PLTE", plte);
        png.insert(png.end(), c.begin(), c.end());
      }
      const Bytes idat = chunk("IDAT", png_oracle::zlib_stream(raw));
      const Bytes iend = chunk("IEND", {});
      png.insert(png.end(), idat.begin(), idat.end());
      png.insert(png.end(), iend.begin(), iend.end());

      Bytes results[2];
      unsigned errors[2];
      LodePNGColorMode stored;
      lodepng_color_mode_init(&stored);
      for (int convert = 0; convert < 2; ++convert) {
        inital_parameter();
        LodePNGState state;
        lodepng_state_init(&state);
        state.decoder_settings.convert_color = static_cast<unsigned>(convert);
        unsigned char* out = nullptr;
        unsigned ow = 0, oh = 0;
        errors[convert] = lodepng_decode(&out, &ow, &oh, &state, png.data(), unsigned(png.size()));
        const size_t size = convert && !errors[convert] ? size_t{w} * h * 4 : line * h;
        if (out) results[convert].assign(out, out + size);
        if (!convert) lodepng_color_mode_copy(&stored, &state.image_info.color_mode);
        free(out);
        lodepng_state_cleanup(&state);
      }
      if (bad < h) {
        EXPECT_EQ(errors[0], 36u);
        EXPECT_EQ(errors[1], 36u);
        EXPECT_EQ(results[1], results[0]);
      } else {
        ASSERT_EQ(errors[0], 0u);
        ASSERT_EQ(errors[1], 0u);
        LodePNGColorMode rgba;
        lodepng_color_mode_init(&rgba);
        Bytes want(size_t{w} * h * 4);
        ASSERT_EQ(lodepng_convert(want.data(), results[0].data(), &rgba, &stored, w, h), 0u);
        EXPECT_EQ(results[1], want);
        EXPECT_EQ(png_oracle::decode_rgba8(png).rgba, want);
        lodepng_color_mode_cleanup(&rgba);
      }
      lodepng_color_mode_cleanup(&stored);
    }
  }
}

// The compressed data split over IDAT chunks in any way, empty ones among
// them, decodes as it does from one chunk; a file whose only IDAT data is
// empty ends without pixels and without an error.
TEST(HostilePng, IdatDataSplitAnyWayDecodesTheSame) {
  const unsigned w = 9, h = 6;
  Bytes raw;
  uint32_t rng = 0xBEEFu;
  for (unsigned y = 0; y < h; ++y) {
    raw.push_back(static_cast<unsigned char>(y % 5));
    for (unsigned x = 0; x < w * 3; ++x) raw.push_back(static_cast<unsigned char>(next_random(rng)));
  }
  const Bytes stream = png_oracle::zlib_stream(raw);
  auto file_of = [&](const std::vector<size_t>& cuts) {
    Bytes png = png_oracle::signature_and_ihdr(w, h, 8, 2);
    size_t at = 0;
    for (size_t cut : cuts) {
      const Bytes c = chunk("IDAT", Bytes(stream.begin() + at, stream.begin() + cut));
      png.insert(png.end(), c.begin(), c.end());
      at = cut;
    }
    const Bytes iend = chunk("IEND", {});
    png.insert(png.end(), iend.begin(), iend.end());
    return png;
  };
  const size_t n = stream.size();
  const Bytes want = png_oracle::decode_rgba8(file_of({n})).rgba;
  ASSERT_EQ(want.size(), size_t{w} * h * 4);
  const std::vector<std::vector<size_t>> splits = {
      {n}, {0, n}, {1, n}, {n / 2, n}, {n, n}, {0, 0, 3, 3, n / 2, n - 1, n}, {1, 2, 3, 4, 5, 6, n}};
  for (const auto& cuts : splits) {
    const Bytes png = file_of(cuts);
    unsigned char* out = nullptr;
    unsigned ow = 0, oh = 0;
    inital_parameter();
    ASSERT_EQ(lodepng_decode32(&out, &ow, &oh, png.data(), unsigned(png.size())), 0u) << cuts.size() << " chunks";
    EXPECT_EQ(Bytes(out, out + want.size()), want) << cuts.size() << " chunks";
    free(out);
  }
  for (const auto& cuts : std::vector<std::vector<size_t>>{{0}, {0, 0}}) {
    Bytes png = png_oracle::signature_and_ihdr(w, h, 8, 2);
    for (size_t k = 0; k < cuts.size(); ++k) {
      const Bytes c = chunk("IDAT", {});
      png.insert(png.end(), c.begin(), c.end());
    }
    const Bytes iend = chunk("IEND", {});
    png.insert(png.end(), iend.begin(), iend.end());
    unsigned char* out = nullptr;
    unsigned ow = 0, oh = 0;
    inital_parameter();
    EXPECT_EQ(lodepng_decode32(&out, &ow, &oh, png.data(), unsigned(png.size())), 0u);
    EXPECT_EQ(out, nullptr);
    free(out);
  }
}

// Chunk lengths at and beyond the largest a PNG allows, in a chunk right
// after IHDR whose data the input cannot hold.
TEST(HostilePng, ChunkLengthsNearTheLimit) {
  const struct {
    unsigned length;
    unsigned error;
    unsigned tolerated;
  } cases[] = {
      {0x7FFFFFFFu, 64, 64}, {0x7FFFFFF4u, 64, 64}, {0x80000000u, 63, 0},
      {0xFFFFFFFFu, 63, 0},  {1000, 64, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.length);
    Bytes png = decode_test::make_png(2, 2, 8, 0, {0, 1, 2, 0, 3, 4});
    // Overwrite the length of the IDAT chunk that follows IHDR.
    put32(png, 33, c.length);
    EXPECT_EQ(decode_with(png, 0, kWhole, 1, 0), c.error);
    bool pixels = true;
    EXPECT_EQ(decode_with(png, 0, kWhole, 1, 1, &pixels), c.tolerated);
    EXPECT_FALSE(pixels);
  }
}

// Every chunk's CRC damaged in turn: the decoder refuses it (57) unless it is
// an unknown chunk, whose contents are never interpreted; unknown chunks
// earlier in the file change nothing about that.
TEST(HostilePng, EachChunkCrc) {
  // Known chunks first, then an unknown one, then known ones again.
  const Bytes built = decode_test::make_png(
      2, 2, 8, 0, {0, 1, 2, 0, 3, 4},
      decode_test::cat({chunk("tEXt", {'k', 0, 'v'}), chunk("pHYs", {0, 0, 0, 1, 0, 0, 0, 1, 0}),
                        chunk("quUx", {7}), chunk("tIME", {7, 0xE0, 1, 2, 3, 4, 5})}),
      chunk("tEXt", {'a', 0}));
  std::vector<std::pair<std::string, Bytes>> files = {{"built", built}};
  if (!decode_test::suite_files().empty())
    for (const char* name : {"ctzn0g04.png", "ccwn3p08.png", "cm7n0g04.png"})
      files.push_back({name, decode_test::suite_file(name)});
  for (const auto& named : files) {
    SCOPED_TRACE(named.first);
    const Bytes& file = named.second;
    for (size_t pos = 8; pos + 12 <= file.size();) {
      const unsigned length = be32(file, pos);
      const std::string type(file.begin() + pos + 4, file.begin() + pos + 8);
      static const char* const known[] = {"IHDR", "IDAT", "IEND", "PLTE", "tRNS", "bKGD",
                                          "tEXt", "zTXt", "iTXt", "tIME", "pHYs"};
      bool is_known = false;
      for (const char* k : known) is_known = is_known || type == k;
      Bytes bad = file;
      bad[pos + 8 + length + 3] ^= 0x10;
      SCOPED_TRACE(type);
      EXPECT_EQ(decode_with(bad, 0), is_known ? 57u : 0u);
      pos += 12 + length;
    }
  }
}

// Declared sizes whose size computations wrap fail with 92 before anything
// is allocated for them.
TEST(HostilePng, HugeDeclaredSizes) {
  const struct {
    unsigned w, h, depth, type;
    LodePNGColorType raw;
    unsigned raw_depth;
  } cases[] = {
      {0x7FFFFFFFu, 0x7FFFFFFFu, 8, 6, LCT_RGBA, 8},
      {65536, 65536, 1, 0, LCT_GREY, 8},
      {65535, 65535, 1, 0, LCT_GREY, 8},
      {0x7FFFFFFFu, 1, 1, 0, LCT_GREY, 8},
      {1, 0x7FFFFFFFu, 1, 0, LCT_GREY, 8},
      // 8 bytes a pixel fit, but the row of 8 + 5 bytes times the height wraps.
      {1, 0x1FFFFFFFu, 8, 0, LCT_RGBA, 16},
      {40000, 40000, 8, 0, LCT_GREY, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
    inital_parameter();
    Bytes png = decode_test::make_png(c.w, c.h, c.depth, c.type, {0, 0, 0, 0});
    Decoded d;
    decode_memory(d, png, c.raw, c.raw_depth);
    EXPECT_EQ(d.error, 92u);
    EXPECT_EQ(d.pixels, nullptr);
  }
  // Sizes that fit but whose data is missing end in an inflate or size error.
  inital_parameter();
  Decoded d;
  decode_memory(d, decode_test::make_png(16384, 16384, 8, 0, {0, 0, 0, 0}), LCT_RGBA, 8);
  EXPECT_NE(d.error, 0u);
  EXPECT_EQ(d.pixels, nullptr);
}

// Peak resident memory of this process since the last reset, from the
// kernel's high-water mark; -1 where the kernel does not offer it.
long peak_rss_kib() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
  std::fclose(f);
  return kib;
}

bool reset_peak_rss() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

// Decodes `in` and returns how far the peak resident memory rose meanwhile.
long peak_growth_kib(const Bytes& in, unsigned dc, unsigned* error) {
  const long before = peak_rss_kib();
  *error = decode_with(in, dc);
  return peak_rss_kib() - before;
}

// A 4 x 4 grey image whose data inflates to 256 MiB: the decoder may hold the
// 20 bytes the image needs (with the buffer's usual slack), never the bomb.
TEST(HostileInput, DecompressionBombStaysBounded) {
  if (peak_rss_kib() < 0 || !reset_peak_rss())
    GTEST_SKIP() << "the kernel's peak-memory counter cannot be read or reset here";
  const size_t kBomb = size_t(256) << 20;
  const long kAllowedGrowthKib = 64 * 1024;

  const Bytes png_stream = png_oracle::zero_stream(kBomb, false);
  ASSERT_FALSE(png_stream.empty());
  const Bytes png = decode_test::cat(
      {png_oracle::signature_and_ihdr(4, 4, 8, 0), chunk("IDAT", png_stream), chunk("IEND", {})});

  const Bytes raw_stream = png_oracle::zero_stream(kBomb, true);
  ASSERT_FALSE(raw_stream.empty());
  // Variant 1 grey 4 x 4 container: header, raw deflate data, 4 checksum bytes.
  Bytes container(16, 0);
  container[4] = 0x10;
  container[5] = 8;
  container[6] = 0x20;
  container[9] = 4;
  container[11] = 4;
  container.insert(container.end(), raw_stream.begin(), raw_stream.end());
  container.insert(container.end(), 4, 0);
  put32(container, 0, unsigned(container.size()));

  unsigned error = 0;
  ASSERT_TRUE(reset_peak_rss());
  EXPECT_LT(peak_growth_kib(png, 0, &error), kAllowedGrowthKib) << "PNG bomb inflated beyond the image";
  EXPECT_NE(error, 0u);
  ASSERT_TRUE(reset_peak_rss());
  EXPECT_LT(peak_growth_kib(container, 1, &error), kAllowedGrowthKib)
      << "container bomb inflated beyond the image";
  EXPECT_NE(error, 0u);
}

// --- Containers ---

TEST(HostileContainer, EveryPrefixFailsWithItsCode) {
  // Prefixes shorter than the header (or its palette block) fail with 27,
  // longer ones with 30 because the size word claims the whole container.
  const struct {
    LodePNGColorType type;
    unsigned depth, variant, palette;
  } cases[] = {{LCT_RGB565, 16, 4, 0}, {LCT_PALETTE, 8, 1, 40}, {LCT_RGBA, 8, 2, 0}, {LCT_GREY, 8, 3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "variant " << c.variant << " type " << c.type);
    const Bytes full = make_container(13, 9, c.type, c.depth, c.variant, 4, c.palette);
    ASSERT_EQ(decode_with(full, 1), 0u);
    const size_t header = 16 + 4 * c.palette;
    for (size_t n = 0; n < full.size(); ++n) {
      const Bytes cut(full.begin(), full.begin() + n);
      const unsigned expect = n == 0 ? 48 : n < header ? 27 : 30;
      bool pixels = true;
      EXPECT_EQ(decode_with(cut, 1, kWhole, 0, 0, &pixels), expect) << n << " bytes";
      EXPECT_FALSE(pixels);
      EXPECT_EQ(decode_with(cut, 1, 5), expect) << n << " bytes, one group";
    }
  }
}

TEST(HostileContainer, SizeWordAndRowGroupWord) {
  const Bytes v4 = make_container(10, 12, LCT_RGB565, 16, 4, 4);
  const Bytes v1 = make_container(10, 12, LCT_RGB565, 16, 1, 4);
  const unsigned n4 = unsigned(v4.size());
  struct Case {
    const char* what;
    const Bytes* base;
    unsigned at;     // byte offset of the edited field
    unsigned width;  // 2 or 4 bytes
    unsigned value;
    uint32_t line;
    unsigned error;
  };
  const Case cases[] = {
      {"size one beyond the input", &v4, 0, 4, n4 + 1, kWhole, 30},
      {"size of 4 GiB - 1", &v4, 0, 4, 0xFFFFFFFFu, kWhole, 30},
      {"size below header and checksum", &v4, 0, 4, 19, kWhole, 53},
      {"size below the header", &v4, 0, 4, 3, kWhole, 53},
      {"size leaves no row-group word", &v4, 0, 4, 20, kWhole, 53},
      {"plain stream of length 0: no pixels", &v1, 0, 4, 20, kWhole, 0},
      {"rows per group 0", &v4, 16, 2, 0, kWhole, 255},
      {"rows per group above the height", &v4, 16, 2, 13, kWhole, 255},
      {"rows per group 0, one group", &v4, 16, 2, 0, 3, 255},
      {"table beyond the stream", &v4, 18, 2, 0xFFFF, kWhole, 53},
      {"group index not below the count", &v4, 18, 2, 1, 11, 35},
      {"no groups at all", &v4, 18, 2, 0, 0, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = *c.base;
    if (c.width == 4)
      put32(bad, c.at, c.value);
    else
      put16(bad, c.at, c.value);
    bool pixels = true;
    EXPECT_EQ(decode_with(bad, 1, c.line, 0, 0, &pixels), c.error);
    if (c.error) {
      EXPECT_FALSE(pixels);
    }
  }
}

// Each group offset set to values inside, at the edges of, and outside the
// stream. A group whose bounds leave the stream or run backwards fails with
// exactly 35 (which the inflater never raises); any other selection is
// inflated and may fail in its own way, but never reads outside the input.
TEST(HostileContainer, GroupOffsetsPointingAnywhere) {
  for (unsigned variant : {2u, 4u}) {
    SCOPED_TRACE(::testing::Message() << "variant " << variant);
    const Bytes base = make_container(9, 14, LCT_RGBA, 8, variant, 4);
    const unsigned groups = be16(base, 18);
    ASSERT_EQ(groups, 4u);
    const unsigned table_end = 20 + 4 * groups;
    const unsigned stream_end = unsigned(base.size()) - 4;
    for (unsigned entry = 0; entry < groups; ++entry) {
      const unsigned original = be32(base, 20 + 4 * entry);
      const unsigned values[] = {0,
                                 3,
                                 table_end - 4,
                                 table_end,
                                 original - 4,
                                 original + 4,
                                 stream_end,
                                 stream_end + 1,
                                 unsigned(base.size()),
                                 0x7FFFFFFFu,
                                 0xFFFFFFFFu};
      for (unsigned value : values) {
        Bytes bad = base;
        put32(bad, 20 + 4 * entry, value);
        for (unsigned g = 0; g < groups; ++g) {
          const unsigned first = be32(bad, 20);
          const unsigned start = be32(bad, 20 + 4 * g);
          const unsigned end = g + 1 == groups ? stream_end : be32(bad, 24 + 4 * g);
          bool invalid = start < table_end || start > end || end > stream_end;
          if (variant == 4) invalid = invalid || first < table_end || first > start;
          SCOPED_TRACE(::testing::Message() << "entry " << entry << " = " << value << ", group " << g);
          const unsigned error = decode_with(bad, 1, g * 4);
          if (invalid)
            EXPECT_EQ(error, 35u);
          else
            EXPECT_NE(error, 35u);
        }
        // The whole image does not use the table.
        decode_with(bad, 1);
      }
    }
  }
}

TEST(HostileContainer, PaletteBlockBeyondTheInput) {
  Bytes c = make_container(4, 4, LCT_PALETTE, 8, 1, 4, 3);
  ASSERT_EQ(decode_with(c, 1), 0u);
  // Count 255 needs 1020 palette bytes the input does not have.
  c[13] = 255;
  EXPECT_EQ(decode_with(c, 1), 27u);
  // Count 0 with the full-palette mark needs 1024.
  c[13] = 0;
  c[14] = 1;
  EXPECT_EQ(decode_with(c, 1), 27u);
}

TEST(HostileContainer, RandomCorruptions) {
  uint32_t rng = 0xC0FFEE11u;
  const Bytes bases[] = {
      make_container(21, 17, LCT_RGB565, 16, 4, 4), make_container(21, 17, LCT_RGBA, 8, 2, 3),
      make_container(21, 17, LCT_PALETTE, 8, 3, 4, 20), make_container(21, 17, LCT_GREY, 8, 1, 4)};
  for (const Bytes& base : bases) {
    for (int round = 0; round < 500; ++round) {
      Bytes bad = base;
      const int flips = 1 + next_random(rng) % 3;
      for (int f = 0; f < flips; ++f) {
        // Spare the size word half of the time, so the damage reaches the stream.
        size_t at = next_random(rng) % bad.size();
        if (at < 4 && round % 2) at += 4;
        bad[at] ^= static_cast<unsigned char>(1 + next_random(rng) % 255);
      }
      decode_with(bad, 1);
      decode_with(bad, 1, next_random(rng) % 20);
    }
  }
}

TEST(HostileContainer, HugeDeclaredSizesWithAFewStreamBytes) {
  for (unsigned type : {0u, 2u, 6u, 8u, 12u}) {
    SCOPED_TRACE(::testing::Message() << "type " << type);
    const unsigned depth = type == 8 ? 16 : type == 12 ? 24 : 8;
    Bytes c(16, 0);
    c[4] = static_cast<unsigned char>(0x40 | type);
    c[5] = static_cast<unsigned char>(depth);
    put16(c, 8, 65535);
    put16(c, 10, 65535);
    const Bytes tail = {0x00, 0x04, 0x40, 0x00, 0, 0, 0, 0x60, 1, 2, 3, 4, 0, 0, 0, 0};
    c.insert(c.end(), tail.begin(), tail.end());
    put32(c, 0, unsigned(c.size()));
    for (uint32_t line : {kWhole, 0u, 70000u}) {
      inital_parameter();
      self_png_dc = 1;
      self_png_dcIndicatedLineBlock = line;
      Decoded d;
      decode_memory(d, c, static_cast<LodePNGColorType>(type), depth);
      EXPECT_EQ(d.error, 92u);
      EXPECT_EQ(d.pixels, nullptr);
    }
  }
}

// Limits are for PNG input only.
TEST(HostileContainer, LimitsDoNotApply) {
  const Bytes c = make_container(30, 20, LCT_RGB, 8, 4, 4);
  inital_parameter();
  self_png_dc = 1;
  self_png_dcLimitW = 10;
  self_png_dcLimitH = 10;
  self_png_dcUpLimitW = 100;
  self_png_dcUpLimitH = 100;
  Decoded d;
  decode_memory(d, c, LCT_RGB, 8);
  EXPECT_EQ(d.error, 0u);
}

// Variant nibbles outside 1-4: 0 and 5 read as plain streams, 6 to 15 as one
// Huffman code without row groups; the nibble itself is kept in the info.
TEST(HostileContainer, OtherVariantNibbles) {
  const Bytes plain = make_container(11, 6, LCT_RGB, 8, 1, 4);
  const Bytes shared = make_container(11, 6, LCT_RGB, 8, 3, 4);
  for (unsigned v = 0; v < 16; ++v) {
    if (v >= 1 && v <= 4) continue;
    SCOPED_TRACE(::testing::Message() << "variant " << v);
    Bytes c = (v == 0 || v == 5) ? plain : shared;
    c[4] = static_cast<unsigned char>(v << 4 | (c[4] & 15));
    inital_parameter();
    self_png_dc = 1;
    Decoded d;
    decode_memory(d, c, LCT_RGB, 8);
    EXPECT_EQ(d.error, 0u) << lodepng_error_text(d.error);
    EXPECT_EQ(self_png_dcMultiBlock, 0);
    EXPECT_EQ(self_png_dcOneHuffcode, (v == 0 || v == 5) ? 0 : 1);
    EXPECT_EQ(self_png_dcLodeInfo.container_variant, v);
  }
}

// 100 rows in groups of 32: rows 64-95 for row 70; the 4-row last group for
// row 99; row 100 is first lowered to 99.
TEST(HostileContainer, SingleGroupOfAHundredRows) {
  const Bytes c = make_container(32, 100, LCT_RGB565, 16, 4, 32);
  const struct {
    uint32_t line, lowered, height;
  } cases[] = {{70, 70, 32}, {99, 99, 4}, {100, 99, 4}, {1000000, 99, 4}, {0, 0, 32}, {95, 95, 32}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    unsigned h = 0;
    bool pixels = false;
    EXPECT_EQ(decode_with(c, 1, k.line, 0, 0, &pixels, &h), 0u);
    EXPECT_TRUE(pixels);
    EXPECT_EQ(h, k.height);
    EXPECT_EQ(self_png_dcH, k.height);
    EXPECT_EQ(self_png_dcIndicatedLineBlock, k.lowered);
  }
}

// An empty image never lowers the row index (height - 1 would wrap to "whole
// image"); it fails with 93.
TEST(HostileContainer, ZeroHeightKeepsTheRowIndex) {
  Bytes c = make_container(8, 8, LCT_GREY, 8, 4, 4);
  put16(c, 10, 0);
  EXPECT_EQ(decode_with(c, 1, 5), 93u);
  EXPECT_EQ(self_png_dcIndicatedLineBlock, 5u);
}

}  // namespace
