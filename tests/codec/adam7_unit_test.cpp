// Adam7 and row padding: padding removal bit by bit and in place, the
// decoder's bit writer, and the pass geometry against the closed form.
#include <gtest/gtest.h>

#include <vector>

#include "codec/adam7.h"

using namespace daxo;

namespace {

using Bytes = std::vector<unsigned char>;

TEST(StripRowPadding, BitExactAcrossByteBoundaries) {
  // Rows of 5 bits out of 8: 10110|xxx, 01101|xxx, 11111|xxx with the x bits
  // set. Packed: 10110 01101 11111 0 = 1011 0011 | 0111 1111 0 -> 0xB3 0x7E.
  const Bytes in = {0xB7, 0x6F, 0xFF};
  Bytes out(2, 0xAA);
  strip_row_padding(out.data(), in.data(), 5, 8, 3);
  EXPECT_EQ(out, (Bytes{0xB3, 0x7E}));
  // In place, the output at the front of the input.
  Bytes buffer = in;
  strip_row_padding(buffer.data(), buffer.data(), 5, 8, 3);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2), (Bytes{0xB3, 0x7E}));
  // Whole bytes: a plain copy.
  Bytes whole(3);
  strip_row_padding(whole.data(), in.data(), 8, 8, 3);
  EXPECT_EQ(whole, in);
}

TEST(OrBitMsbFirst, SetsOnlyOnesAndAlwaysAdvances) {
  unsigned char bits[2] = {0, 0};
  unsigned pos = 0;
  for (unsigned char b : {1, 0, 1, 1, 0, 0, 0, 0, 1}) or_bit_msb_first(&pos, bits, b);
  EXPECT_EQ(pos, 9u);
  EXPECT_EQ(bits[0], 0xB0);
  EXPECT_EQ(bits[1], 0x80);
  pos = 0;
  or_bit_msb_first(&pos, bits, 0);  // a 0 leaves a set bit alone
  EXPECT_EQ(bits[0], 0xB0);
}

// Adam7 pass sizes in the closed form the decoder's size check is stated in,
// written out independently of adam7_pass_geometry.
unsigned adam7_filtered_size_closed_form(unsigned w, unsigned h, unsigned bpp) {
  const unsigned dims[7][2] = {{(w + 7) / 8, (h + 7) / 8}, {w > 4 ? (w + 3) / 8 : 0, (h + 7) / 8},
                               {(w + 3) / 4, (h + 3) / 8}, {w > 2 ? (w + 1) / 4 : 0, (h + 3) / 4},
                               {(w + 1) / 2, (h + 1) / 4}, {w > 1 ? w / 2 : 0, (h + 1) / 2},
                               {w, h / 2}};
  unsigned total = 0;
  for (const auto& d : dims) {
    if (d[0] == 0 || d[1] == 0) continue;
    total += d[1] * ((d[0] * bpp + 7) / 8 + 1);
  }
  return total;
}

TEST(Adam7Geometry, FilteredTotalMatchesTheClosedForm) {
  for (unsigned bpp : {1u, 2u, 4u, 8u, 24u, 64u}) {
    for (unsigned w = 1; w <= 20; ++w) {
      for (unsigned h = 1; h <= 20; ++h) {
        unsigned passw[7], passh[7], filtered[8], padded[8], packed[8];
        ASSERT_EQ(adam7_pass_geometry(passw, passh, filtered, padded, packed, w, h, bpp), 1u);
        EXPECT_EQ(filtered[7], adam7_filtered_size_closed_form(w, h, bpp)) << w << "x" << h << " bpp " << bpp;
        // Every pixel lands in exactly one pass.
        unsigned pixels = 0;
        for (int i = 0; i < 7; ++i) pixels += passw[i] * passh[i];
        EXPECT_EQ(pixels, w * h);
      }
    }
  }
}

}  // namespace
