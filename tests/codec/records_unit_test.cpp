// Codec records: defaults taken from the process-wide settings, color mode
// queries, palette ownership, text lists, deep copies and what every record
// holds after an allocation fails part-way.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "codec/state.h"
#include "convert/settings.h"
#include "support/failing_alloc.h"

namespace {

// Starts from the init defaults, so the palette is null with size 0 and the key is off, then
// overwrites type and depth unchecked. Tests can therefore build unknown types such as 5. No block
// is owned yet, so returning the struct by value shares nothing.
LodePNGColorMode mode_of(unsigned type, unsigned depth) {
  LodePNGColorMode m;
  lodepng_color_mode_init(&m);
  m.color_type = static_cast<LodePNGColorType>(type);
  m.bit_depth = depth;
  return m;
}

// The settings are globals that outlive a test. Resetting them beforehand gives each test the
// presets whatever ran earlier, and resetting them afterwards keeps changed values from reaching
// later tests.
class ProcessSettings : public ::testing::Test {
 protected:
  void SetUp() override { inital_parameter(); }
  void TearDown() override { inital_parameter(); }
};

TEST_F(ProcessSettings, StateInitTakesWindowAndAutoColorAtThatMoment) {
  self_png_ecWinSize = 2048;
  g_autoConvert = 0;
  LodePNGState state;
  lodepng_state_init(&state);
  // Changed after the init but before the checks: the first state must still show 2048 and 0. A
  // state that looked the globals up on use would show 32768 and 1.
  self_png_ecWinSize = 32768;
  g_autoConvert = 1;

  EXPECT_EQ(state.encoder_settings.deflate_settings.window_size, 2048u);
  EXPECT_EQ(state.encoder_settings.auto_color, 0u);
  // A fresh state holds 1, not 0, so a 0 found there later was written by a later call.
  EXPECT_EQ(state.last_error, 1u);

  // The second init must pick up the new values, which shows that the first one did not fix them
  // for the whole process.
  LodePNGState later;
  lodepng_state_init(&later);
  EXPECT_EQ(later.encoder_settings.deflate_settings.window_size, 32768u);
  EXPECT_EQ(later.encoder_settings.auto_color, 1u);
  lodepng_state_cleanup(&state);
  lodepng_state_cleanup(&later);
}

TEST_F(ProcessSettings, SettingsDefaults) {
  LodePNGEncoderSettings enc;
  lodepng_encoder_settings_init(&enc);
  EXPECT_EQ(enc.deflate_settings.block_type, 2u);
  EXPECT_EQ(enc.deflate_settings.lz77_enabled, 1u);
  // This is the preset that the fixture restores, not a constant of the init function. The test
  // above leaves 32768 in the global, so without the reset this result would depend on test order.
  EXPECT_EQ(enc.deflate_settings.window_size, 8192u);
  EXPECT_EQ(enc.deflate_settings.min_match, 3u);
  EXPECT_EQ(enc.deflate_settings.nice_match, 258u);
  EXPECT_EQ(enc.deflate_settings.lazy_matching, 1u);
  EXPECT_EQ(enc.deflate_settings.zlib_hook, nullptr);
  EXPECT_EQ(enc.auto_color, 1u);
  EXPECT_EQ(enc.no_filter_for_palette, 1u);
  EXPECT_EQ(enc.filter_strategy, 1u);
  EXPECT_EQ(enc.given_filter_types, nullptr);
  EXPECT_EQ(enc.always_write_palette, 0u);
  EXPECT_EQ(enc.write_version_text, 0u);
  EXPECT_EQ(enc.compress_text, 1u);

  LodePNGDecoderSettings dec;
  // Filled with non-zero bytes first, because most expected values are 0 and a field the init
  // forgot could otherwise pass on stack memory that happens to be zero.
  memset(&dec, 0xA5, sizeof dec);
  lodepng_decoder_settings_init(&dec);
  EXPECT_EQ(dec.inflate_settings.skip_adler_check, 0u);
  EXPECT_EQ(dec.inflate_settings.zlib_hook, nullptr);
  EXPECT_EQ(dec.inflate_settings.inflate_hook, nullptr);
  EXPECT_EQ(dec.inflate_settings.hook_context, nullptr);
  // 16 MiB, or 16777216 bytes. The init function and the ready-made default record are checked
  // separately because they must agree on the limit.
  EXPECT_EQ(dec.inflate_settings.max_text_size, 16u * 1024u * 1024u);
  EXPECT_EQ(lodepng_default_decompress_settings.max_text_size, 16u * 1024u * 1024u);
  EXPECT_EQ(dec.skip_crc_check, 0u);
  EXPECT_EQ(dec.allow_unknown_critical, 0u);
  EXPECT_EQ(dec.tolerate_truncation, 0u);
  EXPECT_EQ(dec.convert_color, 1u);
  EXPECT_EQ(dec.read_text, 1u);
  EXPECT_EQ(dec.keep_unknown_chunks, 0u);
}

TEST(ColorMode, InitDefaults) {
  LodePNGColorMode m;
  memset(&m, 0xA5, sizeof m);
  lodepng_color_mode_init(&m);
  EXPECT_EQ(m.color_type, LCT_RGBA);
  EXPECT_EQ(m.bit_depth, 8u);
  EXPECT_EQ(m.palette, nullptr);
  EXPECT_EQ(m.palette_size, 0u);
  EXPECT_EQ(m.key_present + m.key_red + m.key_green + m.key_blue, 0u);
}

// Rebuilds the expected answer from a table for each pair: 0 for an allowed pair, 37 for a known
// type with a wrong depth, 31 for an unknown type.
TEST(ColorMode, ValidityOfEveryTypeAndDepth) {
  struct Allowed {
    unsigned type;
    std::vector<unsigned> depths;
  };
  // Types 8 and 12 count as one channel whose depth is the whole pixel, so their only depths are
  // 16 and 24 rather than a per-sample value.
  const Allowed allowed[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}},
                             {4, {8, 16}},          {6, {8, 16}}, {8, {16}},
                             {12, {24}}};
  const unsigned depths[] = {0, 1, 2, 3, 4, 5, 7, 8, 12, 15, 16, 24, 32, 255};
  // Going past 255 catches a check that looks at the low byte alone, which would take 256 for type
  // 0 and 258 for type 2.
  for (unsigned type = 0; type < 300; ++type) {
    const Allowed* row = nullptr;
    for (const Allowed& a : allowed) {
      if (a.type == type) row = &a;
    }
    for (unsigned depth : depths) {
      // The type is judged before the depth: type 1 at depth 8 gives 31, while type 2 at depth 4
      // gives 37.
      unsigned expected = 31;
      if (row) {
        expected = 37;
        for (unsigned d : row->depths) {
          if (d == depth) expected = 0;
        }
      }
      EXPECT_EQ(check_color_mode_valid(static_cast<LodePNGColorType>(type), depth), expected)
          << "type " << type << " depth " << depth;
    }
  }
}

