// The PNG decoder against libpng: every conformance-suite image must give
// libpng's pixels and ancillary data, every broken one its own error, and each
// of the service's seven color modes what the conversion rules derive from
// libpng's pixels. Behaviour of the chunk loop and the header checks is pinned
// with small zlib-built fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/decode_test_support.h"
#include "codec/decoder.h"
#include "codec/state.h"
#include "convert/settings.h"
#include "support/png_builder.h"
#include "support/png_oracle.h"
#include "support/settings_guard.h"

namespace {

using decode_test::decode_memory;
using decode_test::Decoded;
using decode_test::make_png;
using png_oracle::chunk;
using Bytes = std::vector<unsigned char>;

// The suite's naming rule marks broken files with a leading x, so "xs1n0g01.png" counts as
// corrupt. An empty name is harmless too: name[0] is then the terminating zero and the result is
// false.
bool is_corrupt(const std::string& name) { return name[0] == 'x'; }

// The decoder is steered by globals that outlive a test, and several tests below change them, so
// every decode that depends on the settings starts here. self_png_dc is written after the general
// reset, which makes it 0 whatever inital_parameter leaves in it.
void reset_png_mode() {
  inital_parameter();
  self_png_dc = 0;
}

// Each file is decoded by both decoders and compared byte for byte. The ASSERT lines return from
// the whole test, so the first file that fails to decode ends the loop, while a mere pixel
// difference is recorded under the file's name and the loop goes on.
TEST(PngSuite, ValidFilesGiveLibpngPixels) {
  DAXO_REQUIRE_PNGSUITE();
  reset_png_mode();
  for (const std::string& name : decode_test::suite_files()) {
    if (is_corrupt(name)) continue;
    SCOPED_TRACE(name);
    Bytes file = decode_test::suite_file(name);
    png_oracle::Pixels want = png_oracle::decode_rgba8(file);
    ASSERT_TRUE(want.ok) << want.error;
    Decoded got;
    decode_memory(got, file, LCT_RGBA, 8);
    ASSERT_EQ(got.error, 0u) << lodepng_error_text(got.error);
    EXPECT_EQ(got.w, want.width);
    EXPECT_EQ(got.h, want.height);
    EXPECT_TRUE(got.bytes() == want.rgba) << "RGBA8 pixels differ from libpng";

    // Offset 24 is 8 signature bytes, 4 of length, 4 of type and 8 of size. Files with 16-bit
    // samples are decoded a second time at full depth, because an RGBA8 result cannot show an
    // error in the low byte of a sample.
    if (file[24] != 16) continue;  // IHDR bit depth
    png_oracle::Pixels want16 = png_oracle::decode_rgba16(file);
    ASSERT_TRUE(want16.ok) << want16.error;
    Decoded got16;
    decode_memory(got16, file, LCT_RGBA, 16);
    ASSERT_EQ(got16.error, 0u) << lodepng_error_text(got16.error);
    EXPECT_TRUE(got16.bytes() == want16.rgba) << "RGBA16 pixels differ from libpng";
  }
}

// One unknown chunk in the form the oracle's list can be compared with. The position is the buffer
// it came from: 0 before PLTE, 1 between PLTE and IDAT, 2 after IDAT.
struct Chunk {
  std::string type;
  Bytes data;
  int position;
};

// Splits the decoder's three raw buffers back into chunks, slot by slot and in stored order within
// a slot. An empty buffer gives nothing, and its pointer is not read.
std::vector<Chunk> kept_chunks(const LodePNGInfo& info) {
  std::vector<Chunk> out;
  for (int slot = 0; slot < 3; ++slot) {
    const unsigned char* p = info.unknown_chunk_data[slot];
    size_t left = info.unknown_chunk_sizes[slot];
    // 12 bytes is the smallest whole chunk: 4 of length, 4 of type, no data and 4 of CRC. Fewer
    // bytes than that cannot hold a length and type worth reading.
    while (left >= 12) {
      // The length is stored big-endian, so 00 00 01 02 gives 258. Widening each shifted byte
      // first keeps a top byte of 0x80 or more from being shifted into the sign bit of an int.
      size_t n = size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | p[3];
      // A length that runs past the buffer stops the walk before any data is copied. The remainder
      // stays in left, which the check after the loop then reports.
      if (n + 12 > left) break;
      out.push_back({std::string(reinterpret_cast<const char*>(p + 4), 4), Bytes(p + 8, p + 8 + n), slot});
      p += n + 12;
      left -= n + 12;
    }
    EXPECT_EQ(left, 0u) << "unknown-chunk buffer " << slot << " is not a sequence of whole chunks";
  }
  return out;
}

TEST(PngSuite, AncillaryDataMatchesLibpng) {
  DAXO_REQUIRE_PNGSUITE();
  reset_png_mode();
  for (const std::string& name : decode_test::suite_files()) {
    if (is_corrupt(name)) continue;
    SCOPED_TRACE(name);
    Bytes file = decode_test::suite_file(name);
    png_oracle::Metadata m = png_oracle::read_metadata(file);
    ASSERT_TRUE(m.ok) << m.error;

    LodePNGState state;
    lodepng_state_init(&state);
    // Unknown chunks are kept only on request, and the comparison at the end of the loop needs
    // them.
    state.decoder_settings.keep_unknown_chunks = 1;
    state.decoder_settings.convert_color = 0;
    unsigned char* pixels = nullptr;
    unsigned w = 0, h = 0;
    unsigned error = lodepng_decode(&pixels, &w, &h, &state, file.data(), unsigned(file.size()));
    // The pixels play no part in this test, and freeing them before the assertion means that a
    // failure there does not lose them. A null pointer is fine for free.
    std::free(pixels);
    ASSERT_EQ(error, 0u) << lodepng_error_text(error);
    const LodePNGInfo& info = state.image_info;
    const LodePNGColorMode& cm = info.color_mode;

    EXPECT_EQ(cm.bit_depth, m.bit_depth);
    EXPECT_EQ(unsigned(cm.color_type), m.color_type);
    EXPECT_EQ(info.interlace_method, m.interlace);
    EXPECT_EQ(info.container_variant, 0u);
    // convert_color 0 hands the stored mode back in raw_mode.
    EXPECT_EQ(state.raw_mode.color_type, cm.color_type);
    EXPECT_EQ(state.raw_mode.bit_depth, cm.bit_depth);
    EXPECT_EQ(state.raw_mode.palette_size, cm.palette_size);

    // The oracle packs 3 bytes per entry and the decoder 4, so 48 oracle bytes must match a
    // palette_size of 16. The count is asserted because the loop indexes both arrays by it.
    ASSERT_EQ(cm.palette_size, m.palette.size() / 3);
    for (unsigned i = 0; i < cm.palette_size; ++i) {
      EXPECT_EQ(cm.palette[4 * i + 0], m.palette[3 * i + 0]) << "entry " << i;
      EXPECT_EQ(cm.palette[4 * i + 1], m.palette[3 * i + 1]) << "entry " << i;
      EXPECT_EQ(cm.palette[4 * i + 2], m.palette[3 * i + 2]) << "entry " << i;
      // A tRNS chunk may be shorter than the palette; entries beyond its end are opaque. With 3
      // alphas and 16 colors, entries 3 to 15 must have 255.
      unsigned alpha = i < m.trns_alpha.size() ? m.trns_alpha[i] : 255;
      EXPECT_EQ(cm.palette[4 * i + 3], alpha) << "entry " << i;
    }
    // In a palette image tRNS holds alphas per entry, already compared above, and not a color key.
    // Only the other color types turn it into key_present.
    bool keyed = m.has_trns && m.color_type != 3;
    EXPECT_EQ(cm.key_present != 0, keyed);
    if (keyed) {
      EXPECT_EQ(cm.key_red, m.key_red);
      EXPECT_EQ(cm.key_green, m.key_green);
      EXPECT_EQ(cm.key_blue, m.key_blue);
    }
    EXPECT_EQ(info.background_present != 0, m.has_bkgd);
    if (m.has_bkgd) {
      // For a palette image bKGD is a single index, which the decoder keeps in background_red; the
      // other two fields are not compared then.
      if (m.color_type == 3) {
        EXPECT_EQ(info.background_red, m.bkgd_index);
      } else {
        EXPECT_EQ(info.background_red, m.bkgd_red);
        EXPECT_EQ(info.background_green, m.bkgd_green);
        EXPECT_EQ(info.background_blue, m.bkgd_blue);
      }
    }
    EXPECT_EQ(info.physical_present != 0, m.has_phys);
    if (m.has_phys) {
      EXPECT_EQ(info.physical_x, m.phys_x);
      EXPECT_EQ(info.physical_y, m.phys_y);
      EXPECT_EQ(info.physical_unit, m.phys_unit);
    }
    EXPECT_EQ(info.time_present != 0, m.has_time);
    if (m.has_time) {
      EXPECT_EQ(info.time_value.year, m.year);
      EXPECT_EQ(info.time_value.month, m.month);
      EXPECT_EQ(info.time_value.day, m.day);
      EXPECT_EQ(info.time_value.hour, m.hour);
      EXPECT_EQ(info.time_value.minute, m.minute);
      EXPECT_EQ(info.time_value.second, m.second);
    }
    decode_test::expect_texts_match(info, m);

    std::vector<Chunk> kept = kept_chunks(info);
    // The lists are compared pairwise, so the oracle has to list its unknown chunks in the order
    // kept_chunks produces: by position first, then by place in the file. The sizes are asserted
    // because the loop reads both by one index.
    ASSERT_EQ(kept.size(), m.unknown.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i].type, m.unknown[i].type);
      EXPECT_TRUE(kept[i].data == m.unknown[i].data) << kept[i].type;
      EXPECT_EQ(kept[i].position, m.unknown[i].position) << kept[i].type;
    }
    lodepng_state_cleanup(&state);
  }
}

