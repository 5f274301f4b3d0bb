// The zlib writer in PNG form against system zlib: whatever settings we are
// given (every power-of-two window, the three block types, matcher and lazy
// matching on and off, match limits, block splits), zlib must inflate our
// stream to exactly the input and accept its Adler-32. Inputs range from
// empty to the filtered scanlines of the PNG conformance suite.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert/settings.h"
#include "stream/zlib.h"
#include "support/zlib_oracle.h"
#include "support/pngsuite_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Input {
  std::string name;
  Bytes data;
};

std::string pngsuite_dir() { return test_support::pngsuite_dir(); }

// The filtered scanlines of every readable suite image, one after another.
Bytes pngsuite_scanlines() {
  std::vector<std::string> names;
  if (DIR* d = opendir(pngsuite_dir().c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0 && n[0] != 'x') names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  Bytes all;
  for (const std::string& name : names) {
    Bytes file, stream, scanlines;
    if (zlib_oracle::read_file(pngsuite_dir() + name, file) &&
        zlib_oracle::png_idat(file, stream, scanlines)) {
      all.insert(all.end(), scanlines.begin(), scanlines.end());
    }
  }
  return all;
}

const std::vector<Input>& inputs() {
  static const std::vector<Input> v = [] {
    std::mt19937 rng(1951);
    std::vector<Input> in;
    in.push_back({"empty", {}});
    in.push_back({"one byte", {0x5A}});
    in.push_back({"two bytes", {0, 0}});
    in.push_back({"tiny", {'d', 'a', 'x', 'o', 'd', 'a', 'x', 'o', 'd', 'a'}});
    in.push_back({"zeros", Bytes(70000, 0)});
    Bytes noise(40000);
    for (auto& b : noise) b = static_cast<unsigned char>(rng());
    in.push_back({"random", noise});
    static const char* words[] = {"pixel ", "row ", "group ", "huffman ", "the ", "of ",
                                  "window ", "\n", "display ", "a "};
    Bytes text;
    while (text.size() < 50000) {
      const char* w = words[rng() % 10];
      text.insert(text.end(), w, w + std::strlen(w));
    }
    in.push_back({"text", text});
    // Filtered-image-like: small values, zero runs, repeated rows.
    Bytes rows;
    Bytes row(301);
    for (int y = 0; y < 200; ++y) {
      if (y % 7 != 0) {
        for (size_t i = 0; i < row.size(); ++i) row[i] = (rng() % 4 == 0) ? static_cast<unsigned char>(rng() % 5) : 0;
        row[0] = static_cast<unsigned char>(y % 5);
      }
      rows.insert(rows.end(), row.begin(), row.end());
    }
    in.push_back({"scanline-like", rows});
    Bytes suite = pngsuite_scanlines();
    if (!suite.empty()) in.push_back({"pngsuite scanlines", suite});
    return in;
  }();
  return v;
}

const Bytes& input_named(const std::string& name) {
  for (const Input& in : inputs()) {
    if (in.name == name) return in.data;
  }
  static const Bytes none;
  ADD_FAILURE() << "no input " << name;
  return none;
}

class DeflateOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    inital_parameter();
    lodepng_compress_settings_init(&settings);
  }
  void TearDown() override { inital_parameter(); }

  // Compresses in PNG form and checks the stream with system zlib.
  void check(const Input& input, const std::string& what) {
    unsigned char* out = nullptr;
    unsigned size = 0;
    unsigned error = lodepng_zlib_compress(&out, &size, input.data.data(),
                                           static_cast<unsigned>(input.data.size()), &settings);
    Bytes stream(out, out + size);
    std::free(out);
    ASSERT_EQ(error, 0u) << input.name << ", " << what;
    ASSERT_GE(stream.size(), 6u);
    EXPECT_EQ(stream[0], 0x78) << input.name << ", " << what;
    EXPECT_EQ(stream[1], 0x01) << input.name << ", " << what;
    Bytes back;
    size_t consumed = 0;
    ASSERT_TRUE(zlib_oracle::inflate_zlib(stream, back, &consumed)) << input.name << ", " << what;
    EXPECT_EQ(back, input.data) << input.name << ", " << what;
    EXPECT_EQ(consumed, stream.size()) << "nothing after the Adler-32: " << input.name << ", " << what;
  }

  LodePNGCompressSettings settings;
};

TEST_F(DeflateOracle, EveryPowerOfTwoWindow) {
  for (unsigned window = 1; window <= 32768; window *= 2) {
    for (const Input& in : inputs()) {
      SetUp();
      settings.window_size = window;
      check(in, "window " + std::to_string(window));
      EXPECT_EQ(self_png_ecWinSize, window);
    }
  }
}