TEST(ColorMode, ChannelsBppAndTypePredicates) {
  struct Case {
    unsigned type, depth, channels, bpp, grey, alpha, palette;
  };
  // Bits per pixel are channels times depth, so type 6 at 16 bits gives 4 * 16 = 64. Unknown types
  // have 0 channels and thus 0 bits. For alpha, 12 is 8 + 4 and has the tested bit, 8 has not, and
  // the unknown 5 and 255 have it too.
  const Case cases[] = {
      {0, 1, 1, 1, 1, 0, 0},   {0, 16, 1, 16, 1, 0, 0}, {2, 8, 3, 24, 0, 0, 0},
      {2, 16, 3, 48, 0, 0, 0}, {3, 8, 1, 8, 0, 0, 1},   {3, 4, 1, 4, 0, 0, 1},
      {4, 8, 2, 16, 1, 1, 0},  {6, 8, 4, 32, 0, 1, 0},  {6, 16, 4, 64, 0, 1, 0},
      {8, 16, 1, 16, 0, 0, 0}, {12, 24, 1, 24, 0, 1, 0}, {5, 8, 0, 0, 0, 1, 0},
      {1, 8, 0, 0, 0, 0, 0},   {255, 8, 0, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    LodePNGColorMode m = mode_of(c.type, c.depth);
    SCOPED_TRACE("type " + std::to_string(c.type) + " depth " + std::to_string(c.depth));
    EXPECT_EQ(lodepng_get_channels(&m), c.channels);
    EXPECT_EQ(lodepng_get_bpp(&m), c.bpp);
    EXPECT_EQ(lodepng_is_greyscale_type(&m), c.grey);
    // The alpha test is the bit-2 test of the type value, unknown types too.
    EXPECT_EQ(lodepng_is_alpha_type(&m), c.alpha);
    EXPECT_EQ(lodepng_is_palette_type(&m), c.palette);
  }
}

TEST(ColorMode, RawSizes) {
  struct Case {
    unsigned w, h, type, depth, bytes;
  };
  // Sizes are rounded up once for the whole image, not per row: padding each row of the 3x3
  // one-bit case would give 3 bytes instead of 2.
  const Case cases[] = {
      {3, 3, 0, 1, 2},        // 9 one-bit pixels round up to 2 bytes
      {100, 50, 8, 16, 10000},  // 5000 pixels of 2 bytes
      {100, 50, 12, 24, 15000},
      {7, 1, 0, 1, 1},
      {8, 1, 0, 1, 1},
      {9, 1, 0, 1, 2},
      {3, 1, 3, 2, 1},  // 6 bits
      {5, 1, 3, 4, 3},  // 20 bits
      {5, 3, 2, 8, 45},
      {2, 2, 6, 16, 32},
      {0, 10, 6, 8, 0},
      {10, 10, 5, 8, 0},  // unknown type: 0 bits per pixel
      // 2^30 pixels: 8 * n would wrap 32 bits, the grouped formula does not.
      {32768, 32768, 0, 8, 1u << 30},
      {32768, 32768, 0, 1, 1u << 27},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lodepng_get_raw_size_lct(c.w, c.h, static_cast<LodePNGColorType>(c.type), c.depth),
              c.bytes)
        << c.w << "x" << c.h << " type " << c.type << " depth " << c.depth;
    // The variant taking a mode must agree with the one taking type and depth, so both run on the
    // same table.
    LodePNGColorMode m = mode_of(c.type, c.depth);
    EXPECT_EQ(lodepng_get_raw_size(c.w, c.h, &m), c.bytes);
  }
}

