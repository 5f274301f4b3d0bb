// The type word in front of every output: code + width x 1024 + height x
// 2097152, least significant byte first; codes 1/2 before a container, 4/5
// before raw pixels, the higher one when the name holds a capital A.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "convert/png2daxo.h"
#include "convert/settings.h"

namespace {

struct WordCase {
  const char* name;
  uint32_t width, height;
  unsigned char bytes[4];
};

// Container words. 1 + 100*1024 + 50*2097152 = 104960001 = 0x06419001;
// 2 + 2047*1024 + 2047*2097152 = 0xFFFFFC02 (every size bit set);
// 2 + 1024 + 2097152 = 0x00200402; 1 + 2047*1024 + 2097152 = 0x003FFC01.
const WordCase kContainerWords[] = {
    {"RGB565", 100, 50, {0x01, 0x90, 0x41, 0x06}},
    {"RGB_GREY_A", 2047, 2047, {0x02, 0xFC, 0xFF, 0xFF}},
    {"RGB_PAL", 1, 1, {0x02, 0x04, 0x20, 0x00}},
    {"RGB_GREY", 2047, 1, {0x01, 0xFC, 0x3F, 0x00}},
};

TEST(Framing, ContainerGetsTheWordInFront) {
  const unsigned char body[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
  for (const WordCase& c : kContainerWords) {
    SCOPED_TRACE(c.name);
    unsigned char* out = static_cast<unsigned char*>(std::malloc(sizeof body));
    std::memcpy(out, body, sizeof body);
    self_png_ecW = c.width;
    self_png_ecH = c.height;
    ASSERT_EQ(output_daxo_bin_file(&out, c.name, sizeof body), sizeof body + 4);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), std::vector<unsigned char>(c.bytes, c.bytes + 4));
    EXPECT_EQ(std::memcmp(out + 4, body, sizeof body), 0);
    free_daxo(&out);
  }
}

// Raw words. 5 + 1024 + 2097152 = 0x00200405; 4 + 240*1024 + 320*2097152 =
// 0x2803C004; 4 + 2*1024 + 2*2097152 = 0x00400804; 4 + 1024 + 2047*2097152 =
// 0xFFE00404.
struct RawCase {
  const char* name;
  uint32_t width, height;
  uint8_t bytes_per_pixel;
  unsigned char bytes[4];
  uint32_t total;
};

const RawCase kRawWords[] = {
    {"RGB888A", 1, 1, 4, {0x05, 0x04, 0x20, 0x00}, 8},
    {"RGB565", 240, 320, 2, {0x04, 0xC0, 0x03, 0x28}, 153604},
    {"RGB565", 2, 2, 2, {0x04, 0x08, 0x40, 0x00}, 12},
    {"RGB_GREY", 1, 2047, 1, {0x04, 0x04, 0xE0, 0xFF}, 2051},
};

TEST(Framing, RawPixelsGetTheWordInTheirFreeBytes) {
  for (const RawCase& c : kRawWords) {
    SCOPED_TRACE(c.name);
    unsigned char* pixels = static_cast<unsigned char*>(std::malloc(c.total));
    std::memset(pixels + 4, 0x5A, c.total - 4);
    unsigned char* out = nullptr;
    ASSERT_EQ(output_pixel_bin_file(pixels, c.name, c.width, c.height, c.bytes_per_pixel, &out), c.total);
    EXPECT_EQ(out, pixels) << "raw output is handed over, not copied";
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), std::vector<unsigned char>(c.bytes, c.bytes + 4));
    EXPECT_EQ(out[4], 0x5A);
    EXPECT_EQ(out[c.total - 1], 0x5A);
    free_daxo(&out);
  }
}

TEST(Framing, SizesBeyondElevenBitsAreRefused) {
  // 2048 would spill into the next field (and height 2048 out of the word):
  // the word would describe another image, so nothing is framed.
  const uint32_t kSizes[][2] = {{2048, 1}, {1, 2048}, {4096, 4096}, {0xFFFFFFFF, 1}};
  for (const auto& size : kSizes) {
    SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
    unsigned char body[3] = {1, 2, 3};
    unsigned char* out = static_cast<unsigned char*>(std::malloc(sizeof body));
    std::memcpy(out, body, sizeof body);
    unsigned char* const before = out;
    self_png_ecW = size[0];
    self_png_ecH = size[1];
    EXPECT_EQ(output_daxo_bin_file(&out, "RGB565", sizeof body), 0u);
    EXPECT_EQ(out, before);
    EXPECT_EQ(std::memcmp(out, body, sizeof body), 0);
    free_daxo(&out);

    unsigned char pixels[8] = {0};
    unsigned char* raw = nullptr;
    EXPECT_EQ(output_pixel_bin_file(pixels, "RGB_GREY", size[0], size[1], 1, &raw), 0u);
    EXPECT_EQ(raw, nullptr);
  }
}

TEST(Framing, FreeDaxoReleasesButKeepsThePointer) {
  unsigned char* out = static_cast<unsigned char*>(std::malloc(4));
  unsigned char* const before = out;
  free_daxo(&out);
  EXPECT_EQ(out, before);
  out = nullptr;
  free_daxo(&out);
  free_daxo(nullptr);
}

}  // namespace