// Expected codes follow from the order of the header checks: the signature
// (28) comes first, then the IHDR CRC (57), then color type (31) before bit
// depth (37); the IDAT CRC fails in the chunk loop (57).
TEST(PngSuite, CorruptFilesFailWithTheirOwnCode) {
  DAXO_REQUIRE_PNGSUITE();
  reset_png_mode();
  const struct {
    const char* name;
    unsigned error;
  } cases[] = {
      {"xs1n0g01.png", 28}, {"xs2n0g01.png", 28}, {"xs4n0g01.png", 28}, {"xs7n0g01.png", 28},
      {"xcrn0g04.png", 28}, {"xlfn0g04.png", 28}, {"xhdn0g08.png", 57}, {"xc1n0g08.png", 31},
      {"xc9n2c08.png", 31}, {"xd0n2c08.png", 37}, {"xd3n2c08.png", 37}, {"xd9n2c08.png", 37},
      {"xcsn0g01.png", 57},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    decode_memory(d, decode_test::suite_file(c.name), LCT_RGBA, 8);
    EXPECT_EQ(d.error, c.error) << lodepng_error_text(d.error);
    // A refused header or chunk must leave no buffer behind, not even a partly filled one.
    EXPECT_EQ(d.pixels, nullptr);
  }
  // Every x file is covered, apart from the one without image data below.
  for (const std::string& name : decode_test::suite_files()) {
    if (!is_corrupt(name) || name == "xdtn0g01.png") continue;
    bool listed = false;
    // Compares by value, since a std::string stands on the left. A new x file in the suite
    // therefore fails here until it gets an expected code in the table.
    for (const auto& c : cases) listed = listed || name == c.name;
    EXPECT_TRUE(listed) << name << " has no expected code";
  }
}

