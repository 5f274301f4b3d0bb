// The encoder's PNG form against libpng and zlib: every color type and bit
// depth, both interlace methods and every filter strategy read back to the
// same pixels; the ancillary chunks come back with the values written and in
// the standard's order; the automatic color choice picks the expected IHDR;
// malformed requests fail with their codes and never over-read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <algorithm>
#include <string>
#include <vector>

#include "codec/chunks.h"
#include "codec/encoder.h"
#include "codec/state.h"
#include "codec/encode_test_support.h"
#include "convert/settings.h"
#include "support/png_oracle.h"
#include "support/png_writer_check.h"
#include "support/zlib_oracle.h"
#include "support/pngsuite_dir.h"

namespace {

using encode_test::Encoded;
using encode_test::State;

// The encoder reads process-wide settings such as self_png_ec, which some tests change. Calling
// inital_parameter() on both sides of each test keeps a flag set by one of them from reaching the
// next, even when a fatal assertion ends a test early.
class EncoderPng : public ::testing::Test {
 protected:
  void SetUp() override { inital_parameter(); }
  void TearDown() override { inital_parameter(); }
};

// Types are listed in file order, so a test can compare the whole sequence at once. A non-void
// function cannot use the ASSERT macros, so a failed split is recorded and the list still returns
// with whatever chunks were collected.
std::vector<std::string> chunk_types(const Encoded& e) {
  std::vector<png_writer_check::Chunk> chunks;
  std::string why;
  EXPECT_TRUE(png_writer_check::split_chunks(e.bytes, chunks, why)) << why;
  std::vector<std::string> types;
  for (const auto& c : chunks) types.push_back(c.type);
  return types;
}

// Returns the first chunk of that type, or null if there is none. The pointer goes into the
// caller's vector, so it is valid only while that vector lives and is not resized.
const png_writer_check::Chunk* find_chunk(const std::vector<png_writer_check::Chunk>& chunks, const char* type) {
  for (const auto& c : chunks)
    if (c.type == type) return &c;
  return nullptr;
}

// Nothing is validated here: the cast lets through numbers that are no PNG color type, such as 1
// or 5, which the invalid-request cases depend on. The palette and the color key of the mode are
// left as they were.
void set_mode(LodePNGColorMode* m, unsigned type, unsigned depth) {
  m->color_type = static_cast<LodePNGColorType>(type);
  m->bit_depth = depth;
}

// A palette of 2^depth entries (at most 256) with some translucent entries,
// so that tRNS is exercised whenever a palette image is written.
void fill_palette(LodePNGColorMode* m, unsigned depth) {
  // Depths 1, 2, 4 and 8 give 2, 4, 16 and 256 entries, so any bit pattern in a noise image is a
  // valid index.
  const unsigned n = depth >= 8 ? 256 : 1u << depth;
  for (unsigned i = 0; i < n; ++i) {
    // Every third entry, starting at index 1, gets its own alpha: index 1 has 37, index 4 has 148,
    // and index 7 wraps from 259 to 3. The others are opaque.
    const unsigned char alpha = i % 3 == 1 ? static_cast<unsigned char>(i * 37) : 255;
    // Green falls by one per entry, so all entries differ even where red or blue wrap past 255,
    // and a mixed-up index shows as a wrong color. A failure here ends only this helper, not the
    // calling test.
    ASSERT_EQ(lodepng_palette_add(m, static_cast<unsigned char>(i * 7), static_cast<unsigned char>(255 - i),
                                  static_cast<unsigned char>(i * 91), alpha),
              0u);
  }
}

// Both sides are brought to 16-bit RGBA before they are compared: the file by the oracle, the
// input by to_rgba16 using the raw mode that describes it. The stored mode therefore does not
// matter, as long as the conversion to it loses nothing. A fatal failure returns from this helper
// only, and the calling test goes on.
void expect_same_pixels(const Encoded& e, const std::vector<unsigned char>& image, unsigned w, unsigned h,
                        const LodePNGColorMode& raw) {
  png_oracle::Pixels p = png_oracle::decode_rgba16(e.bytes);
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_EQ(p.width, w);
  ASSERT_EQ(p.height, h);
  EXPECT_TRUE(encode_test::be16_values(p.rgba) == encode_test::to_rgba16(image, w, h, raw));
}

// A color type and bit depth by their numbers in the PNG header: 0 grey, 2 truecolor, 3 palette, 4
// grey with alpha, 6 truecolor with alpha.
struct Mode {
  unsigned type, depth;
};
// These are the fifteen combinations the PNG standard allows: palette stops at depth 8, and the
// types with several channels exist only at 8 and 16.
const Mode kPngModes[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                          {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};

// Runs 15 modes, 2 sizes, 2 interlace methods and 5 strategies, 300 encodes in all. Raw and stored
// modes are equal and the automatic choice is off, so the header must show exactly the mode that
// was asked for.
TEST_F(EncoderPng, EveryModeInterlaceAndStrategyReadsBackInLibpng) {
  // 13 x 11 leaves partial bytes at the end of low-depth rows and gives every
  // Adam7 pass columns and rows; 1 x 1 leaves six passes empty.
  struct Size {
    unsigned w, h;
  };
  const Size sizes[] = {{13, 11}, {1, 1}};
  // One filter type per row for strategy 4, with all five types present. It needs as many entries
  // as the tallest image has rows, here 11. The settings keep only a pointer to it, so it has to
  // outlive every encode call.
  const unsigned char given[11] = {4, 0, 1, 2, 3, 4, 3, 2, 1, 0, 4};
  // The seed advances with every combination, so each gets different pixels, yet a failing one
  // sees the same pixels again on the next full run.
  uint32_t seed = 1;
  for (const Mode& mode : kPngModes) {
    for (const Size& size : sizes) {
      for (unsigned interlace = 0; interlace <= 1; ++interlace) {
        for (unsigned strategy = 0; strategy <= 4; ++strategy) {
          SCOPED_TRACE(testing::Message() << "type " << mode.type << " depth " << mode.depth << " size "
                                          << size.w << "x" << size.h << " interlace " << interlace
                                          << " strategy " << strategy);
          inital_parameter();
          State state;
          set_mode(&state->raw_mode, mode.type, mode.depth);
          set_mode(&state->image_info.color_mode, mode.type, mode.depth);
          // Only the raw mode gets entries. The stored mode is a palette type with none of its
          // own, and the read-back below still expects the raw palette's colors.
          if (mode.type == 3) fill_palette(&state->raw_mode, mode.depth);
          state->image_info.interlace_method = interlace;
          state->encoder_settings.auto_color = 0;
          // The filter check below covers palette images too, so they must follow the requested
          // strategy like every other type.
          state->encoder_settings.no_filter_for_palette = 0;
          state->encoder_settings.filter_strategy = strategy;
          state->encoder_settings.given_filter_types = given;
          const auto image =
              encode_test::noise(encode_test::raw_bytes(size.w, size.h, mode.type, mode.depth), seed++);

          Encoded e = encode_test::encode(image, size.w, size.h, state.get());
          ASSERT_EQ(e.error, 0u);
          EXPECT_EQ(state->last_error, 0u);
          png_oracle::Metadata meta = png_oracle::read_metadata(e.bytes);
          ASSERT_TRUE(meta.ok) << meta.error;
          EXPECT_EQ(meta.color_type, mode.type);
          EXPECT_EQ(meta.bit_depth, mode.depth);
          EXPECT_EQ(meta.interlace, interlace);
          expect_same_pixels(e, image, size.w, size.h, state->raw_mode);

          // The filter bytes zlib finds in the stream are the ones asked for.
          std::vector<unsigned char> stream, scanlines;
          ASSERT_TRUE(zlib_oracle::png_idat(e.bytes, stream, scanlines));
          // The two zlib header bytes: 0x78 means deflate with a 32K window, and 0x01 makes the
          // 16-bit value 0x7801 = 30721 = 31 * 991, a multiple of 31 as the zlib format demands.
          EXPECT_EQ(stream[0], 0x78);
          EXPECT_EQ(stream[1], 0x01);
          // Only strategies 0 and 4 have filter bytes that are known beforehand. Interlaced
          // streams are left out because each Adam7 pass has its own row width, so one fixed
          // stride cannot find the filter bytes.
          if (interlace == 0 && (strategy == 0 || strategy == 4)) {
            // One filter byte plus the pixel bits rounded up to whole bytes. For width 13, grey 1
            // gives 1 + (13 + 7) / 8 = 3 bytes, and RGB 16 gives 1 + (624 + 7) / 8 = 79.
            const size_t row = 1 + (size_t(size.w) * encode_test::channels_of(mode.type) * mode.depth + 7) / 8;
            // This has to be fatal: the loop below indexes scanlines by row and would run past the
            // end of a short buffer.
            ASSERT_EQ(scanlines.size(), row * size.h);
            for (unsigned y = 0; y < size.h; ++y) EXPECT_EQ(scanlines[y * row], strategy == 0 ? 0 : given[y]);
          }
        }
      }
    }
  }
}

// Goes through the one-call functions without a State, so it checks the result of the default
// settings: no text, time or other ancillary chunk may appear.
TEST_F(EncoderPng, DefaultsWriteSignatureIhdrOneIdatAndIendOnly) {
  // Opaque-and-translucent noise in all four channels leaves the automatic
  // choice nothing smaller than RGBA 8.
  const unsigned w = 20, h = 9;
  const auto image = encode_test::noise(w * h * 4, 7);
  unsigned char* out = nullptr;
  unsigned size = 0;
  unsigned error = lodepng_encode32(&out, &size, image.data(), w, h);
  Encoded e = encode_test::take(error, out, size);
  ASSERT_EQ(e.error, 0u);
  const std::vector<std::string> expected = {"IHDR", "IDAT", "IEND"};
  EXPECT_EQ(chunk_types(e), expected);
  LodePNGColorMode rgba;
  // A freshly initialized mode is RGBA 8, which is the layout lodepng_encode32 takes its pixels
  // in.
  lodepng_color_mode_init(&rgba);
  expect_same_pixels(e, image, w, h, rgba);

  // Clears the address of the first result, so that if the second call fails without setting out,
  // take() is not handed the old buffer again.
  out = nullptr;
  // Noise in 180 pixels holds far too many colors for a palette and is not grey, so RGB 8 is the
  // smallest mode that keeps it.
  const auto rgb = encode_test::noise(w * h * 3, 8);
  error = lodepng_encode24(&out, &size, rgb.data(), w, h);
  Encoded e24 = encode_test::take(error, out, size);
  ASSERT_EQ(e24.error, 0u);
  png_oracle::Metadata meta = png_oracle::read_metadata(e24.bytes);
  ASSERT_TRUE(meta.ok) << meta.error;
  EXPECT_EQ(meta.color_type, 2u);
  EXPECT_EQ(meta.bit_depth, 8u);
}

// Hands the info a malloc'd copy of ready-made chunk bytes, one or several chunks end to end. The
// old pointer is overwritten without being freed, so use it at most once per position on a fresh
// info. Positions 0, 1 and 2 come out after IHDR, before IDAT and before IEND.
void add_unknown(LodePNGInfo* info, int position, const std::vector<unsigned char>& chunks) {
  info->unknown_chunk_data[position] = static_cast<unsigned char*>(std::malloc(chunks.size()));
  std::memcpy(info->unknown_chunk_data[position], chunks.data(), chunks.size());
  info->unknown_chunk_sizes[position] = static_cast<unsigned>(chunks.size());
}

// Fills nearly every field of the info once, then checks the chunk order on the file itself and
// the values through libpng. The second round differs only in compress_text, which must change the
// chunk type of the texts and nothing else in the order.
TEST_F(EncoderPng, AncillaryChunksComeBackInOrderWithTheirValues) {
  for (unsigned compress_text = 0; compress_text <= 1; ++compress_text) {
    SCOPED_TRACE(compress_text ? "compressed texts" : "plain texts");
    State state;
    const unsigned w = 6, h = 5;
    set_mode(&state->raw_mode, 2, 8);
    set_mode(&state->image_info.color_mode, 2, 8);
    state->raw_mode.key_present = 1;
    state->raw_mode.key_red = 10, state->raw_mode.key_green = 20, state->raw_mode.key_blue = 30;
    // The copy has to come after the key is set and before the palette is filled: both modes then
    // share the key, while only the stored mode holds palette entries.
    lodepng_color_mode_copy(&state->image_info.color_mode, &state->raw_mode);
    // A truecolor image needs no palette, so these three entries reach the file only because
    // always_write_palette is set. They read back as 1 2 3, 1 2 4, 1 2 5.
    for (unsigned i = 0; i < 3; ++i) lodepng_palette_add(&state->image_info.color_mode, 1, 2, 3 + i, 255);
    state->encoder_settings.auto_color = 0;
    state->encoder_settings.always_write_palette = 1;
    state->encoder_settings.compress_text = compress_text;
    LodePNGInfo& info = state->image_info;
    info.background_present = 1;
    info.background_red = 0x12, info.background_green = 0x56, info.background_blue = 0xFF;
    info.physical_present = 1;
    // The four bytes of physical_y all differ, so a wrong byte order in the chunk cannot go
    // unnoticed.
    info.physical_x = 2835, info.physical_y = 0x01020304, info.physical_unit = 1;
    info.time_present = 1;
    // The six values all differ, so two swapped fields would show in the checks below.
    info.time_value = LodePNGTime{2026, 12, 20, 23, 59, 58};
    ASSERT_EQ(lodepng_add_text(&info, "Title", "a picture"), 0u);
    ASSERT_EQ(lodepng_add_text(&info, "Empty", ""), 0u);
    // The bytes C3 BC are one letter in UTF-8, the encoding iTXt prescribes. The n that follows is
    // no hex digit, so it ends the escape instead of becoming part of it.
    ASSERT_EQ(lodepng_add_itext(&info, "Author", "de-CH", "Autor", "Gr\xC3\xBCn und so weiter"), 0u);
    add_unknown(&info, 0, png_oracle::chunk("frSt", {1, 2, 3}));
    // A chunk without data directly followed by another in the same buffer: the encoder has to
    // step over a length of zero to reach the second one.
    std::vector<unsigned char> two = png_oracle::chunk("miDa", {});
    std::vector<unsigned char> second = png_oracle::chunk("miDb", {9});
    two.insert(two.end(), second.begin(), second.end());
    add_unknown(&info, 1, two);
    add_unknown(&info, 2, png_oracle::chunk("laSt", {0, 255}));

    auto image = encode_test::noise(w * h * 3, 3);
    image[0] = 10, image[1] = 20, image[2] = 30;  // one pixel of the key color
    Encoded e = encode_test::encode(image, w, h, state.get());
    ASSERT_EQ(e.error, 0u);

    const char* text_type = compress_text ? "zTXt" : "tEXt";
    // Position 0 lands right after IHDR, position 1 just before IDAT and position 2 just before
    // IEND. The two plain texts keep the order in which they were added, and the international one
    // follows them.
    const std::vector<std::string> order = {"IHDR", "frSt", "PLTE", "tRNS", "bKGD", "pHYs", "miDa",
                                            "miDb", "IDAT", "tIME", text_type, text_type, "iTXt", "laSt",
                                            "IEND"};
    EXPECT_EQ(chunk_types(e), order);

    png_oracle::Metadata m = png_oracle::read_metadata(e.bytes);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.palette, (std::vector<unsigned char>{1, 2, 3, 1, 2, 4, 1, 2, 5}));
    EXPECT_TRUE(m.has_trns);
    EXPECT_EQ(m.key_red, 10u);
    EXPECT_EQ(m.key_green, 20u);
    EXPECT_EQ(m.key_blue, 30u);
    EXPECT_TRUE(m.has_bkgd);
    EXPECT_EQ(m.bkgd_red, 0x12u);
    EXPECT_EQ(m.bkgd_green, 0x56u);
    EXPECT_EQ(m.bkgd_blue, 0xFFu);
    EXPECT_TRUE(m.has_phys);
    EXPECT_EQ(m.phys_x, 2835u);
    EXPECT_EQ(m.phys_y, 0x01020304u);
    EXPECT_EQ(m.phys_unit, 1u);
    EXPECT_TRUE(m.has_time);
    EXPECT_EQ(m.year, 2026u);
    EXPECT_EQ(m.month, 12u);
    EXPECT_EQ(m.day, 20u);
    EXPECT_EQ(m.hour, 23u);
    EXPECT_EQ(m.minute, 59u);
    EXPECT_EQ(m.second, 58u);
    ASSERT_EQ(m.texts.size(), 3u);
    EXPECT_EQ(m.texts[0].keyword, "Title");
    EXPECT_EQ(m.texts[0].text, "a picture");
    // The international text keeps its iTXt type in both rounds and carries compression as a flag
    // inside the chunk, so it is checked by its own compressed field further down.
    EXPECT_EQ(m.texts[0].compressed, compress_text == 1);
    EXPECT_FALSE(m.texts[0].international);
    EXPECT_EQ(m.texts[1].keyword, "Empty");
    EXPECT_EQ(m.texts[1].text, "");
    EXPECT_EQ(m.texts[2].keyword, "Author");
    EXPECT_TRUE(m.texts[2].international);
    EXPECT_EQ(m.texts[2].compressed, compress_text == 1);
    EXPECT_EQ(m.texts[2].language, "de-CH");
    EXPECT_EQ(m.texts[2].translated_keyword, "Autor");
    EXPECT_EQ(m.texts[2].text, "Gr\xC3\xBCn und so weiter");
    // The four are frSt, miDa, miDb and laSt in file order, so index 2 is the second chunk of the
    // shared buffer. The empty miDa is covered by the order check above.
    ASSERT_EQ(m.unknown.size(), 4u);
    EXPECT_EQ(m.unknown[0].type, "frSt");
    EXPECT_EQ(m.unknown[0].data, (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_EQ(m.unknown[2].type, "miDb");
    EXPECT_EQ(m.unknown[2].data, (std::vector<unsigned char>{9}));
    EXPECT_EQ(m.unknown[3].type, "laSt");
    EXPECT_EQ(m.unknown[3].position, 2);
    expect_same_pixels(e, image, w, h, state->raw_mode);
  }
}

// Compares the exact data bytes of tRNS and bKGD, then lets libpng read the same file, so that
// both the layout and its interpretation are pinned.
TEST_F(EncoderPng, TransparencyAndBackgroundTakeTheFormOfEachColorType) {
  struct Case {
    const char* name;
    unsigned type, depth;
    bool key;
    std::vector<unsigned char> trns;  // exact tRNS data, empty for none
    std::vector<unsigned char> bkgd;  // exact bKGD data
  };
  // Readers drop a background outside the sample range, so the grey and
  // truecolor cases are 16-bit. Key (0x0102, 0x0304, 0x0506) and background
  // (0xA1B2, 0x00C3, 0x00D4) go out as two bytes each, most significant
  // first; grey uses the red values only. A palette image writes its
  // background index (2) as one byte, and alpha up to the last translucent
  // entry: entries 0-4 have alpha 255, 0, 128, 255, 255, so three bytes.
  const Case cases[] = {
      {"grey 16 with key", 0, 16, true, {0x01, 0x02}, {0xA1, 0xB2}},
      {"grey 16 no key", 0, 16, false, {}, {0xA1, 0xB2}},
      {"rgb 16 with key", 2, 16, true, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, {0xA1, 0xB2, 0x00, 0xC3, 0x00, 0xD4}},
      {"palette", 3, 8, false, {255, 0, 128}, {2}},
      {"grey alpha", 4, 16, false, {}, {0xA1, 0xB2}},
      {"rgba", 6, 16, false, {}, {0xA1, 0xB2, 0x00, 0xC3, 0x00, 0xD4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State state;
    set_mode(&state->raw_mode, c.type, c.depth);
    if (c.type == 3) {
      const unsigned char alpha[5] = {255, 0, 128, 255, 255};
      // Red runs 0, 40, 80, 120, 160, so the five entries stay distinct and a wrong index shows in
      // the pixel comparison.
      for (unsigned i = 0; i < 5; ++i) lodepng_palette_add(&state->raw_mode, 40 * i, 2, 3, alpha[i]);
    }
    // The key values are filled in for every case, but the flag only for some, so the cases
    // without a key also show that the values alone produce no tRNS.
    state->raw_mode.key_present = c.key;
    state->raw_mode.key_red = 0x0102, state->raw_mode.key_green = 0x0304, state->raw_mode.key_blue = 0x0506;
    ASSERT_EQ(lodepng_color_mode_copy(&state->image_info.color_mode, &state->raw_mode), 0u);
    state->encoder_settings.auto_color = 0;
    state->image_info.background_present = 1;
    // For a palette image the red field holds the background's palette index instead of a sample
    // value.
    state->image_info.background_red = c.type == 3 ? 2 : 0xA1B2;
    state->image_info.background_green = 0x00C3;
    state->image_info.background_blue = 0x00D4;
    const unsigned w = 4, h = 3;
    auto image = encode_test::noise(encode_test::raw_bytes(w, h, c.type, c.depth), 11);
    // Folds the noise into 0 to 4, since the palette has only five entries and a larger index
    // would name none of them.
    if (c.type == 3)
      for (auto& b : image) b %= 5;
    if (c.key) {  // the first pixel takes the key color
      // Writes the bytes 01 02, then 03 04, then 05 06, which are the key samples 0x0102, 0x0304
      // and 0x0506, high byte first. Grey stops after the first pair. Two bytes per sample hold
      // because both keyed cases are 16-bit.
      for (unsigned i = 0; i < encode_test::channels_of(c.type); ++i) {
        image[2 * i] = static_cast<unsigned char>(i * 2 + 1);
        image[2 * i + 1] = static_cast<unsigned char>(i * 2 + 2);
      }
    }
    Encoded e = encode_test::encode(image, w, h, state.get());
    ASSERT_EQ(e.error, 0u);
    std::vector<png_writer_check::Chunk> chunks;
    std::string why;
    ASSERT_TRUE(png_writer_check::split_chunks(e.bytes, chunks, why)) << why;
    const auto* trns = find_chunk(chunks, "tRNS");
    // An empty expectation means the chunk must be absent altogether, not present with no data.
    if (c.trns.empty()) {
      EXPECT_EQ(trns, nullptr);
    } else {
      ASSERT_NE(trns, nullptr);
      EXPECT_EQ(trns->data, c.trns);
    }
    const auto* bkgd = find_chunk(chunks, "bKGD");
    ASSERT_NE(bkgd, nullptr);
    EXPECT_EQ(bkgd->data, c.bkgd);
    png_oracle::Metadata m = png_oracle::read_metadata(e.bytes);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_TRUE(m.has_bkgd);
    expect_same_pixels(e, image, w, h, state->raw_mode);
  }
}

// The automatic choice stays on here. Eight pixels with four colors just meet the two pixels per
// color a palette needs, and the four grey levels 0 to 3 would take 8 bits as grey but only 2 as
// indices.
TEST_F(EncoderPng, FullyOpaquePaletteWritesNoTrns) {
  State state;
  set_mode(&state->raw_mode, 3, 2);
  set_mode(&state->image_info.color_mode, 3, 2);
  for (unsigned i = 0; i < 4; ++i) lodepng_palette_add(&state->raw_mode, i, i, i, 255);
  const std::vector<unsigned char> image = {0x1B, 0xE4};  // indices 0 1 2 3 3 2 1 0
  Encoded e = encode_test::encode(image, 8, 1, state.get());
  ASSERT_EQ(e.error, 0u);
  const std::vector<std::string> expected = {"IHDR", "PLTE", "IDAT", "IEND"};
  EXPECT_EQ(chunk_types(e), expected);
  expect_same_pixels(e, image, 8, 1, state->raw_mode);
}

// The stored mode asks for a palette but has no entries, and the automatic choice is off. The
// encoder must then fall back to RGB instead of failing; only a raw palette mode without entries
// is an error, as PaletteImageWithoutEntriesIsRefused shows.
TEST_F(EncoderPng, PaletteInfoWithRgbPixelsIsStoredAsRgb) {
  State state;
  set_mode(&state->raw_mode, 2, 8);
  set_mode(&state->image_info.color_mode, 3, 8);
  state->encoder_settings.auto_color = 0;
  const auto image = encode_test::noise(5 * 4 * 3, 5);
  Encoded e = encode_test::encode(image, 5, 4, state.get());
  ASSERT_EQ(e.error, 0u);
  png_oracle::Metadata m = png_oracle::read_metadata(e.bytes);
  ASSERT_TRUE(m.ok) << m.error;
  EXPECT_EQ(m.color_type, 2u);
  EXPECT_EQ(m.bit_depth, 8u);
  expect_same_pixels(e, image, 5, 4, state->raw_mode);
}

TEST_F(EncoderPng, ConvertsWhenTheStoredModeDiffers) {
  // RGBA 8 pixels stored as grey 16 without automatic choice: grey pixels
  // widen exactly (v * 257), and the alpha is dropped.
  State state;
  // Only the stored mode is changed; the raw mode keeps its default of RGBA 8, so the encoder has
  // to convert.
  set_mode(&state->image_info.color_mode, 0, 16);
  state->encoder_settings.auto_color = 0;
  // Filling with 255 first makes every alpha opaque, and the loop then overwrites just the three
  // color bytes. Dropping the alpha therefore loses nothing: the value 20 becomes 5140 (0x1414) on
  // both sides of the comparison.
  std::vector<unsigned char> image(12 * 4, 255);
  for (unsigned i = 0; i < 12; ++i) image[i * 4] = image[i * 4 + 1] = image[i * 4 + 2] = (unsigned char)(i * 20);
  Encoded e = encode_test::encode(image, 4, 3, state.get());
  ASSERT_EQ(e.error, 0u);
  png_oracle::Metadata m = png_oracle::read_metadata(e.bytes);
  ASSERT_TRUE(m.ok) << m.error;
  EXPECT_EQ(m.color_type, 0u);
  EXPECT_EQ(m.bit_depth, 16u);
  expect_same_pixels(e, image, 4, 3, state->raw_mode);
}

// An input image with the mode the encoder should settle on; key tells whether a tRNS chunk is
// expected.
struct AutoCase {
  const char* name;
  unsigned w, h;
  std::vector<unsigned char> rgba;  // 8-bit RGBA pixels
  unsigned type, depth;
  bool key;
};

// Cycles through the colors in order, so each first appears in list order: 100 pixels of 3 colors
// give 34, 33 and 33. The list must not be empty, as its size is the divisor.
std::vector<unsigned char> repeat_colors(unsigned pixels, const std::vector<std::vector<unsigned char>>& colors) {
  std::vector<unsigned char> v;
  for (unsigned i = 0; i < pixels; ++i) v.insert(v.end(), colors[i % colors.size()].begin(), colors[i % colors.size()].end());
  return v;
}

// Gives n different opaque colors for the counts used here. Red wraps at 256, but green has moved
// on by then: index 1 is (1, 1, 199) and index 257 is (1, 86, 143).
std::vector<std::vector<unsigned char>> colored(unsigned n) {
  std::vector<std::vector<unsigned char>> c;
  for (unsigned i = 0; i < n; ++i)
    c.push_back({static_cast<unsigned char>(i), static_cast<unsigned char>(i / 3 + 1), static_cast<unsigned char>(200 - i % 200), 255});
  return c;
}

TEST_F(EncoderPng, AutomaticColorChoicePicksTheSmallestExactMode) {
  // Expectations follow the choice rules: grey needs no more bits than a
  // palette would; a palette needs at least two pixels per color; an image of
  // at most 16 pixels uses alpha instead of a key.
  std::vector<std::vector<unsigned char>> many = colored(399);
  many.push_back({1, 2, 3, 0});
  // The ten-pixel case has eight colors and would need 16 pixels to earn a palette, so it stays
  // RGB. Three colors need two index bits, since one bit can tell only two apart.
  const AutoCase cases[] = {
      {"black and white", 10, 10, repeat_colors(100, {{0, 0, 0, 255}, {255, 255, 255, 255}}), 0, 1, false},
      {"three colors", 10, 10, repeat_colors(100, colored(3)), 3, 2, false},
      {"eight colors in ten pixels", 10, 1, repeat_colors(10, colored(8)), 2, 8, false},
      {"many colors and one transparent", 20, 20, repeat_colors(400, many), 2, 8, true},
      {"sixteen pixels with a transparent one", 4, 4,
       [] {
         // Byte 63 is the alpha of the last of the sixteen pixels, so exactly one pixel is
         // transparent and the image sits right at the limit where no key is used.
         auto v = repeat_colors(16, colored(8));
         v[4 * 15 + 3] = 0;
         return v;
       }(),
       6, 8, false},
  };
  for (const AutoCase& c : cases) {
    SCOPED_TRACE(c.name);
    State state;
    // The test relies on this default instead of setting it, so a changed default fails here and
    // not in the mode checks below.
    ASSERT_EQ(state->encoder_settings.auto_color, 1u);
    Encoded e = encode_test::encode(c.rgba, c.w, c.h, state.get());
    ASSERT_EQ(e.error, 0u);
    png_oracle::Metadata m = png_oracle::read_metadata(e.bytes);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.color_type, c.type);
    EXPECT_EQ(m.bit_depth, c.depth);
    EXPECT_EQ(m.has_trns, c.key);
    if (c.key) {
      EXPECT_EQ(m.key_red, 1u);
      EXPECT_EQ(m.key_green, 2u);
      EXPECT_EQ(m.key_blue, 3u);
    }
    expect_same_pixels(e, c.rgba, c.w, c.h, state->raw_mode);
  }
}

// 64 pixels for three colors is well past the palette threshold, and the first three pixels
// introduce the colors one by one. An encoder that sorted them or filled the palette from a lookup
// structure would give another order.
TEST_F(EncoderPng, AutomaticPaletteKeepsTheOrderOfFirstAppearance) {
  State state;
  const auto image = repeat_colors(64, colored(3));
  Encoded e = encode_test::encode(image, 8, 8, state.get());
  ASSERT_EQ(e.error, 0u);
  png_oracle::Metadata m = png_oracle::read_metadata(e.bytes);
  ASSERT_TRUE(m.ok) << m.error;
  // colored(3): (0,1,200), (1,1,199), (2,1,198).
  EXPECT_EQ(m.palette, (std::vector<unsigned char>{0, 1, 200, 1, 1, 199, 2, 1, 198}));
}

TEST_F(EncoderPng, SixteenBitSamplesWithEqualBytesAreTreatedAsEightBit) {
  State state;
  set_mode(&state->raw_mode, 6, 16);
  std::vector<unsigned char> image;
  for (unsigned i = 0; i < 100; ++i) {
    const unsigned char v = i % 2 ? 255 : 0;
    // Three color samples of two equal bytes each, then a full alpha. The samples are 0x0000 or
    // 0xFFFF, the exact widening of 8-bit 0 and 255, so the image reduces to black and white and
    // needs one grey bit.
    image.insert(image.end(), {v, v, v, v, v, v, 255, 255});
  }
  Encoded e = encode_test::encode(image, 10, 10, state.get());
  ASSERT_EQ(e.error, 0u);
  png_oracle::Metadata m = png_oracle::read_metadata(e.bytes);
  ASSERT_TRUE(m.ok) << m.error;
  EXPECT_EQ(m.color_type, 0u);
  EXPECT_EQ(m.bit_depth, 1u);
  expect_same_pixels(e, image, 10, 10, state->raw_mode);
}

// The version text is appended after the caller's texts, unless one of them already uses its
// keyword. The expected string holds the library's version number and has to change together with
// it.
TEST_F(EncoderPng, VersionTextOnlyOnRequestAndOnlyOnce) {
  struct Case {
    const char* name;
    bool own_version_keyword;
    std::vector<std::string> expected;  // keyword=text of every text in the file
  };
  const Case cases[] = {
      {"added", false, {"Note=hello", "LodePNG=20180611"}},
      {"already there", true, {"Note=hello", "LodePNG=mine"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State state;
    state->encoder_settings.write_version_text = 1;
    lodepng_add_text(&state->image_info, "Note", "hello");
    if (c.own_version_keyword) lodepng_add_text(&state->image_info, "LodePNG", "mine");
    const auto image = encode_test::noise(4 * 4 * 4, 2);
    Encoded e = encode_test::encode(image, 4, 4, state.get());
    ASSERT_EQ(e.error, 0u);
    png_oracle::Metadata m = png_oracle::read_metadata(e.bytes);
    ASSERT_TRUE(m.ok) << m.error;
    std::vector<std::string> got;
    for (const auto& t : m.texts) got.push_back(t.keyword + "=" + t.text);
    EXPECT_EQ(got, c.expected);
  }
}

// PNG keywords are 1 to 79 characters long. Adding a text accepts any length and the check comes
// during encoding, so the results of the add calls are not looked at here; 66 stands for too long
// and 67 for empty.
TEST_F(EncoderPng, KeywordLengthsAreCheckedBeforeTheTextIsWritten) {
  const std::string k79(79, 'k'), k80(80, 'k');
  struct Case {
    const char* name;
    bool international;
    std::string keyword;
    unsigned error;
  };
  const Case cases[] = {
      {"text 79", false, k79, 0}, {"text 80", false, k80, 66}, {"text empty", false, "", 67},
      {"itext 79", true, k79, 0}, {"itext 80", true, k80, 66}, {"itext empty", true, "", 67},
  };
  for (unsigned compress_text = 0; compress_text <= 1; ++compress_text) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " compress " << compress_text);
      State state;
      state->encoder_settings.compress_text = compress_text;
      if (c.international)
        lodepng_add_itext(&state->image_info, c.keyword.c_str(), "", "", "x");
      else
        lodepng_add_text(&state->image_info, c.keyword.c_str(), "x");
      const auto image = encode_test::noise(3 * 3 * 4, 4);
      Encoded e = encode_test::encode(image, 3, 3, state.get());
      EXPECT_EQ(e.error, c.error);
      // The code is both returned and kept in the state, and the two must agree on success as well
      // as on failure.
      EXPECT_EQ(state->last_error, c.error);
      if (c.error == 0) {
        png_oracle::Metadata m = png_oracle::read_metadata(e.bytes);
        ASSERT_TRUE(m.ok) << m.error;
        ASSERT_EQ(m.texts.size(), 1u);
        EXPECT_EQ(m.texts[0].keyword, c.keyword);
      } else {
        // Everything up to the failing chunk is still handed back.
        EXPECT_FALSE(e.out_was_null);
      }
    }
  }
}

// The setup is a plain function pointer, so the lambdas in the table may not capture anything; all
// they change has to be reached through the state.
struct RequestCase {
  const char* name;
  void (*setup)(LodePNGState*);
  unsigned error;
};

// Each case spoils a default state in one or two places. Unlike a bad keyword, which is found only
// while chunks are being written, these must be caught first, so no output buffer may come back.
TEST_F(EncoderPng, InvalidRequestsFailBeforeAnythingIsWritten) {
  const RequestCase cases[] = {
      {"block type 3", [](LodePNGState* s) { s->encoder_settings.deflate_settings.block_type = 3; }, 61},
      {"interlace 2", [](LodePNGState* s) { s->image_info.interlace_method = 2; }, 71},
      {"stored type 5", [](LodePNGState* s) { set_mode(&s->image_info.color_mode, 5, 8); }, 31},
      {"stored rgb 4", [](LodePNGState* s) { set_mode(&s->image_info.color_mode, 2, 4); }, 37},
      {"raw type 1", [](LodePNGState* s) { set_mode(&s->raw_mode, 1, 8); }, 31},
      {"raw rgb565 8", [](LodePNGState* s) { set_mode(&s->raw_mode, 8, 8); }, 37},
      // The stored mode is checked first: its 37 wins over the raw mode's 31.
      {"both invalid", [](LodePNGState* s) {
         set_mode(&s->image_info.color_mode, 2, 4);
         set_mode(&s->raw_mode, 1, 8);
       }, 37},
      {"block type before interlace", [](LodePNGState* s) {
         // Both values are out of range, and code 61 shows that the block type is examined before
         // the interlace method.
         s->encoder_settings.deflate_settings.block_type = 7;
         s->image_info.interlace_method = 9;
       }, 61},
      // A color mode holds at most 256 entries; more would be read past the
      // palette's allocation.
      {"raw palette of 257", [](LodePNGState* s) {
         set_mode(&s->raw_mode, 3, 8);
         set_mode(&s->image_info.color_mode, 3, 8);
         for (unsigned i = 0; i < 256; ++i) lodepng_palette_add(&s->raw_mode, 0, 0, 0, 255);
         // The count is raised by hand to one more than the 256 entries really added, so the
         // encoder has to reject it from the number alone, before it touches the entries.
         s->raw_mode.palette_size = 257;
       }, 68},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    State state;
    c.setup(state.get());
    // A 2 x 2 image needs at most 32 bytes in any PNG mode, so 64 are enough whichever mode a case
    // sets.
    const auto image = encode_test::noise(64, 1);
    Encoded e = encode_test::encode(image, 2, 2, state.get());
    EXPECT_EQ(e.error, c.error);
    EXPECT_EQ(state->last_error, c.error);
    EXPECT_TRUE(e.out_was_null);
    EXPECT_TRUE(e.bytes.empty());
  }
}

TEST_F(EncoderPng, ImagesBeyondThirtyTwoBitSizesAreRefusedBeforeAnyPixelIsRead) {
  // The buffer handed in is tiny: a size that wrapped would make the encoder
  // read (or convert into) far past it. The automatic choice is off, since
  // it would legitimately read every pixel of an image whose raw size fits.
  struct Case {
    const char* name;
    unsigned w, h;
    unsigned raw_type, raw_depth, stored_type, stored_depth;
  };
  const Case cases[] = {
      // 65536 * 65536 pixels: the pixel count itself needs 33 bits.
      {"pixel count", 65536, 65536, 0, 8, 0, 8},
      // 2^30 grey bytes fit, their RGBA conversion (2^32 bytes) does not.
      {"converted pixels", 32768, 32768, 0, 8, 6, 8},
      // 4 * (2^30 - 1) RGBA bytes fit, the 5-byte scanlines do not.
      {"scanlines", 1, 0x3FFFFFFF, 6, 8, 6, 8},
  };
  // Both output forms, plain PNG and container, must refuse these sizes with the same code.
  for (unsigned ec = 0; ec <= 1; ++ec) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (ec ? " container" : " png"));
      inital_parameter();
      // Has to follow inital_parameter(), which would otherwise put the flag back before the
      // encoder sees it.
      self_png_ec = static_cast<uint8_t>(ec);
      State state;
      set_mode(&state->raw_mode, c.raw_type, c.raw_depth);
      set_mode(&state->image_info.color_mode, c.stored_type, c.stored_depth);
      state->encoder_settings.auto_color = 0;
      const std::vector<unsigned char> image(16, 0);
      Encoded e = encode_test::encode(image, c.w, c.h, state.get());
      EXPECT_EQ(e.error, 92u);
      EXPECT_TRUE(e.bytes.empty());
    }
  }
}

