// Text and ancillary chunk readers through the public decoder, on a fixture
// whose compressed texts come from system zlib; every value read must equal
// what libpng reads from the same file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "codec/decode_test_support.h"
#include "codec/decoder.h"
#include "codec/errors.h"
#include "codec/state.h"
#include "convert/settings.h"
#include "support/png_builder.h"
#include "support/png_oracle.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Long enough for several deflate blocks and for matches reaching far back.
std::string long_text() {
  std::string s;
  for (int i = 0; i < 20000; ++i) s += "line " + std::to_string(i * 7919 % 1000) + "\n";
  return s;
}

Bytes fixture() {
  const Bytes zero{0};
  Bytes extra = cat({
      png_oracle::chunk("tEXt", text_bytes(std::string("Title") + '\0' + "plain text")),
      png_oracle::chunk("zTXt", cat({text_bytes("Comment"), zero, zero,
                                     png_oracle::zlib_stream(text_bytes(long_text()))})),
      png_oracle::chunk("iTXt", cat({text_bytes("Description"), zero, Bytes{1, 0},
                                     text_bytes("de-CH"), zero, text_bytes("Beschreibung"), zero,
                                     png_oracle::zlib_stream(text_bytes("gr\xC3\xBC" "ezi"))})),
      png_oracle::chunk("iTXt", cat({text_bytes("Author"), zero, Bytes{0, 0}, text_bytes("en"),
                                     zero, zero, text_bytes("someone")})),
      png_oracle::chunk("tIME", Bytes{0x07, 0xE2, 6, 11, 23, 59, 60}),
  });
  // The PNG format places these two before the image data.
  Bytes early = cat({
      png_oracle::chunk("pHYs", Bytes{0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x14, 1}),
      // In the 8-bit sample range, which readers may enforce for bKGD.
      png_oracle::chunk("bKGD", Bytes{0x00, 0x12, 0x00, 0x34, 0x00, 0xFE}),
  });
  Bytes png = png_builder::encode(png_builder::pattern(3, 2, 8, 2));
  png.insert(png.end() - 12, extra.begin(), extra.end());  // before IEND
  png.insert(png.begin() + 33, early.begin(), early.end());  // after signature and IHDR
  return png;
}

TEST(ChunkReadersOracle, AncillaryChunksMatchLibpng) {
  inital_parameter();
  const Bytes png = fixture();
  const png_oracle::Metadata m = png_oracle::read_metadata(png);
  ASSERT_TRUE(m.ok) << m.error;
  ASSERT_EQ(m.texts.size(), 4u);

  LodePNGState state;
  lodepng_state_init(&state);
  unsigned char* pixels = nullptr;
  unsigned w = 0, h = 0;
  unsigned error = lodepng_decode(&pixels, &w, &h, &state, png.data(),
                                  static_cast<unsigned>(png.size()));
  free(pixels);
  ASSERT_EQ(error, 0u) << lodepng_error_text(error);
  const LodePNGInfo& info = state.image_info;

  decode_test::expect_texts_match(info, m);

  ASSERT_TRUE(m.has_time);
  ASSERT_TRUE(info.time_present);
  EXPECT_EQ(info.time_value.year, m.year);
  EXPECT_EQ(info.time_value.month, m.month);
  EXPECT_EQ(info.time_value.day, m.day);
  EXPECT_EQ(info.time_value.hour, m.hour);
  EXPECT_EQ(info.time_value.minute, m.minute);
  EXPECT_EQ(info.time_value.second, m.second);
  ASSERT_TRUE(m.has_phys);
  ASSERT_TRUE(info.physical_present);
  EXPECT_EQ(info.physical_x, m.phys_x);
  EXPECT_EQ(info.physical_y, m.phys_y);
  EXPECT_EQ(info.physical_unit, m.phys_unit);
  ASSERT_TRUE(m.has_bkgd);
  ASSERT_TRUE(info.background_present);
  EXPECT_EQ(info.background_red, m.bkgd_red);
  EXPECT_EQ(info.background_green, m.bkgd_green);
  EXPECT_EQ(info.background_blue, m.bkgd_blue);
  lodepng_state_cleanup(&state);
}

}  // namespace