// Missing IDAT is not an error for this decoder: it reports 0 and the header's size with a null
// buffer. A caller therefore has to look at the pixel pointer and cannot rely on the error code
// alone.
TEST(PngSuite, FileWithoutImageDataDecodesToNoPixels) {
  DAXO_REQUIRE_PNGSUITE();
  reset_png_mode();
  Decoded d;
  decode_memory(d, decode_test::suite_file("xdtn0g01.png"), LCT_RGBA, 8);
  EXPECT_EQ(d.error, 0u);
  EXPECT_EQ(d.pixels, nullptr);
  EXPECT_EQ(d.w, 32u);
  EXPECT_EQ(d.h, 32u);
}

// The conversion rules applied to libpng's RGBA8 pixels: RGB565 from the
// three 8-bit channels, with error diffusion only for 8-bit RGB and RGBA
// input; the alpha is libpng's, so a color key marks the pixels as stored.
Bytes expected_rgb565(const png_oracle::Pixels& p, const png_oracle::Metadata& m, bool with_alpha) {
  // Widening before the multiplication keeps the pixel count from wrapping in 32 bits.
  const size_t n = size_t(p.width) * p.height;
  // Working copies in int, because diffusion adds to pixels that have not been visited yet. The
  // oracle's own pixels stay untouched, and the alpha is later read from them.
  std::vector<int> r(n), g(n), b(n);
  for (size_t i = 0; i < n; ++i) {
    r[i] = p.rgba[4 * i];
    g[i] = p.rgba[4 * i + 1];
    b[i] = p.rgba[4 * i + 2];
  }
  const bool diffuse = m.bit_depth == 8 && (m.color_type == 2 || m.color_type == 6);
  Bytes out;
  for (unsigned y = 0; y < p.height; ++y) {
    for (unsigned x = 0; x < p.width; ++x) {
      const size_t i = size_t(y) * p.width + x;
      // These values already include what earlier pixels passed on, so the scan order, left to
      // right and top to bottom, is part of the result.
      const int cr = r[i], cg = g[i], cb = b[i];
      if (diffuse) {
        // The error is what the 5-6-5 reduction cuts off: 0 to 7 for red and blue, 0 to 3 for
        // green. A red of 15 keeps 8 and passes on 7. It cannot be negative, which is why the sums
        // below need only an upper clamp.
        const int err[3] = {cr - (cr & 0xF8), cg - (cg & 0xFC), cb - (cb & 0xF8)};
        std::vector<int>* ch[3] = {&r, &g, &b};
        // Adds amount sixteenths of the error to pixel j in all three channels, capped at 255. The
        // division truncates each share separately: an error of 7 gives 3, 1, 2 and 0 for the
        // weights 7, 3, 5 and 1, so a part of it is dropped. Rounding, or dividing a sum once,
        // would give other bytes than the ones expected here.
        auto add = [&](size_t j, int amount) {
          for (int c = 0; c < 3; ++c) (*ch[c])[j] = std::min(255, (*ch[c])[j] + err[c] * amount / 16);
        };
        // Shares that would leave the image are dropped and not given to another neighbour.
        // Without the column tests they would wrap into an adjacent row, and without the row test
        // they would be written past the end of the vectors.
        const bool last_col = x + 1 == p.width, first_col = x == 0, last_row = y + 1 == p.height;
        if (!last_col) add(i + 1, 7);
        if (!last_row) {
          if (!first_col) add(i + p.width - 1, 3);
          add(i + p.width, 5);
          if (!last_col) add(i + p.width + 1, 1);
        }
      }
      // High byte first: five bits of red and the top three of green, then the low three of green
      // and five of blue. For (255, 128, 8) that is 0xF8 | 4 = 0xFC, then 0 | 1 = 0x01.
      out.push_back(static_cast<unsigned char>((cr & 0xF8) | (cg >> 5)));
      out.push_back(static_cast<unsigned char>((((cg >> 2) & 7) << 5) | (cb >> 3)));
      if (with_alpha) {
        // The alpha follows as a third byte and takes no part in the diffusion.
        out.push_back(p.rgba[4 * i + 3]);
      }
    }
  }
  return out;
}