// Here the pixels themselves are indices, so there are no colors to fall back on as there are when
// the raw mode is RGB.
TEST_F(EncoderPng, PaletteImageWithoutEntriesIsRefused) {
  // PLTE must hold 1 to 256 entries; a file with an empty one is unreadable.
  State state;
  set_mode(&state->raw_mode, 3, 8);
  set_mode(&state->image_info.color_mode, 3, 8);
  const std::vector<unsigned char> image(4, 0);
  Encoded e = encode_test::encode(image, 2, 2, state.get());
  EXPECT_EQ(e.error, 68u);
}

TEST_F(EncoderPng, MalformedUnknownChunkBuffersAreRefusedWithoutOverRead) {
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    unsigned error;
  };
  // A valid chunk of 14 bytes: 4 for the length, 4 for the type, 2 of data and 4 for the CRC.
  std::vector<unsigned char> good = png_oracle::chunk("abCd", {5, 6});
  std::vector<unsigned char> claims_more = good;
  // The length is stored high byte first, so index 3 is its lowest byte. A length of 3 asks for 15
  // bytes where the buffer has 14.
  claims_more[3] = 3;  // length 3, but only 2 data bytes and the CRC follow
  std::vector<unsigned char> trailing = good;
  // Three bytes remain after the valid chunk, fewer than the 12 that even an empty chunk takes, so
  // not even a length can be read from them.
  trailing.insert(trailing.end(), {0, 0, 0});
  std::vector<unsigned char> huge = good;
  // The length becomes 0x80000002, above the PNG maximum of 2^31 - 1. It also runs past the
  // buffer, and code 63 instead of 30 shows that the limit is tested first.
  huge[0] = 0x80;  // beyond the PNG chunk limit
  const Case cases[] = {
      {"valid", good, 0},
      {"length past the end", claims_more, 30},
      {"trailing fragment", trailing, 30},
      {"length above the chunk limit", huge, 63},
  };
  for (int position = 0; position < 3; ++position) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " at position " << position);
      State state;
      // An exact-size heap copy, so that reading one byte too far is caught
      // by the sanitizer build.
      add_unknown(&state->image_info, position, c.bytes);
      const auto image = encode_test::noise(16, 1);
      Encoded e = encode_test::encode(image, 2, 2, state.get());
      EXPECT_EQ(e.error, c.error);
      if (c.error == 0) {
        png_oracle::Metadata m = png_oracle::read_metadata(e.bytes);
        ASSERT_TRUE(m.ok) << m.error;
        ASSERT_EQ(m.unknown.size(), 1u);
        EXPECT_EQ(m.unknown[0].type, "abCd");
      }
    }
  }
}

