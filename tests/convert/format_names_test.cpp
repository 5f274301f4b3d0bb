// The format-name stage: PNG or container detection, the alpha test on the
// header byte that holds the color type, the in-place alpha switch, and the
// two lookups of color type, bit depth and bytes per pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "convert/png2daxo.h"
#include "convert/settings.h"

namespace {

// Signature, IHDR length 13, "IHDR", width 1, height 1, bit depth 8, then the
// color type at byte 25: exactly the 26 bytes the detection may read.
std::vector<unsigned char> png_header(unsigned char color_type) {
  return {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
          0,   0,  0,  1,  0,  0,  0,  1,  8, color_type};
}

// A container header: variant 4 in the high nibble of byte 4, color type in
// the low one; padded to 26 bytes like every input the driver hands over.
std::vector<unsigned char> container_header(unsigned char color_type) {
  std::vector<unsigned char> h(26, 0);
  h[3] = 26;
  h[4] = static_cast<unsigned char>(0x40 | color_type);
  return h;
}

struct NameCase {
  bool png;
  unsigned char color_type;
  const char* given;
  uint8_t forced;
  const char* used;
  uint8_t bytes_per_pixel, color_type_out, bit_depth;
};

// Expected values: the seven-name table (bytes per pixel = bits / 8) and the
// switch pairs; a PNG palette counts as alpha, a container palette does not.
const NameCase kNameCases[] = {
    {true, 3, "RGB888", 0, "RGB888A", 4, 6, 8},
    {true, 3, "RGB888", 1, "RGB888", 3, 2, 8},
    {true, 2, "RGB888A", 0, "RGB888", 3, 2, 8},
    {true, 0, "RGB888A", 0, "RGB888", 3, 2, 8},
    {true, 4, "RGB888", 0, "RGB888A", 4, 6, 8},
    {true, 6, "RGB565", 0, "RGB565A", 3, 12, 24},
    {true, 2, "RGB565A", 0, "RGB565", 2, 8, 16},
    {true, 2, "RGB565A", 1, "RGB565A", 3, 12, 24},
    {true, 12, "RGB565", 0, "RGB565A", 3, 12, 24},
    {true, 6, "RGB_GREY", 0, "RGB_GREY", 1, 0, 8},
    {true, 6, "RGB_GREY", 1, "RGB_GREY", 1, 0, 8},
    {true, 0, "RGB_GREY_A", 0, "RGB_GREY_A", 2, 4, 8},
    {true, 6, "RGB_PAL", 0, "RGB_PAL", 1, 3, 8},
    {true, 2, "RGB_PAL", 0, "RGB_PAL", 1, 3, 8},
    {false, 3, "RGB888A", 0, "RGB888", 3, 2, 8},
    {false, 3, "RGB888A", 1, "RGB888A", 4, 6, 8},
    {false, 12, "RGB565", 0, "RGB565A", 3, 12, 24},
    {false, 8, "RGB565A", 0, "RGB565", 2, 8, 16},
    {false, 6, "RGB888", 0, "RGB888A", 4, 6, 8},
    {false, 4, "RGB565", 0, "RGB565A", 3, 12, 24},
    {false, 0, "RGB565A", 0, "RGB565", 2, 8, 16},
    {false, 3, "RGB_PAL", 0, "RGB_PAL", 1, 3, 8},
};

TEST(FormatNames, DetectionAlphaSwitchAndDecodeLookup) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(std::string(c.png ? "PNG" : "container") + " type " + std::to_string(c.color_type) + " " +
                 c.given + (c.forced ? " forced" : ""));
    const std::vector<unsigned char> input = c.png ? png_header(c.color_type) : container_header(c.color_type);
    char name[20] = {0};
    std::strcpy(name, c.given);
    g_mandatoryColorType = c.forced;
    self_png_dc = c.png ? 1 : 0;  // the opposite, so the detection must write it
    uint8_t bpp = 0, type = 0, depth = 0;
    ASSERT_EQ(initial_decode_daxo(input.data(), name, &bpp, &type, &depth), 0);
    EXPECT_EQ(self_png_dc, c.png ? 0 : 1);
    EXPECT_STREQ(name, c.used);
    EXPECT_EQ(bpp, c.bytes_per_pixel);
    EXPECT_EQ(type, c.color_type_out);
    EXPECT_EQ(depth, c.bit_depth);

    // The encoder side sees the switched name and must agree on the mode.
    uint8_t enc_type = 0, enc_depth = 0;
    ASSERT_EQ(get_encode_color_info(name, &enc_type, &enc_depth), 0);
    EXPECT_EQ(enc_type, c.color_type_out);
    EXPECT_EQ(enc_depth, c.bit_depth);
  }
  g_mandatoryColorType = 0;
}

TEST(FormatNames, AnyOtherInputIsAContainer) {
  // One changed byte anywhere in the signature makes it a container.
  for (size_t i = 0; i < 8; ++i) {
    std::vector<unsigned char> input = png_header(2);
    input[i] ^= 0x20;
    char name[20] = "RGB888";
    uint8_t bpp = 0, type = 0, depth = 0;
    self_png_dc = 0;
    ASSERT_EQ(initial_decode_daxo(input.data(), name, &bpp, &type, &depth), 0);
    EXPECT_EQ(self_png_dc, 1) << "byte " << i;
  }
}

TEST(FormatNames, UnknownNamesLeaveEverythingUnwritten) {
  // Lookups compare whole strings exactly; upper-casing is the driver's job.
  const char* const kUnknown[] = {"", "RGB565X", "RGB88", "rgb565", "RGB 565", "RGB888AA", "RGB_GREY_AA",
                                  "RGB_PA", "RGB_PAL ", "RGB565\xC3\xA9"};
  const std::vector<unsigned char> input = png_header(6);
  for (const char* unknown : kUnknown) {
    SCOPED_TRACE(unknown);
    char name[20] = {0};
    std::strcpy(name, unknown);
    g_mandatoryColorType = 0;
    uint8_t bpp = 0xEE, type = 0xEE, depth = 0xEE;
    EXPECT_EQ(initial_decode_daxo(input.data(), name, &bpp, &type, &depth), 255);
    EXPECT_STREQ(name, unknown);
    EXPECT_EQ(bpp, 0xEE);
    EXPECT_EQ(type, 0xEE);
    EXPECT_EQ(depth, 0xEE);
    EXPECT_EQ(get_encode_color_info(name, &type, &depth), -1);
    EXPECT_EQ(type, 0xEE);
    EXPECT_EQ(depth, 0xEE);
  }
}

}  // namespace