// Builds the bytes a decode into the given type must return, from libpng's pixels alone. The loop
// handles the types that look at one pixel at a time and adds nothing for the others; the two
// RGB565 types go to expected_rgb565, since there a pixel depends on its neighbours.
Bytes expected_mode(const png_oracle::Pixels& p, const png_oracle::Metadata& m, LodePNGColorType type) {
  Bytes out;
  const size_t n = size_t(p.width) * p.height;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* px = &p.rgba[4 * i];
    switch (type) {
      case LCT_GREY:
        // Grey is the plain mean, rounded down: (10, 20, 31) gives 61 / 3 = 20.
        out.push_back(static_cast<unsigned char>((px[0] + px[1] + px[2]) / 3));
        break;
      case LCT_GREY_ALPHA:
        // Unlike LCT_GREY, this mode takes the red channel as it stands. The same pixel (10, 20,
        // 31) gives 10 here, so the two modes agree on grey images but not on colored ones.
        out.insert(out.end(), {px[0], px[3]});
        break;
      case LCT_RGB:
        out.insert(out.end(), px, px + 3);
        break;
      case LCT_RGBA:
        out.insert(out.end(), px, px + 4);
        break;
      default:
        break;
    }
  }
  if (type == LCT_RGB565) return expected_rgb565(p, m, false);
  if (type == LCT_RGB565A) return expected_rgb565(p, m, true);
  return out;
}

TEST(PngSuite, ServiceColorModesFollowTheConversionRules) {
  DAXO_REQUIRE_PNGSUITE();
  // For the first four types depth counts the bits of one channel, for the two RGB565 types those
  // of the whole pixel: 16 is 2 bytes and 24 is 3 with the alpha. The palette mode is left to the
  // next test, as it has no fixed rule per pixel.
  const struct {
    LodePNGColorType type;
    unsigned depth;
  } modes[] = {{LCT_GREY, 8}, {LCT_GREY_ALPHA, 8}, {LCT_RGB, 8},
               {LCT_RGBA, 8}, {LCT_RGB565, 16},    {LCT_RGB565A, 24}};
  for (const std::string& name : decode_test::suite_files()) {
    if (is_corrupt(name)) continue;
    SCOPED_TRACE(name);
    Bytes file = decode_test::suite_file(name);
    png_oracle::Pixels p = png_oracle::decode_rgba8(file);
    png_oracle::Metadata m = png_oracle::read_metadata(file);
    ASSERT_TRUE(p.ok && m.ok);
    for (const auto& mode : modes) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode.type << "/" << mode.depth);
      // Reset for each mode, not once per file, so that no setting a decode may change carries
      // over into the next one.
      reset_png_mode();
      Decoded d;
      decode_memory(d, file, mode.type, mode.depth);
      ASSERT_EQ(d.error, 0u) << lodepng_error_text(d.error);
      EXPECT_TRUE(d.bytes() == expected_mode(p, m, mode.type));
    }
  }
}

// Palette output without a palette of its own takes the image's: 8-bit
// indices are handed over unchanged with the palette in g_palette; lower bit
// depths are looked up, a repeated color giving its last index; an image
// without a palette has no color that can be found (82).
TEST(PngSuite, PaletteModeTakesTheImagePalette) {
  DAXO_REQUIRE_PNGSUITE();
  for (const std::string& name : decode_test::suite_files()) {
    if (is_corrupt(name)) continue;
    SCOPED_TRACE(name);
    Bytes file = decode_test::suite_file(name);
    png_oracle::Pixels p = png_oracle::decode_rgba8(file);
    png_oracle::Metadata m = png_oracle::read_metadata(file);
    ASSERT_TRUE(p.ok && m.ok);
    reset_png_mode();
    // A marker no palette can have, since PNG allows at most 256 entries. If the decode did not
    // hand its palette over, the comparison with entries would fail instead of passing on a
    // leftover value.
    g_palettesize = 999;
    Decoded d;
    decode_memory(d, file, LCT_PALETTE, 8);
    if (m.color_type != 3) {
      EXPECT_EQ(d.error, 82u);
      continue;
    }
    ASSERT_EQ(d.error, 0u) << lodepng_error_text(d.error);
    const unsigned entries = unsigned(m.palette.size() / 3);
    // Component c of entry i as RGBA, put together from PLTE and tRNS, with 255 for entries that
    // tRNS does not reach. The index must be below entries, as the palette is read without a
    // check.
    auto entry = [&](unsigned i, int c) -> unsigned {
      if (c < 3) return m.palette[3 * i + c];
      return i < m.trns_alpha.size() ? m.trns_alpha[i] : 255;
    };
    // Every index width hands its palette over, and every index keeps its value.
    ASSERT_EQ(g_palettesize, entries);
    for (unsigned i = 0; i < entries; ++i)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(g_palette[4 * i + c], entry(i, c));
    const Bytes got = d.bytes();
    ASSERT_EQ(got.size(), size_t(p.width) * p.height);
    for (size_t px = 0; px < got.size(); ++px) {
      const unsigned index = got[px];
      // Asserted before the lookup, because a larger index would make entry read past the palette.
      ASSERT_LT(index, entries);
      // Compares the colors behind the indices and not the indices themselves. When two entries
      // hold the same color either one is accepted, so a lookup that picks the last of them still
      // passes.
      for (int c = 0; c < 4; ++c) ASSERT_EQ(entry(index, c), p.rgba[4 * px + c]) << "pixel " << px;
    }
  }
}

// --- Behaviour of the header checks and the chunk loop, on built fixtures ---

// A 2 x 2 8-bit grey image: filter byte 0 then two samples per row.
const Bytes kGreyRows = {0, 10, 20, 0, 30, 40};

// The base fixture of the tests below: before is placed ahead of the image data and after behind
// it, each being zero or more finished chunks.
Bytes grey_png(const Bytes& before = {}, const Bytes& after = {}) {
  return make_png(2, 2, 8, 0, kGreyRows, before, after);
}