// Reaches the hook through hook_context, which lets a test count calls without a global variable.
struct HookLog {
  int calls = 0;
};

// Stands in for the encoder's own zlib step and lets real zlib do the work. Zero means success;
// any other value is an error code.
unsigned zlib_compress_hook(unsigned char** out, unsigned* outsize, const unsigned char* in, unsigned insize,
                            const LodePNGCompressSettings* settings) {
  // The settings hold the context as a pointer to const. Casting that away is valid because the
  // test's HookLog object itself is not const.
  HookLog* log = static_cast<HookLog*>(const_cast<void*>(settings->hook_context));
  ++log->calls;
  std::vector<unsigned char> z;
  if (!zlib_oracle::compress(in, insize, zlib_oracle::Params{}, z)) return 1000;
  *out = static_cast<unsigned char*>(std::malloc(z.size()));
  // The vector is gone when the function returns, so the caller gets a malloc'd copy, which from
  // then on belongs to it.
  std::memcpy(*out, z.data(), z.size());
  *outsize = static_cast<unsigned>(z.size());
  return 0;
}

TEST_F(EncoderPng, ZlibHookReplacesTheCompressorForImageAndTexts) {
  // Declared before the state, so it is destroyed after it and the context pointer stays valid for
  // the state's whole life.
  HookLog log;
  State state;
  state->encoder_settings.deflate_settings.zlib_hook = zlib_compress_hook;
  state->encoder_settings.deflate_settings.hook_context = &log;
  lodepng_add_text(&state->image_info, "Comment", "squeezed by the hook");
  const auto image = encode_test::noise(9 * 7 * 4, 6);
  Encoded e = encode_test::encode(image, 9, 7, state.get());
  ASSERT_EQ(e.error, 0u);
  // The second call depends on texts being compressed by default, since the test does not set
  // compress_text.
  EXPECT_EQ(log.calls, 2);  // IDAT and the zTXt
  png_oracle::Metadata m = png_oracle::read_metadata(e.bytes);
  ASSERT_TRUE(m.ok) << m.error;
  ASSERT_EQ(m.texts.size(), 1u);
  EXPECT_EQ(m.texts[0].text, "squeezed by the hook");
  expect_same_pixels(e, image, 9, 7, state->raw_mode);
}

