// The zlib reader: header checks, the window it publishes, the Adler-32
// check and its switch, the container form without a header, and the hook.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "convert/settings.h"
#include "stream/zlib.h"
#include "stream/zlib_decompress.h"
#include "support/settings_guard.h"

using namespace daxo;

namespace {

using Bytes = std::vector<unsigned char>;

// A stored block holding "hello".
const Bytes kHelloBlock = {0x01, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o'};
// Adler-32 of "hello": s1 = 1 + 104 + 101 + 108 + 108 + 111 = 533 = 0x215;
// s2 = 105 + 206 + 314 + 422 + 533 = 1580 = 0x62C.
const Bytes kHelloAdler = {0x06, 0x2C, 0x02, 0x15};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct Result {
  unsigned error;
  Bytes out;
};

Result decompress(const Bytes& in, unsigned skip_adler = 0) {
  LodePNGDecompressSettings settings;
  lodepng_decompress_settings_init(&settings);
  settings.skip_adler_check = skip_adler;
  unsigned char* out = nullptr;
  unsigned outsize = 0;
  const unsigned error =
      lodepng_zlib_decompress(&out, &outsize, in.data(), static_cast<unsigned>(in.size()), &settings);
  Result r{error, Bytes(out, out + outsize)};
  std::free(out);
  return r;
}

class ZlibReader : public ::testing::Test {
 protected:
  void SetUp() override {
    self_png_dc = 0;
    self_png_dcOneHuffcode = 0;
    self_png_dcMultiBlock = 0;
  }

 private:
  SettingsGuard saved_;  // gives the settings back after TearDown
};

TEST_F(ZlibReader, HeaderChecks) {
  struct Case {
    const char* name;
    Bytes in;
    unsigned error;
    uint32_t window;  // published window, 0 when the header is refused
  } cases[] = {
      // 0x7801 = 30721 = 31 x 991.
      {"78 01: our own header", concat({{0x78, 0x01}, kHelloBlock, kHelloAdler}), 0, 32768},
      {"78 9C: valid check bits, level field 2", concat({{0x78, 0x9C}, kHelloBlock, kHelloAdler}), 0, 32768},
      // 0x2815 = 10261 = 31 x 331; window field 2: 2^(2 + 8).
      {"28 15: a 1 KiB window", concat({{0x28, 0x15}, kHelloBlock, kHelloAdler}), 0, 1024},
      {"78 00: check bits wrong", concat({{0x78, 0x00}, kHelloBlock, kHelloAdler}), 24, 0},
      // 0x7918 = 31000 = 31 x 1000, method 9.
      {"79 18: method 9", concat({{0x79, 0x18}, kHelloBlock, kHelloAdler}), 25, 0},
      // 0x881C = 34844 = 31 x 1124, window field 8.
      {"88 1C: window field 8", concat({{0x88, 0x1C}, kHelloBlock, kHelloAdler}), 25, 0},
      // 0x7820 = 30752 = 31 x 992, FDICT set.
      {"78 20: preset dictionary", concat({{0x78, 0x20}, kHelloBlock, kHelloAdler}), 26, 0},
      {"empty input", {}, 53, 0},
      {"one byte", {0x78}, 53, 0},
      {"header only: the inflater finds no block", {0x78, 0x01}, 52, 32768},
      {"inflater errors pass through", {0x78, 0x01, 0x07}, 20, 32768},
      {"wrong checksum", concat({{0x78, 0x01}, kHelloBlock, {0x06, 0x2C, 0x02, 0x16}}), 58, 32768},
  };
  for (const Case& c : cases) {
    self_png_dcWinSize = 0;
    const Result r = decompress(c.in);
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(self_png_dcWinSize, c.window) << c.name;
    if (c.error == 0) {
      EXPECT_EQ(r.out, Bytes({'h', 'e', 'l', 'l', 'o'})) << c.name;
    }
  }
}

// The checksum is read from the input's last 4 bytes, wherever the deflate
// data ends: bytes after the Adler-32 move the check onto them, and bytes
// between the final block and the checksum are passed over.
TEST_F(ZlibReader, ChecksumIsTheInputsLastFourBytes) {
  EXPECT_EQ(decompress(concat({{0x78, 0x01}, kHelloBlock, kHelloAdler, {0x00}})).error, 58u);
  EXPECT_EQ(decompress(concat({{0x78, 0x01}, kHelloBlock, kHelloAdler, {0x00}}), 1).error, 0u);
  const Result r = decompress(concat({{0x78, 0x01}, kHelloBlock, {0xAA, 0xBB}, kHelloAdler}));
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(r.out, Bytes({'h', 'e', 'l', 'l', 'o'}));
}

TEST_F(ZlibReader, ChecksumSwitchAndContainerForm) {
  const Bytes bad_sum = concat({{0x78, 0x01}, kHelloBlock, {0, 0, 0, 0}});
  EXPECT_EQ(decompress(bad_sum).error, 58u);
  EXPECT_EQ(decompress(bad_sum, 1).error, 0u);

  self_png_dc = 1;
  struct Case {
    const char* name;
    Bytes in;
    unsigned skip;
    unsigned error;
  } cases[] = {
      {"bare stream and its checksum", concat({kHelloBlock, kHelloAdler}), 0, 0},
      // 0x78 starts a stored block (BFINAL 0, BTYPE 00): LEN 0x0101, NLEN 0x0005.
      {"a zlib header is not skipped", concat({{0x78, 0x01}, kHelloBlock, kHelloAdler}), 0, 21},
      {"checksum checked", concat({kHelloBlock, {1, 2, 3, 4}}), 0, 58},
      {"checksum skipped", concat({kHelloBlock, {1, 2, 3, 4}}), 1, 0},
      // An empty fixed block (03 00) and the Adler-32 of nothing, 1.
      {"empty data", {0x03, 0x00, 0x00, 0x00, 0x00, 0x01}, 0, 0},
      // Two bytes inflate, but leave no room for a checksum to check.
      {"no room for the checksum", {0x03, 0x00}, 0, 53},
      {"no room, check skipped", {0x03, 0x00}, 1, 0},
      {"one byte", {0x03}, 1, 53},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decompress(c.in, c.skip).error, c.error) << c.name;
  }
}

TEST_F(ZlibReader, DecompressGoesThroughTheZlibHook) {
  LodePNGDecompressSettings settings;
  lodepng_decompress_settings_init(&settings);
  static unsigned calls;
  calls = 0;
  settings.zlib_hook = [](unsigned char** out, unsigned* outsize, const unsigned char*, unsigned,
                          const LodePNGDecompressSettings*) -> unsigned {
    ++calls;
    *out = static_cast<unsigned char*>(std::malloc(1));
    **out = 'Z';
    *outsize = 1;
    return 0;
  };
  const Bytes in = concat({{0x78, 0x01}, kHelloBlock, kHelloAdler});
  unsigned char* out = nullptr;
  unsigned outsize = 0;
  EXPECT_EQ(decompress_zlib_data(&out, &outsize, in.data(), static_cast<unsigned>(in.size()), &settings), 0u);
  EXPECT_EQ(calls, 1u);
  ASSERT_EQ(outsize, 1u);
  EXPECT_EQ(out[0], 'Z');
  std::free(out);

  settings.zlib_hook = nullptr;
  out = nullptr;
  outsize = 0;
  EXPECT_EQ(decompress_zlib_data(&out, &outsize, in.data(), static_cast<unsigned>(in.size()), &settings), 0u);
  EXPECT_EQ(Bytes(out, out + outsize), Bytes({'h', 'e', 'l', 'l', 'o'}));
  std::free(out);
}

}  // namespace