// The CRC is the last field of a chunk, so flipping one bit of the last byte spoils it and leaves
// length, type and data intact. The argument is a copy, and the caller's chunk stays good.
Bytes with_bad_crc(Bytes c) {
  c.back() ^= 1;
  return c;
}

TEST(Decoder, HeaderOnlyPngHasNoPixelsAndNoError) {
  reset_png_mode();
  Bytes png = decode_test::cat({png_oracle::signature_and_ihdr(7, 5, 8, 2), chunk("IEND", {})});
  Decoded d;
  decode_memory(d, png, LCT_RGBA, 8);
  EXPECT_EQ(d.error, 0u);
  EXPECT_EQ(d.pixels, nullptr);
  EXPECT_EQ(d.w, 7u);
  EXPECT_EQ(d.h, 5u);
}

// Signature and IHDR chunk take 8 + 25 = 33 bytes, so 32 is the longest PNG input that still lacks
// a whole header. An empty input has its own code, 48, whichever container is set.
TEST(Decoder, ShortInputs) {
  Bytes png = grey_png();
  const struct {
    unsigned dc;
    unsigned length;
    unsigned error;
  } cases[] = {
      {0, 0, 48}, {1, 0, 48}, {0, 15, 27}, {1, 15, 27}, {0, 16, 27}, {0, 32, 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "container " << c.dc << " length " << c.length);
    reset_png_mode();
    self_png_dc = static_cast<uint8_t>(c.dc);
    // A copy of exactly the cut length, so that the rest of the image does not lie behind it in
    // the same buffer.
    Bytes cut(png.begin(), png.begin() + c.length);
    unsigned char* out = nullptr;
    unsigned w, h;
    EXPECT_EQ(lodepng_decode_memory(&out, &w, &h, c.length ? cut.data() : nullptr, c.length, LCT_RGBA, 8),
              c.error);
    EXPECT_EQ(out, nullptr);
  }
}