// A PNG cannot have a zero width or height, but the error code is left open here: the call has to
// return, and a container that is reported as written must be consistent.
TEST_F(EncoderPng, EmptyImagesNeverCrash) {
  const unsigned sizes[][2] = {{0, 0}, {0, 5}, {5, 0}};
  for (unsigned ec = 0; ec <= 1; ++ec) {
    for (const auto& s : sizes) {
      SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << (ec ? " container" : " png"));
      inital_parameter();
      self_png_ec = static_cast<uint8_t>(ec);
      // One byte, so that data() points at real memory although the image has no pixels.
      const std::vector<unsigned char> image(1, 0);
      Encoded e = encode_test::encode_memory(image, s[0], s[1], LCT_RGB, 8);
      if (e.error == 0 && ec) {
        ASSERT_GE(e.bytes.size(), 16u);
        // The container begins with its own total size as a 32-bit number, high byte first, which
        // must match the bytes handed back.
        EXPECT_EQ(lodepng_read32bitInt(e.bytes.data()), e.bytes.size());
      }
    }
  }
}

// Every image of the conformance suite, taken as 16-bit RGBA and encoded with
// the automatic color choice: libpng must read back exactly the same pixels,
// whatever mode the encoder settles on.
TEST_F(EncoderPng, PngSuiteImagesSurviveAutomaticColorChoice) {
  const std::string dir = test_support::pngsuite_dir();
  std::vector<std::string> names;
  // A missing directory leaves the list empty, which ends in a skipped test further down and not
  // in a failure.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      const std::string name = entry->d_name;
      // Files whose names begin with x are the suite's deliberately corrupt images, which libpng
      // refuses to decode, so they have no pixels to compare.
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0 && name[0] != 'x') names.push_back(name);
    }
    closedir(d);
  }
  if (names.empty()) GTEST_SKIP() << "PNG conformance suite not found at " << dir;
  // readdir returns names in no fixed order; sorting makes every run go through the images in the
  // same one.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::vector<unsigned char> file;
    ASSERT_TRUE(png_oracle::read_file(dir + name, file));
    png_oracle::Pixels source = png_oracle::decode_rgba16(file);
    ASSERT_TRUE(source.ok) << source.error;
    png_oracle::Metadata header = png_oracle::read_metadata(file);
    ASSERT_TRUE(header.ok) << header.error;

    State state;
    set_mode(&state->raw_mode, 6, 16);
    // Takes over the interlace method of the source file, so the suite's interlaced images
    // exercise Adam7 in the encoder as well.
    state->image_info.interlace_method = header.interlace;
    Encoded e = encode_test::encode(source.rgba, source.width, source.height, state.get());
    ASSERT_EQ(e.error, 0u);
    png_oracle::Pixels back = png_oracle::decode_rgba16(e.bytes);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.width, source.width);
    EXPECT_EQ(back.height, source.height);
    // Both sides are 16-bit RGBA from the same decoder, so a plain byte comparison is enough and
    // any loss from too small a mode shows up.
    EXPECT_TRUE(back.rgba == source.rgba);
  }
}

}  // namespace