TEST(Palette, AddStoresEntriesInOrderAndStopsAt256) {
  LodePNGColorMode m = mode_of(3, 8);
  for (unsigned i = 0; i < 256; ++i) {
    // Every channel follows its own pattern, entry 0 being 0, 255, 0x55, 255, so swapped channels
    // or misplaced entries show up in the second loop.
    ASSERT_EQ(lodepng_palette_add(&m, i, 255 - i, i ^ 0x55, 255), 0u) << i;
  }
  // The 257th entry is refused with 38, and the count must stay at 256 because callers walk the
  // palette by it.
  EXPECT_EQ(lodepng_palette_add(&m, 1, 2, 3, 4), 38u);
  ASSERT_EQ(m.palette_size, 256u);
  for (unsigned i = 0; i < 256; ++i) {
    const unsigned char* e = m.palette + 4 * i;
    ASSERT_EQ(e[0], i);
    ASSERT_EQ(e[1], 255 - i);
    ASSERT_EQ(e[2], i ^ 0x55);
    ASSERT_EQ(e[3], 255);
  }
  // Pointer and count have to be reset together. The add that follows then starts a new block at
  // entry 0 instead of writing into released memory.
  lodepng_palette_clear(&m);
  EXPECT_EQ(m.palette, nullptr);
  EXPECT_EQ(m.palette_size, 0u);
  EXPECT_EQ(lodepng_palette_add(&m, 9, 8, 7, 6), 0u);
  EXPECT_EQ(m.palette_size, 1u);
  lodepng_color_mode_cleanup(&m);
  EXPECT_EQ(m.palette, nullptr);
}