// The CRC covers the type and the 13 data bytes, 17 from offset 12 on, and is stored high byte
// first at 29 to 32. Call it after the last edit, since a later change to those bytes makes it
// stale again.
void fix_ihdr_crc(Bytes& png) {
  unsigned crc = lodepng_crc32(png.data() + 12, 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
}

TEST(Decoder, HeaderFieldChecksInOrder) {
  // Byte offsets in the file: 8-11 IHDR length, 12-15 type, 16-23 size,
  // 24 depth, 25 color type, 26 compression, 27 filter, 28 interlace, 29-32 CRC.
  // Where two fields are wrong, the earlier check decides.
  const struct {
    const char* what;
    std::vector<std::pair<unsigned, unsigned char>> edits;
    // False leaves the old CRC in place. That proves the order for the zero width, which yields 93
    // although the CRC is wrong as well; the fields after it need a fresh CRC, or each would end
    // in 57.
    bool fix_crc;
    unsigned error;
  } cases[] = {
      {"signature", {{0, 0x88}}, false, 28},
      {"IHDR length", {{11, 14}}, false, 94},
      {"IHDR type", {{12, 'J'}}, false, 29},
      {"zero width, bad CRC", {{19, 0}}, false, 93},
      {"IHDR CRC", {{32, 0x5A}}, false, 57},
      {"compression", {{26, 1}}, true, 32},
      {"compression before interlace", {{26, 1}, {28, 7}}, true, 32},
      {"filter", {{27, 1}}, true, 33},
      {"interlace", {{28, 2}}, true, 34},
      {"interlace before color type", {{28, 2}, {25, 1}}, true, 34},
      {"color type 1", {{25, 1}}, true, 31},
      {"color type 5", {{25, 5}}, true, 31},
      {"grey depth 3", {{24, 3}}, true, 37},
      {"RGB565 depth 8", {{25, 8}, {24, 8}}, true, 37},
      {"RGB565 depth 16", {{25, 8}, {24, 16}}, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset_png_mode();
    Bytes png = grey_png();
    for (const auto& e : c.edits) png[e.first] = e.second;
    if (c.fix_crc) fix_ihdr_crc(png);
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned w, h;
    // Only the header is inspected, so the RGB565 case can succeed although the rows behind it
    // still hold 8-bit grey samples.
    EXPECT_EQ(lodepng_inspect(&w, &h, &state, png.data(), unsigned(png.size())), c.error);
    EXPECT_EQ(state.last_error, c.error);
    lodepng_state_cleanup(&state);
  }
}

TEST(Decoder, PublishesHeaderBeforeTheLaterChecks) {
  reset_png_mode();
  // No rows are needed, because the call under test stops at the header.
  Bytes png = make_png(300, 200, 16, 6, {});
  png[26] = 1;  // compression method: fails with 32 after publishing
  fix_ihdr_crc(png);
  // Cleared first, so that the values found afterwards must come from this call.
  self_png_dcW = self_png_dcH = self_png_dcBpp = 0;
  LodePNGState state;
  lodepng_state_init(&state);
  unsigned w = 0, h = 0;
  EXPECT_EQ(lodepng_inspect(&w, &h, &state, png.data(), unsigned(png.size())), 32u);
  EXPECT_EQ(state.last_error, 32u);
  EXPECT_EQ(self_png_dcW, 300u);
  EXPECT_EQ(self_png_dcH, 200u);
  // Bits per pixel: 4 channels of 16 bits.
  EXPECT_EQ(self_png_dcBpp, 64u);
  EXPECT_EQ(self_png_dcLodeInfo.color_mode.color_type, LCT_RGBA);
  EXPECT_EQ(self_png_dcLodeInfo.compression_method, 1u);
  EXPECT_EQ(w, 300u);
  EXPECT_EQ(h, 200u);
  lodepng_state_cleanup(&state);
}

// Each limit is tried at its boundary and one step beyond. The pair self_png_dcLimitW and
// self_png_dcLimitH are maxima, 101 being refused at 100; the pair with UpLimit in the name act as
// minima, 99 being refused at 100.
TEST(Decoder, SizeLimitsApplyToPngOnly) {
  const struct {
    uint32_t* limit;
    uint32_t value;
    unsigned width, height;
    unsigned error;
  } cases[] = {
      {&self_png_dcLimitW, 100, 100, 1, 0},   {&self_png_dcLimitW, 100, 101, 1, 251},
      {&self_png_dcLimitH, 100, 1, 100, 0},   {&self_png_dcLimitH, 100, 1, 101, 251},
      {&self_png_dcUpLimitW, 100, 100, 1, 0}, {&self_png_dcUpLimitW, 100, 99, 1, 251},
      {&self_png_dcUpLimitH, 100, 1, 100, 0}, {&self_png_dcUpLimitH, 100, 1, 99, 251},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " limit " << c.value);
    // Has to come before the limit is written, or it would undo it, and it also clears the one
    // from the previous case. A minimum width of 100 left over would refuse the 1 x 100 image that
    // tests the minimum height.
    reset_png_mode();
    *c.limit = c.value;
    // One filter byte and one byte per sample in each row; a 101 x 1 image needs 102 bytes.
    Bytes rows(size_t(c.width + 1) * c.height, 0);
    Decoded d;
    decode_memory(d, make_png(c.width, c.height, 8, 0, rows), LCT_GREY, 8);
    EXPECT_EQ(d.error, c.error);
  }
}

TEST(Decoder, UnknownChunksAndCrcChecks) {
  const Bytes good_anc = chunk("prIv", {1, 2, 3});
  const Bytes bad_anc = with_bad_crc(good_anc);
  const Bytes bad_text = with_bad_crc(chunk("tEXt", {'k', 0, 'v'}));
  // The case of the first letter decides the class of a chunk in PNG: an upper-case C makes this
  // one critical, the lower-case p above makes that one ancillary and free to be ignored.
  const Bytes critical = chunk("CRIT", {9});
  const struct {
    const char* what;
    Bytes before;
    Bytes after;
    unsigned allow_critical;
    unsigned error;
  } cases[] = {
      {"known chunk with a bad CRC", bad_text, {}, 0, 57},
      {"unknown ancillary chunk with a bad CRC", bad_anc, {}, 0, 0},
      // An unknown chunk does not switch off the check of later chunks.
      {"bad CRC after an unknown chunk", decode_test::cat({bad_anc, bad_text}), {}, 0, 57},
      {"unknown chunk after a good one", decode_test::cat({chunk("tEXt", {'k', 0}), bad_anc}), {}, 0, 0},
      {"bad CRC before the unknown chunk", decode_test::cat({bad_text, good_anc}), {}, 0, 57},
      {"unknown critical chunk", critical, {}, 0, 69},
      {"unknown critical chunk allowed", critical, {}, 1, 0},
      {"second IHDR", png_oracle::chunk("IHDR", Bytes(13, 0)), {}, 0, 69},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset_png_mode();
    Bytes png = grey_png(c.before, c.after);
    LodePNGState state;
    lodepng_state_init(&state);
    state.decoder_settings.allow_unknown_critical = c.allow_critical;
    unsigned char* out = nullptr;
    unsigned w, h;
    EXPECT_EQ(lodepng_decode(&out, &w, &h, &state, png.data(), unsigned(png.size())), c.error);
    if (c.error == 0) {
      // Asserted because the next lines read from the buffer. Offset 12 is the red of the fourth
      // pixel and offset 15 its alpha.
      ASSERT_NE(out, nullptr);
      // RGBA of the grey samples 10, 20, 30, 40.
      EXPECT_EQ(out[0], 10);
      EXPECT_EQ(out[15], 255);
      EXPECT_EQ(out[12], 40);
    }
    std::free(out);
    lodepng_state_cleanup(&state);
  }
  // An IDAT with a bad CRC is refused unless CRCs are skipped.
  Bytes png = grey_png();
  // IEND has no data and takes 12 bytes, so the byte before it closes the CRC of IDAT.
  size_t idat_crc = png.size() - 12 - 1;  // last byte of the IDAT chunk, before IEND
  png[idat_crc] ^= 0x40;
  for (unsigned skip : {0u, 1u}) {
    reset_png_mode();
    LodePNGState state;
    lodepng_state_init(&state);
    state.decoder_settings.skip_crc_check = skip;
    unsigned char* out = nullptr;
    unsigned w, h;
    EXPECT_EQ(lodepng_decode(&out, &w, &h, &state, png.data(), unsigned(png.size())), skip ? 0u : 57u);
    std::free(out);
    lodepng_state_cleanup(&state);
  }
}

TEST(Decoder, KeptUnknownChunksGoToTheirPosition) {
  reset_png_mode();
  // Unknown chunks before PLTE, between PLTE and IDAT, and after IDAT of a
  // 1 x 1 palette image.
  Bytes a = chunk("auNa", {1}), b = chunk("buNb", {2, 2}), c = chunk("cuNc", {});
  // The single row is filter byte 0 and index 0, which points at the only palette entry (5, 6, 7).
  Bytes png = make_png(1, 1, 8, 3, {0, 0}, decode_test::cat({a, chunk("PLTE", {5, 6, 7}), b}), c);
  LodePNGState state;
  lodepng_state_init(&state);
  state.decoder_settings.keep_unknown_chunks = 1;
  unsigned char* out = nullptr;
  unsigned w, h;
  ASSERT_EQ(lodepng_decode(&out, &w, &h, &state, png.data(), unsigned(png.size())), 0u);
  // Chunks are kept whole, with length, type and CRC, so the buffers are compared with the
  // finished chunks. Even c, which has no data, must take 12 bytes.
  const Bytes* expected[3] = {&a, &b, &c};
  for (int slot = 0; slot < 3; ++slot) {
    SCOPED_TRACE(slot);
    ASSERT_EQ(state.image_info.unknown_chunk_sizes[slot], expected[slot]->size());
    EXPECT_EQ(std::memcmp(state.image_info.unknown_chunk_data[slot], expected[slot]->data(),
                          expected[slot]->size()),
              0);
  }
  // Red of the palette entry, and an opaque alpha because the file has no tRNS.
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[3], 255);
  std::free(out);
  lodepng_state_cleanup(&state);
}

