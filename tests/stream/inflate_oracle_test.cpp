// The zlib reader and inflater against system zlib: whatever zlib writes, at
// every level and strategy and with several windows and memory levels, we
// must inflate to the same bytes; every truncation and many corruptions of
// valid streams must end in one of our error codes (the sanitizer build
// turns any over-read, leak or hang into a failure), and whenever zlib still
// accepts a damaged stream we must produce exactly what zlib produces.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "convert/settings.h"
#include "stream/zlib.h"
#include "support/settings_guard.h"
#include "support/zlib_oracle.h"
#include "support/pngsuite_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;
using zlib_oracle::Params;
using zlib_oracle::Strategy;

const std::set<unsigned> kReaderErrors = {10, 11, 13, 14, 15, 16, 18, 20, 21, 23, 24, 25, 26,
                                          49, 50, 51, 52, 53, 54, 55, 58, 64, 83};

struct Result {
  unsigned error;
  Bytes out;
};

Result zlib_decompress(const Bytes& in, unsigned skip_adler = 0) {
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

Result raw_inflate(const Bytes& in) {
  LodePNGDecompressSettings settings;
  lodepng_decompress_settings_init(&settings);
  unsigned char* out = nullptr;
  unsigned outsize = 0;
  const unsigned error =
      lodepng_inflate(&out, &outsize, in.data(), static_cast<unsigned>(in.size()), &settings);
  Result r{error, Bytes(out, out + outsize)};
  std::free(out);
  return r;
}

struct Input {
  std::string name;
  Bytes data;
};

std::string pngsuite_dir() { return test_support::pngsuite_dir(); }

std::vector<std::string> pngsuite_files() {
  std::vector<std::string> names;
  if (DIR* d = opendir(pngsuite_dir().c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0) names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The filtered scanlines of a few real images, end to end: image data as
// PNG encoders leave it, zero runs, repeated rows and noise.
Bytes pngsuite_scanlines() {
  Bytes all;
  for (const std::string& name : pngsuite_files()) {
    Bytes file, stream, scanlines;
    if (name[0] == 'x') continue;  // the suite's deliberately broken files
    if (!zlib_oracle::read_file(pngsuite_dir() + name, file)) continue;
    if (zlib_oracle::png_idat(file, stream, scanlines)) {
      all.insert(all.end(), scanlines.begin(), scanlines.end());
    }
  }
  return all;
}

std::vector<Input> inputs() {
  std::mt19937 rng(1950);
  std::vector<Input> v;
  v.push_back({"empty", {}});
  v.push_back({"one byte", {0x5A}});
  v.push_back({"tiny", {'d', 'a', 'x', 'o', 0, 1, 2, 3}});
  v.push_back({"zeros", Bytes(70000, 0)});
  Bytes noise(40000);
  for (auto& b : noise) b = static_cast<unsigned char>(rng());
  v.push_back({"random", noise});
  static const char* words[] = {"pixel ", "row ", "group ", "huffman ", "the ", "of ",
                                "window ", "\n", "display ", "a "};
  Bytes text;
  while (text.size() < 50000) {
    const char* w = words[rng() % 10];
    text.insert(text.end(), w, w + std::char_traits<char>::length(w));
  }
  v.push_back({"text", text});
  // Rows of a gradient with a filter byte in front, as an encoder gives them.
  Bytes rows;
  for (unsigned y = 0; y < 120; ++y) {
    rows.push_back(static_cast<unsigned char>(y % 5));
    for (unsigned x = 0; x < 300; ++x) rows.push_back(static_cast<unsigned char>((x * 3 + y) ^ (x >> 4)));
  }
  v.push_back({"rows", rows});
  Bytes suite = pngsuite_scanlines();
  if (!suite.empty()) v.push_back({"pngsuite scanlines", suite});
  return v;
}

class InflateOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    self_png_dc = 0;
    self_png_dcMultiBlock = 0;
    self_png_dcOneHuffcode = 0;
  }

 private:
  SettingsGuard saved_;  // gives the settings back after TearDown
};

TEST_F(InflateOracle, EveryLevelAndStrategy) {
  const Strategy strategies[] = {Strategy::kDefault, Strategy::kFiltered, Strategy::kHuffmanOnly,
                                 Strategy::kRle, Strategy::kFixed};
  for (const Input& in : inputs()) {
    for (int level = 0; level <= 9; ++level) {
      for (Strategy s : strategies) {
        Params p;
        p.level = level;
        p.strategy = s;
        Bytes stream;
        ASSERT_TRUE(zlib_oracle::compress(in.data, p, stream));
        const Result r = zlib_decompress(stream);
        ASSERT_EQ(r.error, 0u) << in.name << " level " << level << " strategy " << int(s);
        ASSERT_TRUE(r.out == in.data) << in.name << " level " << level << " strategy " << int(s);
      }
    }
  }
}

TEST_F(InflateOracle, WindowsAndMemoryLevels) {
  for (const Input& in : inputs()) {
    for (int bits : {9, 10, 12, 15}) {
      for (int mem : {1, 5, 9}) {
        for (int level : {1, 6, 9}) {
          Params p;
          p.level = level;
          p.window_bits = bits;
          p.mem_level = mem;
          Bytes stream;
          ASSERT_TRUE(zlib_oracle::compress(in.data, p, stream));
          self_png_dcWinSize = 0;
          const Result r = zlib_decompress(stream);
          ASSERT_EQ(r.error, 0u) << in.name << " bits " << bits << " mem " << mem;
          ASSERT_TRUE(r.out == in.data) << in.name << " bits " << bits << " mem " << mem;
          // The header's window field is the window zlib used, minus 8.
          EXPECT_EQ(self_png_dcWinSize, 1u << bits) << in.name;

          // The same data as bare RFC 1951 through lodepng_inflate.
          ASSERT_TRUE(zlib_oracle::compress_raw(in.data, p, stream));
          const Result raw = raw_inflate(stream);
          ASSERT_EQ(raw.error, 0u) << in.name << " raw, bits " << bits;
          ASSERT_TRUE(raw.out == in.data) << in.name << " raw, bits " << bits;
        }
      }
    }
  }
}

TEST_F(InflateOracle, RealPngStreams) {
  const std::vector<std::string> files = pngsuite_files();
  if (files.empty()) GTEST_SKIP() << "PngSuite not found at " << pngsuite_dir();
  int checked = 0;
  for (const std::string& name : files) {
    Bytes file, stream, scanlines;
    ASSERT_TRUE(zlib_oracle::read_file(pngsuite_dir() + name, file)) << name;
    // The broken files of the suite are fine as long as we fail cleanly.
    const bool zlib_ok = zlib_oracle::png_idat(file, stream, scanlines);
    if (stream.empty()) continue;
    const Result r = zlib_decompress(stream);
    if (zlib_ok) {
      ++checked;
      EXPECT_EQ(r.error, 0u) << name;
      EXPECT_TRUE(r.out == scanlines) << name;
    } else {
      EXPECT_TRUE(r.error == 0 || kReaderErrors.count(r.error)) << name << ": " << r.error;
    }
  }
  EXPECT_GT(checked, 100);
}

TEST_F(InflateOracle, ContainerFormIsBareDeflateWithItsChecksum) {
  // Variant 1 of the container: RFC 1951 data, then the Adler-32, no header.
  self_png_dc = 1;
  for (const Input& in : inputs()) {
    Bytes raw, wrapped;
    Params p;
    ASSERT_TRUE(zlib_oracle::compress_raw(in.data, p, raw));
    ASSERT_TRUE(zlib_oracle::compress(in.data, p, wrapped));
    raw.insert(raw.end(), wrapped.end() - 4, wrapped.end());  // zlib's Adler-32
    Result r = zlib_decompress(raw);
    EXPECT_EQ(r.error, 0u) << in.name;
    EXPECT_TRUE(r.out == in.data) << in.name;
    raw.back() ^= 1;
    EXPECT_EQ(zlib_decompress(raw).error, 58u) << in.name;
    EXPECT_EQ(zlib_decompress(raw, 1).error, 0u) << in.name;
  }
}

// Valid streams of a few kinds, small enough to cut at every byte.
std::vector<Bytes> short_streams() {
  std::vector<Bytes> streams;
  std::mt19937 rng(1951);
  Bytes mixed;
  for (int i = 0; i < 3000; ++i) mixed.push_back(static_cast<unsigned char>(rng() % 7 ? 'a' + i % 5 : rng()));
  const Strategy strategies[] = {Strategy::kDefault, Strategy::kFixed, Strategy::kHuffmanOnly};
  for (int level : {0, 1, 9}) {
    for (Strategy s : strategies) {
      Params p;
      p.level = level;
      p.strategy = s;
      Bytes stream;
      if (zlib_oracle::compress(mixed, p, stream)) streams.push_back(stream);
    }
  }
  return streams;
}

TEST_F(InflateOracle, EveryTruncationEndsInAnError) {
  for (const Bytes& stream : short_streams()) {
    const Result whole = zlib_decompress(stream);
    ASSERT_EQ(whole.error, 0u);
    for (size_t n = 0; n < stream.size(); ++n) {
      const Result r = zlib_decompress(Bytes(stream.begin(), stream.begin() + n));
      ASSERT_TRUE(kReaderErrors.count(r.error)) << "prefix " << n << ": " << r.error;
      ASSERT_LE(r.out.size(), whole.out.size());
      ASSERT_TRUE(std::equal(r.out.begin(), r.out.end(), whole.out.begin())) << "prefix " << n;
    }
  }
}

TEST_F(InflateOracle, CorruptionsFailCleanlyOrMatchZlib) {
  std::mt19937 rng(1952);
  const std::vector<Bytes> streams = short_streams();
  int zlib_accepted = 0;
  for (int it = 0; it < 3000; ++it) {
    Bytes s = streams[it % streams.size()];
    switch (it % 3) {
      case 0:
        s[rng() % s.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
        break;
      case 1:
        for (int k = 0; k < 4; ++k) s[rng() % s.size()] = static_cast<unsigned char>(rng());
        break;
      case 2: {
        // Damage only the deflate data, away from the header and checksum.
        const size_t at = 2 + rng() % (s.size() - 6);
        s[at] ^= static_cast<unsigned char>(1u << (rng() % 8));
        break;
      }
    }
    const Result r = zlib_decompress(s);
    EXPECT_TRUE(r.error == 0 || kReaderErrors.count(r.error)) << it << ": " << r.error;
    Bytes expected;
    if (zlib_oracle::inflate_zlib(s, expected)) {
      ++zlib_accepted;
      EXPECT_EQ(r.error, 0u) << it;
      EXPECT_TRUE(r.out == expected) << it;
    }
    // The deflate data alone, without the checksum to catch damage.
    const Bytes body(s.begin() + 2, s.end() - 4);
    const Result raw = raw_inflate(body);
    EXPECT_TRUE(raw.error == 0 || kReaderErrors.count(raw.error)) << it << ": " << raw.error;
    if (zlib_oracle::inflate_raw(body, expected)) {
      EXPECT_EQ(raw.error, 0u) << it;
      EXPECT_TRUE(raw.out == expected) << it;
    }
  }
  EXPECT_GT(zlib_accepted, 0);
}

}  // namespace