TEST_F(DeflateOracle, BlockTypesMatcherAndLazyMatching) {
  for (unsigned type : {0u, 1u, 2u}) {
    for (unsigned lz77 : {0u, 1u}) {
      for (unsigned lazy : {0u, 1u}) {
        for (const Input& in : inputs()) {
          SetUp();
          settings.block_type = type;
          settings.lz77_enabled = lz77;
          settings.lazy_matching = lazy;
          check(in, "type " + std::to_string(type) + " lz77 " + std::to_string(lz77) + " lazy " +
                        std::to_string(lazy));
        }
      }
    }
  }
}

TEST_F(DeflateOracle, MatchLimits) {
  struct Case {
    unsigned min_match, nice_match;
  } cases[] = {{3, 3}, {3, 16}, {4, 128}, {8, 258}, {3, 1000}, {258, 258}, {300, 258}, {0, 0}};
  for (const Case& c : cases) {
    for (const Input& in : inputs()) {
      SetUp();
      settings.min_match = c.min_match;
      settings.nice_match = c.nice_match;
      check(in, "min " + std::to_string(c.min_match) + " nice " + std::to_string(c.nice_match));
    }
  }
}

TEST_F(DeflateOracle, BlockSplits) {
  for (unsigned block_size : {1u, 7u, 1000u, 65535u, 65536u, 300000u, 0xFFFFFFFFu}) {
    for (const Input& in : inputs()) {
      // One-byte blocks each carry a code description: keep those inputs small.
      if (block_size < 100 && in.data.size() > 20000) continue;
      SetUp();
      self_png_ecBlockSize = block_size;
      check(in, "block size " + std::to_string(block_size));
      const unsigned expected = in.data.empty() ? 0u : std::min<unsigned>(block_size, static_cast<unsigned>(in.data.size()));
      EXPECT_EQ(self_png_ecUsedBlockSize, expected) << in.name;
      EXPECT_EQ(self_png_ecBlockSize, block_size) << in.name;
    }
  }
}

TEST_F(DeflateOracle, ContainerSwitchesDoNotAffectThePngForm) {
  // Row groups need the container form: with self_png_ec clear they are
  // switched off and the stream is a plain zlib stream.
  self_png_ecMultiBlock = 1;
  self_png_ecOneHuffcode = 1;
  self_png_ecW = 10;
  self_png_ecH = 10;
  self_png_ecBpp = 8;
  check({"scanline-like", input_named("scanline-like")}, "container switches");
  EXPECT_EQ(self_png_ecMultiBlock, 0u);
  EXPECT_EQ(self_png_ecRowSize, 0xFFFFFFFFu);
}

TEST_F(DeflateOracle, AppendsToTheGivenBuffer) {
  unsigned char* out = static_cast<unsigned char*>(std::malloc(3));
  std::memcpy(out, "IDA", 3);
  unsigned size = 3;
  const Bytes& text = input_named("text");
  ASSERT_EQ(lodepng_zlib_compress(&out, &size, text.data(), static_cast<unsigned>(text.size()), &settings), 0u);
  Bytes all(out, out + size);
  std::free(out);
  ASSERT_GT(all.size(), 3u);
  EXPECT_EQ(Bytes(all.begin(), all.begin() + 3), (Bytes{'I', 'D', 'A'}));
  Bytes back;
  ASSERT_TRUE(zlib_oracle::inflate_zlib(Bytes(all.begin() + 3, all.end()), back));
  EXPECT_EQ(back, text);
}

TEST_F(DeflateOracle, CompressesAboutAsWellAsZlibAtLevel9) {
  // Not a speed test: a matcher that silently loses matches still produces
  // valid streams, and only the size gives it away. zlib gets the same
  // window (2^13 = the default 8192).
  for (const Input& in : inputs()) {
    if (in.data.size() < 10000) continue;
    unsigned char* out = nullptr;
    unsigned size = 0;
    ASSERT_EQ(lodepng_zlib_compress(&out, &size, in.data.data(), static_cast<unsigned>(in.data.size()), &settings), 0u);
    std::free(out);
    zlib_oracle::Params p;
    p.level = 9;
    p.window_bits = 13;
    Bytes peer;
    ASSERT_TRUE(zlib_oracle::compress(in.data, p, peer));
    EXPECT_LE(size, peer.size() * 21 / 20 + 64) << in.name << ": " << size << " vs " << peer.size();
  }
}

TEST_F(DeflateOracle, RefusesBlockType3BeforeWritingAnything) {
  settings.block_type = 3;
  unsigned char* out = nullptr;
  unsigned size = 0;
  const unsigned char in[4] = {1, 2, 3, 4};
  EXPECT_EQ(lodepng_zlib_compress(&out, &size, in, 4, &settings), 61u);
  // The header is already there; the deflater itself wrote nothing.
  ASSERT_EQ(size, 2u);
  EXPECT_EQ(out[0], 0x78);
  std::free(out);
  out = nullptr;
  size = 0;
  EXPECT_EQ(lodepng_deflate(&out, &size, in, 4, &settings), 61u);
  EXPECT_EQ(size, 0u);
  std::free(out);
}

}  // namespace