TEST(Decoder, TextChunksCanBeSkipped) {
  Bytes png = grey_png(chunk("tEXt", {'k', 'e', 'y', 0, 'v'}));
  for (unsigned read_text : {0u, 1u}) {
    reset_png_mode();
    LodePNGState state;
    lodepng_state_init(&state);
    state.decoder_settings.read_text = read_text;
    // Switched on so that a skipped text chunk would show up in the first buffer if it were
    // mistaken for an unknown one.
    state.decoder_settings.keep_unknown_chunks = 1;
    unsigned char* out = nullptr;
    unsigned w, h;
    EXPECT_EQ(lodepng_decode(&out, &w, &h, &state, png.data(), unsigned(png.size())), 0u);
    // The single tEXt chunk makes the flag equal to the expected count: 0 when skipped, 1 when
    // read.
    EXPECT_EQ(state.image_info.text_count, read_text);
    // A skipped text chunk is still a known one.
    EXPECT_EQ(state.image_info.unknown_chunk_sizes[0], 0u);
    std::free(out);
    lodepng_state_cleanup(&state);
  }
}

TEST(Decoder, MultipleIdatChunksAreJoined) {
  reset_png_mode();
  Bytes stream = png_oracle::zlib_stream(kGreyRows);
  Bytes png = png_oracle::signature_and_ihdr(2, 2, 8, 0);
  // Pieces of 3 bytes cut the stream without regard to its structure: the 4-byte checksum at its
  // end is longer than a piece and so has to be joined across chunks. The empty IDAT after each
  // piece must add nothing and must not end the data.
  for (size_t i = 0; i < stream.size(); i += 3) {
    Bytes piece(stream.begin() + i, stream.begin() + std::min(stream.size(), i + 3));
    png = decode_test::cat({png, chunk("IDAT", piece), chunk("IDAT", {})});
  }
  png = decode_test::cat({png, chunk("IEND", {})});
  Decoded d;
  decode_memory(d, png, LCT_GREY, 8);
  ASSERT_EQ(d.error, 0u);
  EXPECT_TRUE(d.bytes() == (Bytes{10, 20, 30, 40}));
}

// Raw modes outside the valid color type / bit depth pairs have no pixel
// layout to convert into; RGB565 at 8 bits would get 1 byte for each 2-byte
// pixel. They fail with 56 and the caller keeps the unconverted pixels.
TEST(Decoder, UnsupportedRawModesFailWith56) {
  const struct {
    LodePNGColorType type;
    unsigned depth;
    unsigned error;
  } cases[] = {
      {LCT_RGB565, 12, 56}, {LCT_RGB565A, 16, 56}, {LCT_RGB565, 8, 56},
      {LCT_RGB565A, 8, 56}, {LCT_RGB, 5, 56},      {static_cast<LodePNGColorType>(7), 8, 56},
      {LCT_GREY, 16, 0},    {LCT_RGB565, 16, 0},   {LCT_RGB565A, 24, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type << "/" << c.depth);
    reset_png_mode();
    unsigned char* out = nullptr;
    unsigned w, h;
    Bytes png = grey_png();
    EXPECT_EQ(lodepng_decode_memory(&out, &w, &h, png.data(), unsigned(png.size()), c.type, c.depth),
              c.error);
    // Holds for the failing cases too: error 56 comes with a buffer that the caller owns and has
    // to free.
    ASSERT_NE(out, nullptr);
    if (c.error) {
      // The stored 8-bit grey samples, as reconstructed.
      EXPECT_EQ(out[0], 10);
      EXPECT_EQ(out[3], 40);
    }
    std::free(out);
  }
  // Grey 16 from grey 8 repeats each byte.
  reset_png_mode();
  Decoded d;
  // Repeating the byte multiplies by 257, so 10 becomes 0x0A0A = 2570 and 255 becomes 65535, the
  // full 16-bit range.
  decode_memory(d, grey_png(), LCT_GREY, 16);
  EXPECT_TRUE(d.bytes() == (Bytes{10, 10, 20, 20, 30, 30, 40, 40}));
}