// A palette sized for exactly its entries (as the encoder and the container
// reader make them) must grow before an add writes past it; the sanitizer
// build catches a write into the 8-byte block.
TEST(Palette, AddGrowsAPaletteAllocatedForExactlyItsEntries) {
  LodePNGColorMode m = mode_of(3, 8);
  // The mode takes over this block: the add may replace it and the cleanup releases it, so it has
  // to come from malloc.
  m.palette = static_cast<unsigned char*>(malloc(8));
  const unsigned char two[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  memcpy(m.palette, two, 8);
  m.palette_size = 2;
  ASSERT_EQ(lodepng_palette_add(&m, 9, 10, 11, 12), 0u);
  ASSERT_EQ(m.palette_size, 3u);
  const unsigned char expected[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(memcmp(m.palette, expected, 12), 0);
  lodepng_color_mode_cleanup(&m);
}

TEST(Palette, AlphaQueries) {
  LodePNGColorMode m = mode_of(3, 8);
  // A palette without entries has no translucent one, so the answer is 0 and the null pointer must
  // not be read.
  EXPECT_EQ(lodepng_has_palette_alpha(&m), 0u);
  EXPECT_EQ(lodepng_can_have_alpha(&m), 0u);
  lodepng_palette_add(&m, 1, 2, 3, 255);
  lodepng_palette_add(&m, 4, 5, 6, 255);
  EXPECT_EQ(lodepng_has_palette_alpha(&m), 0u);
  EXPECT_EQ(lodepng_can_have_alpha(&m), 0u);
  // 254 is the closest value to opaque, so this catches a test that only looks for alpha 0. One
  // such entry among three is enough.
  lodepng_palette_add(&m, 7, 8, 9, 254);
  EXPECT_EQ(lodepng_has_palette_alpha(&m), 1u);
  EXPECT_EQ(lodepng_can_have_alpha(&m), 1u);
  lodepng_color_mode_cleanup(&m);

  LodePNGColorMode rgb = mode_of(2, 8);
  EXPECT_EQ(lodepng_can_have_alpha(&rgb), 0u);
  // Type 2 has no alpha channel, but a key makes one color transparent, so the mode can still have
  // alpha.
  rgb.key_present = 1;
  EXPECT_EQ(lodepng_can_have_alpha(&rgb), 1u);
  LodePNGColorMode rgb565a = mode_of(12, 24);
  EXPECT_EQ(lodepng_can_have_alpha(&rgb565a), 1u);
}

TEST(ColorModeCopy, IsDeepAndHasRoomFor256Entries) {
  LodePNGColorMode src = mode_of(3, 4);
  src.key_present = 1;
  src.key_red = 7;
  lodepng_palette_add(&src, 10, 20, 30, 40);
  lodepng_palette_add(&src, 11, 21, 31, 41);
  lodepng_palette_add(&src, 12, 22, 32, 42);
  LodePNGColorMode dst = mode_of(6, 8);
  lodepng_palette_add(&dst, 0, 0, 0, 0);  // released by the copy

  ASSERT_EQ(lodepng_color_mode_copy(&dst, &src), 0u);
  EXPECT_EQ(dst.color_type, LCT_PALETTE);
  EXPECT_EQ(dst.bit_depth, 4u);
  EXPECT_EQ(dst.key_present, 1u);
  EXPECT_EQ(dst.key_red, 7u);
  ASSERT_EQ(dst.palette_size, 3u);
  // A copied pointer would make the content check below trivially true and lead both cleanups to
  // the same block, so the addresses are compared first.
  ASSERT_NE(dst.palette, src.palette);
  EXPECT_EQ(memcmp(dst.palette, src.palette, 12), 0);
  // Writing through the source after the copy must leave the copy's first entry at 10.
  src.palette[0] = 99;
  EXPECT_EQ(dst.palette[0], 10);
  // The copy's room is 1024 bytes: filling it up must stay inside it.
  for (unsigned i = 3; i < 256; ++i) ASSERT_EQ(lodepng_palette_add(&dst, 1, 1, 1, 1), 0u);
  // Last byte of entry 255, at 4 * 256 - 1. Writing it touches the very end of the block, where
  // the sanitizer build would notice a smaller one.
  dst.palette[1023] = 5;
  lodepng_color_mode_cleanup(&src);
  lodepng_color_mode_cleanup(&dst);
}

TEST(ColorModeCopy, RefusesAPaletteOfMoreThan256EntriesAndLeavesDestAlone) {
  LodePNGColorMode src = mode_of(3, 8);
  // Built by hand because the add function stops at 256 entries. The 300 entries take 1200 bytes,
  // more than the 1024 a copy has room for.
  src.palette_size = 300;
  src.palette = static_cast<unsigned char*>(calloc(300, 4));
  LodePNGColorMode dst = mode_of(3, 8);
  lodepng_palette_add(&dst, 1, 2, 3, 4);
  // Comparing this address afterwards shows that the size is checked before dest is released. In
  // the opposite order a refused copy would cost the caller its old palette.
  unsigned char* before = dst.palette;

  EXPECT_EQ(lodepng_color_mode_copy(&dst, &src), 38u);
  EXPECT_EQ(dst.palette, before);
  EXPECT_EQ(dst.palette_size, 1u);
  lodepng_color_mode_cleanup(&src);
  lodepng_color_mode_cleanup(&dst);
}

TEST(ColorModeCopy, NoPaletteAndSelfCopy) {
  LodePNGColorMode src = mode_of(0, 16);
  LodePNGColorMode dst = mode_of(3, 8);
  lodepng_palette_add(&dst, 1, 2, 3, 4);
  // With no palette in the source, the copy must still drop dest's old one and leave null and 0,
  // not an outdated pointer beside the new type.
  ASSERT_EQ(lodepng_color_mode_copy(&dst, &src), 0u);
  EXPECT_EQ(dst.palette, nullptr);
  EXPECT_EQ(dst.palette_size, 0u);
  EXPECT_EQ(dst.bit_depth, 16u);

  lodepng_palette_add(&dst, 5, 6, 7, 8);
  // Source and dest share one palette here, so a copy that released dest first would then read
  // freed memory. The entry must come through unchanged.
  ASSERT_EQ(lodepng_color_mode_copy(&dst, &dst), 0u);
  ASSERT_EQ(dst.palette_size, 1u);
  EXPECT_EQ(dst.palette[0], 5);
  lodepng_color_mode_cleanup(&dst);
}

// Returning by value is fine because a freshly initialized record owns no blocks. The caller must
// clean up whatever is added later.
LodePNGInfo make_info() {
  LodePNGInfo info;
  lodepng_info_init(&info);
  return info;
}

TEST(Info, InitDefaults) {
  LodePNGInfo info;
  memset(&info, 0xA5, sizeof info);
  lodepng_info_init(&info);
  EXPECT_EQ(info.compression_method + info.filter_method + info.interlace_method, 0u);
  EXPECT_EQ(info.color_mode.color_type, LCT_RGBA);
  EXPECT_EQ(info.color_mode.palette, nullptr);
  EXPECT_EQ(info.container_size + info.container_window + info.container_variant, 0u);
  EXPECT_EQ(info.background_present, 0u);
  EXPECT_EQ(info.text_count, 0u);
  EXPECT_EQ(info.text_keywords, nullptr);
  EXPECT_EQ(info.itext_count, 0u);
  EXPECT_EQ(info.itext_values, nullptr);
  EXPECT_EQ(info.time_present + info.physical_present, 0u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(info.unknown_chunk_data[i], nullptr);
    EXPECT_EQ(info.unknown_chunk_sizes[i], 0u);
  }
}

TEST(Info, TextsAddClearAndAddAgain) {
  LodePNGInfo info = make_info();
  ASSERT_EQ(lodepng_add_text(&info, "Title", "first"), 0u);
  // An empty text is a valid entry, stored as an empty string rather than null, so readers can use
  // the value without a null check.
  ASSERT_EQ(lodepng_add_text(&info, "Author", ""), 0u);
  ASSERT_EQ(info.text_count, 2u);
  EXPECT_STREQ(info.text_keywords[0], "Title");
  EXPECT_STREQ(info.text_values[0], "first");
  EXPECT_STREQ(info.text_keywords[1], "Author");
  EXPECT_STREQ(info.text_values[1], "");

  // After a clear the arrays must be null with count 0, so that the next add builds new ones and
  // puts its entry at index 0.
  lodepng_clear_text(&info);
  EXPECT_EQ(info.text_count, 0u);
  EXPECT_EQ(info.text_keywords, nullptr);
  EXPECT_EQ(info.text_values, nullptr);
  ASSERT_EQ(lodepng_add_text(&info, "k", "v"), 0u);
  ASSERT_EQ(info.text_count, 1u);
  EXPECT_STREQ(info.text_keywords[0], "k");

  // Stored strings are copies, not the caller's buffers.
  char key[] = "mutable";
  // One buffer serves as both keyword and text. The later change of its first letter would show in
  // the stored keyword if the pointer had been kept.
  ASSERT_EQ(lodepng_add_text(&info, key, key), 0u);
  key[0] = 'X';
  EXPECT_STREQ(info.text_keywords[1], "mutable");
  lodepng_info_cleanup(&info);
  EXPECT_EQ(info.text_count, 0u);
}

TEST(Info, InternationalTextsAddAndClear) {
  LodePNGInfo info = make_info();
  ASSERT_EQ(lodepng_add_itext(&info, "Title", "de", "Titel", "Wert"), 0u);
  // Only the keyword is filled in: empty language, translation and text still make an entry.
  ASSERT_EQ(lodepng_add_itext(&info, "Note", "", "", ""), 0u);
  ASSERT_EQ(info.itext_count, 2u);
  EXPECT_STREQ(info.itext_keywords[0], "Title");
  EXPECT_STREQ(info.itext_languages[0], "de");
  EXPECT_STREQ(info.itext_translations[0], "Titel");
  EXPECT_STREQ(info.itext_values[0], "Wert");
  EXPECT_STREQ(info.itext_keywords[1], "Note");
  // International texts live in lists of their own, so adding them must not move the plain text
  // count.
  EXPECT_EQ(info.text_count, 0u);
  lodepng_clear_itext(&info);
  EXPECT_EQ(info.itext_count, 0u);
  EXPECT_EQ(info.itext_keywords, nullptr);
  ASSERT_EQ(lodepng_add_itext(&info, "a", "b", "c", "d"), 0u);
  EXPECT_EQ(info.itext_count, 1u);
  lodepng_info_cleanup(&info);
}

// Fills every owned member so a copy that shares any block shows up as a
// double free in the sanitizer build, and a shallow field as a mismatch.
LodePNGInfo rich_info() {
  LodePNGInfo info = make_info();
  info.interlace_method = 1;
  info.color_mode.color_type = LCT_PALETTE;
  lodepng_palette_add(&info.color_mode, 1, 2, 3, 4);
  lodepng_palette_add(&info.color_mode, 5, 6, 7, 8);
  info.container_size = 1234;
  info.background_present = 1;
  info.background_red = 1;
  lodepng_add_text(&info, "k1", "v1");
  lodepng_add_text(&info, "k2", "v2");
  lodepng_add_itext(&info, "ik", "en", "tk", "iv");
  info.time_present = 1;
  info.time_value.year = 2018;
  info.physical_present = 1;
  info.physical_x = 2835;
  // Laid out like a PNG chunk without data: four length bytes holding 0, four type bytes, then
  // four bytes in the CRC's place, 12 in all.
  const unsigned char chunk[] = {0, 0, 0, 0, 'a', 'b', 'c', 'd', 1, 2, 3, 4};
  // Slots 0 and 2 stay empty, so a copy meets both filled and empty slots. The info owns this
  // block and its cleanup releases it.
  info.unknown_chunk_data[1] = static_cast<unsigned char*>(malloc(sizeof chunk));
  memcpy(info.unknown_chunk_data[1], chunk, sizeof chunk);
  info.unknown_chunk_sizes[1] = sizeof chunk;
  // The returned struct carries the owning pointers with it, so exactly one record may be cleaned
  // up for each call.
  return info;
}

// Compares by content, so deep copies pass. Counts are asserted before the lists are walked, since
// a mismatch would index past the shorter one. A failed ASSERT leaves only this helper, and the
// calling test goes on.
void expect_same_content(const LodePNGInfo& a, const LodePNGInfo& b) {
  EXPECT_EQ(a.interlace_method, b.interlace_method);
  EXPECT_EQ(a.container_size, b.container_size);
  EXPECT_EQ(a.background_present, b.background_present);
  EXPECT_EQ(a.time_value.year, b.time_value.year);
  EXPECT_EQ(a.physical_x, b.physical_x);
  ASSERT_EQ(a.color_mode.palette_size, b.color_mode.palette_size);
  EXPECT_EQ(memcmp(a.color_mode.palette, b.color_mode.palette, 4 * a.color_mode.palette_size), 0);
  ASSERT_EQ(a.text_count, b.text_count);
  for (unsigned i = 0; i < a.text_count; ++i) {
    EXPECT_STREQ(a.text_keywords[i], b.text_keywords[i]);
    EXPECT_STREQ(a.text_values[i], b.text_values[i]);
  }
  ASSERT_EQ(a.itext_count, b.itext_count);
  for (unsigned i = 0; i < a.itext_count; ++i) {
    EXPECT_STREQ(a.itext_keywords[i], b.itext_keywords[i]);
    EXPECT_STREQ(a.itext_languages[i], b.itext_languages[i]);
    EXPECT_STREQ(a.itext_translations[i], b.itext_translations[i]);
    EXPECT_STREQ(a.itext_values[i], b.itext_values[i]);
  }
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(a.unknown_chunk_sizes[i], b.unknown_chunk_sizes[i]);
    // An empty slot holds a null pointer, which memcmp must not be given even for zero bytes.
    if (a.unknown_chunk_sizes[i]) {
      EXPECT_EQ(memcmp(a.unknown_chunk_data[i], b.unknown_chunk_data[i], a.unknown_chunk_sizes[i]),
                0);
    }
  }
}

TEST(Info, CopyIsDeepAndReleasesTheOldDest) {
  LodePNGInfo src = rich_info();
  LodePNGInfo dst = make_info();
  // Gives dest something to lose: the copy has to release this entry, and it must not survive
  // beside the two from the source.
  lodepng_add_text(&dst, "old", "old");
  ASSERT_EQ(lodepng_info_copy(&dst, &src), 0u);
  expect_same_content(dst, src);
  EXPECT_NE(dst.color_mode.palette, src.color_mode.palette);
  EXPECT_NE(dst.text_keywords, src.text_keywords);
  // The outer array and a string in it are checked separately, because a new array filled with the
  // source's string pointers would pass the check above.
  EXPECT_NE(dst.text_values[0], src.text_values[0]);
  EXPECT_NE(dst.itext_values[0], src.itext_values[0]);
  EXPECT_NE(dst.unknown_chunk_data[1], src.unknown_chunk_data[1]);
  // The source goes first, so the read that follows would touch freed memory if the copy had kept
  // any of its strings.
  lodepng_info_cleanup(&src);
  EXPECT_STREQ(dst.text_values[1], "v2");
  lodepng_info_cleanup(&dst);
}

TEST(Info, SwapExchangesEverything) {
  LodePNGInfo a = rich_info();
  LodePNGInfo b = make_info();
  lodepng_add_text(&b, "only", "b");
  // Remembered to show that the swap hands over the pointers themselves: b must end up with this
  // very array, not with a duplicate.
  char** a_keys = a.text_keywords;
  lodepng_info_swap(&a, &b);
  EXPECT_EQ(b.text_keywords, a_keys);
  EXPECT_EQ(b.text_count, 2u);
  EXPECT_EQ(b.container_size, 1234u);
  ASSERT_EQ(a.text_count, 1u);
  EXPECT_STREQ(a.text_values[0], "b");
  // b had no unknown chunks, so a must hold null now. If both records kept the block, the two
  // cleanups would release it twice.
  EXPECT_EQ(a.unknown_chunk_data[1], nullptr);
  lodepng_info_cleanup(&a);
  lodepng_info_cleanup(&b);
}

TEST(State, CopyIsDeepAndReportsSuccess) {
  LodePNGState src;
  lodepng_state_init(&src);
  // Moves ownership by plain assignment. That loses nothing because the freshly initialized info
  // owns no blocks, and the temporary is not cleaned up itself.
  src.image_info = rich_info();
  src.raw_mode.color_type = LCT_PALETTE;
  lodepng_palette_add(&src.raw_mode, 9, 9, 9, 9);
  src.decoder_settings.read_text = 0;
  // An old error in the source must not travel along: dest's last_error reports how the copy
  // itself went, here 0.
  src.last_error = 57;

  LodePNGState dst;
  lodepng_state_init(&dst);
  lodepng_add_text(&dst.image_info, "dropped", "x");
  lodepng_state_copy(&dst, &src);
  EXPECT_EQ(dst.last_error, 0u);
  EXPECT_EQ(dst.decoder_settings.read_text, 0u);
  ASSERT_EQ(dst.raw_mode.palette_size, 1u);
  EXPECT_NE(dst.raw_mode.palette, src.raw_mode.palette);
  expect_same_content(dst.image_info, src.image_info);
  lodepng_state_cleanup(&src);
  EXPECT_STREQ(dst.image_info.text_keywords[0], "k1");
  lodepng_state_cleanup(&dst);
}

// --- allocation failures: every record stays consistent and releasable ---

TEST(RecordsAllocFailure, AddTextLeavesTheTextsAsTheyWere) {
  SKIP_WITHOUT_FAILING_ALLOC();
  // Each round makes a later allocation fail. The first round in which the add succeeds has passed
  // all of them, so the loop needs no knowledge of how many there are.
  for (long n = 0;; ++n) {
    // Counted before the round allocates anything, so after the cleanup the number must be back at
    // this value.
    const long live = failing_alloc::live_blocks();
    LodePNGInfo info = make_info();
    ASSERT_EQ(lodepng_add_text(&info, "kept", "value"), 0u);
    unsigned error;
    {
      // The guard covers only the call under test. Leaving the block ends the failures before the
      // checks and the cleanup run, which may allocate themselves.
      failing_alloc::Guard guard(n);
      error = lodepng_add_text(&info, "new", "text");
    }
    if (error == 0) {
      ASSERT_EQ(info.text_count, 2u);
      EXPECT_STREQ(info.text_values[1], "text");
      lodepng_info_cleanup(&info);
      break;
    }
    ASSERT_EQ(error, 83u) << n;
    // The old count also means that arrays already enlarged before the failure must not make a
    // half-built entry visible.
    ASSERT_EQ(info.text_count, 1u) << n;
    EXPECT_STREQ(info.text_keywords[0], "kept");
    EXPECT_STREQ(info.text_values[0], "value");
    // Still usable after the failure.
    ASSERT_EQ(lodepng_add_text(&info, "again", "x"), 0u);
    EXPECT_STREQ(info.text_keywords[1], "again");
    lodepng_info_cleanup(&info);
    EXPECT_EQ(failing_alloc::live_blocks(), live) << "leak after failing allocation " << n;
  }
}

TEST(RecordsAllocFailure, AddItextLeavesTheTextsAsTheyWere) {
  SKIP_WITHOUT_FAILING_ALLOC();
  for (long n = 0;; ++n) {
    const long live = failing_alloc::live_blocks();
    LodePNGInfo info = make_info();
    unsigned error;
    {
      failing_alloc::Guard guard(n);
      error = lodepng_add_itext(&info, "k", "l", "t", "v");
    }
    if (error == 0) {
      EXPECT_EQ(info.itext_count, 1u);
      lodepng_info_cleanup(&info);
      break;
    }
    ASSERT_EQ(error, 83u);
    // An entry needs a string in four parallel lists. If any allocation fails, the count stays 0
    // so that no index is valid in some lists only.
    ASSERT_EQ(info.itext_count, 0u);
    lodepng_info_cleanup(&info);
    EXPECT_EQ(failing_alloc::live_blocks(), live) << n;
  }
}

TEST(RecordsAllocFailure, CopiesFailWith83AndStayReleasable) {
  SKIP_WITHOUT_FAILING_ALLOC();
  LodePNGInfo src = rich_info();
  for (long n = 0;; ++n) {
    const long live = failing_alloc::live_blocks();
    LodePNGInfo dst = make_info();
    unsigned error;
    {
      failing_alloc::Guard guard(n);
      error = lodepng_info_copy(&dst, &src);
    }
    if (error == 0) {
      // Checks the content in the one round that succeeds, so a copy that reported 0 after
      // skipping a part would be noticed.
      expect_same_content(dst, src);
      lodepng_info_cleanup(&dst);
      break;
    }
    ASSERT_EQ(error, 83u) << n;
    // Nothing of src may have leaked into dest by pointer.
    EXPECT_NE(dst.color_mode.palette, src.color_mode.palette);
    // The source pointers are non-null here, so a dest member left null passes and only a shared
    // address fails.
    EXPECT_NE(dst.text_keywords, src.text_keywords);
    EXPECT_NE(dst.unknown_chunk_data[1], src.unknown_chunk_data[1]);
    lodepng_info_cleanup(&dst);
    EXPECT_EQ(failing_alloc::live_blocks(), live) << n;
  }

  LodePNGState from;
  lodepng_state_init(&from);
  // Made without a guard as an independent copy, so src stays usable for the last part and both
  // records are cleaned up separately.
  lodepng_info_copy(&from.image_info, &src);
  for (long n = 0;; ++n) {
    const long live = failing_alloc::live_blocks();
    LodePNGState to;
    lodepng_state_init(&to);
    {
      failing_alloc::Guard guard(n);
      lodepng_state_copy(&to, &from);
    }
    // The outcome of a state copy is read from the dest's last_error. A fresh state starts at 1,
    // so 0 can only come from the copy.
    if (to.last_error == 0) {
      lodepng_state_cleanup(&to);
      break;
    }
    ASSERT_EQ(to.last_error, 83u) << n;
    EXPECT_NE(to.image_info.text_values, from.image_info.text_values);
    lodepng_state_cleanup(&to);
    EXPECT_EQ(failing_alloc::live_blocks(), live) << n;
  }
  lodepng_state_cleanup(&from);

  LodePNGColorMode mode = mode_of(3, 8);
  unsigned add_error, copy_error;
  {
    // With 0 the very first allocation fails. Both results are kept in locals and checked once the
    // guard has gone.
    failing_alloc::Guard guard(0);
    add_error = lodepng_palette_add(&mode, 1, 2, 3, 4);
    copy_error = lodepng_color_mode_copy(&mode, &src.color_mode);
  }
  EXPECT_EQ(add_error, 83u);
  EXPECT_EQ(copy_error, 83u);
  // Neither failed call may leave a pointer or a count behind. The mode owns nothing, which is why
  // it gets no cleanup.
  EXPECT_EQ(mode.palette, nullptr);
  EXPECT_EQ(mode.palette_size, 0u);
  lodepng_info_cleanup(&src);
}

}  // namespace