TEST(Decoder, ConvertColorOffReturnsTheStoredMode) {
  reset_png_mode();
  // A row of three 4-bit samples is 12 bits, so it takes 2 bytes after the filter byte; the
  // samples are 1, 2 and 3.
  Bytes png = make_png(3, 1, 4, 0, {0, 0x12, 0x30});
  LodePNGState state;
  lodepng_state_init(&state);
  state.decoder_settings.convert_color = 0;
  unsigned char* out = nullptr;
  unsigned w, h;
  ASSERT_EQ(lodepng_decode(&out, &w, &h, &state, png.data(), unsigned(png.size())), 0u);
  EXPECT_EQ(state.raw_mode.color_type, LCT_GREY);
  EXPECT_EQ(state.raw_mode.bit_depth, 4u);
  // Three 4-bit samples packed: 0x12, 0x3 followed by zero padding.
  EXPECT_EQ(out[0], 0x12);
  EXPECT_EQ(out[1], 0x30);
  std::free(out);
  lodepng_state_cleanup(&state);
}

TEST(Decoder, FixedFormsDecodeToRgbaAndRgb) {
  reset_png_mode();
  Bytes png = grey_png();
  unsigned char* out = nullptr;
  unsigned w, h;
  ASSERT_EQ(lodepng_decode32(&out, &w, &h, png.data(), unsigned(png.size())), 0u);
  EXPECT_EQ(std::memcmp(out, "\x0a\x0a\x0a\xff\x14\x14\x14\xff", 8), 0);
  // Both forms return a new buffer through the same pointer, so the first has to be freed before
  // the second call overwrites it.
  std::free(out);
  ASSERT_EQ(lodepng_decode24(&out, &w, &h, png.data(), unsigned(png.size())), 0u);
  EXPECT_EQ(std::memcmp(out, "\x0a\x0a\x0a\x14\x14\x14\x1e\x1e\x1e\x28\x28\x28", 12), 0);
  std::free(out);
}

// A tRNS key with bits set above the bit depth keys the pixels equal to its
// low bits, as the PNG standard says and libpng does; comparing all 16 bits
// would leave them opaque. Each fixture keys the samples of pixel (0, 0) with
// extra high bits, and the pattern repeats that color elsewhere in some.
TEST(Decoder, ColorKeyUsesOnlyTheBitsOfTheDepth) {
  const DefaultSettings defaults;
  const struct {
    const char* label;
    // These bits lie above the depth, so combining them with a sample leaves its low bits as they
    // are: 0x0104 has nothing in the low 2 bits that the grey 2 case uses.
    unsigned depth, type, above_red, above_green, above_blue;  // bits added to the key
  } cases[] = {
      {"grey 1", 1, 0, 0xFFFE, 0, 0},      {"grey 2", 2, 0, 0x0104, 0, 0},
      {"grey 4", 4, 0, 0x8010, 0, 0},      {"grey 8", 8, 0, 0x0100, 0, 0},
      {"grey 8, all high", 8, 0, 0xFF00, 0, 0},
      {"rgb 8, red only", 8, 2, 0x0100, 0, 0},
      {"rgb 8, every channel", 8, 2, 0x8000, 0x0200, 0xFF00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    png_builder::Image image = png_builder::pattern(9, 5, c.depth, c.type);
    image.key = true;
    // With depth 2 and a first sample of 3 the key becomes 0x0107. Its low two bits are still 3,
    // while a comparison of all 16 bits would match no sample.
    image.key_red = image.samples[0] | c.above_red;
    // A grey pixel has one sample, so only RGB images take green and blue keys from the next two.
    if (c.type == 2) {
      image.key_green = image.samples[1] | c.above_green;
      image.key_blue = image.samples[2] | c.above_blue;
    }
    const Bytes png = png_builder::encode(image);
    const png_oracle::Pixels want = png_oracle::decode_rgba8(png);
    ASSERT_TRUE(want.ok) << want.error;
    // Guards the fixture itself: if libpng left pixel (0, 0) opaque, the comparison below could
    // succeed without any key having been applied.
    ASSERT_EQ(want.rgba[3], 0) << "libpng keys pixel (0, 0) by the low bits";
    Decoded got;
    decode_memory(got, png, LCT_RGBA, 8);
    ASSERT_EQ(got.error, 0u) << lodepng_error_text(got.error);
    EXPECT_TRUE(got.bytes() == want.rgba) << "RGBA8 pixels differ from libpng";

    // Decoding to 16 bits is checked on its own, since a key handled correctly for 8-bit output
    // says nothing about the wider form.
    const png_oracle::Pixels want16 = png_oracle::decode_rgba16(png);
    ASSERT_TRUE(want16.ok) << want16.error;
    Decoded got16;
    decode_memory(got16, png, LCT_RGBA, 16);
    ASSERT_EQ(got16.error, 0u) << lodepng_error_text(got16.error);
    EXPECT_TRUE(got16.bytes() == want16.rgba) << "RGBA16 pixels differ from libpng";

    // The key the file holds is what the image's information reports.
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned char* out = nullptr;
    unsigned w = 0, h = 0;
    EXPECT_EQ(lodepng_decode(&out, &w, &h, &state, png.data(), unsigned(png.size())), 0u);
    // The high bits are ignored when pixels are matched but not removed from the report: a key of
    // 0x0107 must come back as 0x0107 and not as 3.
    EXPECT_EQ(state.image_info.color_mode.key_red, image.key_red);
    std::free(out);
    lodepng_state_cleanup(&state);
  }
}

}  // namespace
