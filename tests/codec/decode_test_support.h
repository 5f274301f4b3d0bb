// Helpers shared by the decoder's oracle tests: owned decode results, the
// PNG conformance suite's location, and tiny PNG fixtures built with zlib.
#ifndef DAXO_TESTS_CODEC_DECODE_TEST_SUPPORT_H
#define DAXO_TESTS_CODEC_DECODE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

#include "codec/chunks.h"
#include "codec/decoder.h"
#include "codec/errors.h"
#include "codec/state.h"
#include "convert/settings.h"
#include "support/png_oracle.h"
#include "support/pngsuite_dir.h"

namespace decode_test {

// Every tEXt/zTXt and iTXt that libpng read, in order, is in `info`, and
// nothing more.
inline void expect_texts_match(const LodePNGInfo& info, const png_oracle::Metadata& m) {
  // Two counters are needed because `info` keeps plain and international texts in separate arrays,
  // while `m.texts` mixes them in one list. For tEXt, iTXt, tEXt the loop checks plain 0,
  // international 0, then plain 1.
  unsigned plain = 0, international = 0;
  for (const png_oracle::Text& t : m.texts) {
    if (t.international) {
      // Must stop before the arrays are indexed out of range; a fatal failure returns from this
      // helper only, so the calling test goes on.
      ASSERT_LT(international, info.itext_count);
      EXPECT_EQ(info.itext_keywords[international], t.keyword);
      EXPECT_EQ(info.itext_languages[international], t.language);
      EXPECT_EQ(info.itext_translations[international], t.translated_keyword);
      EXPECT_EQ(info.itext_values[international], t.text);
      ++international;
    } else {
      ASSERT_LT(plain, info.text_count);
      EXPECT_EQ(info.text_keywords[plain], t.keyword);
      EXPECT_EQ(info.text_values[plain], t.text);
      ++plain;
    }
  }
  // The loop proves that nothing is missing; these equalities catch surplus entries in `info`.
  EXPECT_EQ(info.text_count, plain);
  EXPECT_EQ(info.itext_count, international);
}

inline const std::string& suite_dir() {
  // Looked up on the first call only, so the returned reference stays valid and every later caller
  // sees the same directory.
  static const std::string dir = test_support::pngsuite_dir();
  return dir;
}

// Sorted *.png names of the suite; empty when it is not there.
inline std::vector<std::string> suite_files() {
  std::vector<std::string> names;
  // A directory that cannot be opened leaves the list empty, which is what DAXO_REQUIRE_PNGSUITE
  // tests for.
  if (DIR* d = opendir(suite_dir().c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // The length test keeps `size() - 4` from wrapping on short names such as "." and also drops
      // a bare ".png".
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) names.push_back(name);
    }
    closedir(d);
  }
  // readdir promises no order; sorting makes runs repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// Has to be a macro: GTEST_SKIP returns from the function it expands in, so it must stand directly
// in the test body.
#define DAXO_REQUIRE_PNGSUITE()                                                            \
  do {                                                                                     \
    if (decode_test::suite_files().empty())                                                \
      GTEST_SKIP() << "PNG conformance suite not found at " << decode_test::suite_dir(); \
  } while (0)

// The name is appended to the directory as is, so suite_dir() has to end with a separator. A
// failed read is recorded but does not stop the test.
inline std::vector<unsigned char> suite_file(const std::string& name) {
  std::vector<unsigned char> bytes;
  EXPECT_TRUE(png_oracle::read_file(suite_dir() + name, bytes)) << name;
  return bytes;
}

// Owns the decoder's malloc'ed pixels; copying is deleted because two owners would free them
// twice.
struct Decoded {
  // Starts as an error, so a result that was never filled in cannot pass for a success.
  unsigned error = 1;
  unsigned w = 0, h = 0;
  unsigned char* pixels = nullptr;
  size_t size = 0;  // bytes the pixels occupy in the requested mode
  Decoded() = default;
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;
  ~Decoded() { std::free(pixels); }
  std::vector<unsigned char> bytes() const {
    return pixels ? std::vector<unsigned char>(pixels, pixels + size) : std::vector<unsigned char>();
  }
};

inline void decode_memory(Decoded& d, const std::vector<unsigned char>& in, LodePNGColorType type,
                          unsigned depth) {
  d.error = lodepng_decode_memory(&d.pixels, &d.w, &d.h, in.data(), unsigned(in.size()), type, depth);
  // Computed from the requested mode, not the file's own: 2 x 2 as RGBA 8 gives 16 bytes even for
  // a grey file.
  d.size = d.pixels ? lodepng_get_raw_size_lct(d.w, d.h, type, depth) : 0;
}

// A PNG with the given IHDR fields whose IDAT is zlib's stream of `scanlines`
// (filter bytes included); `before_idat` and `after_idat` are whole chunks.
inline std::vector<unsigned char> make_png(unsigned w, unsigned h, unsigned depth, unsigned type,
                                           const std::vector<unsigned char>& scanlines,
                                           const std::vector<unsigned char>& before_idat = {},
                                           const std::vector<unsigned char>& after_idat = {}) {
  // Nothing checks that the scanlines fit the declared size, so tests can declare huge images over
  // a few bytes. A matching 2 x 2 grey 8-bit image is {0, 1, 2, 0, 3, 4}: a filter byte, then two
  // pixels, per row. Signature and IHDR take 33 bytes, where the next chunk starts.
  std::vector<unsigned char> png = png_oracle::signature_and_ihdr(w, h, depth, type);
  png.insert(png.end(), before_idat.begin(), before_idat.end());
  std::vector<unsigned char> idat = png_oracle::chunk("IDAT", png_oracle::zlib_stream(scanlines));
  png.insert(png.end(), idat.begin(), idat.end());
  png.insert(png.end(), after_idat.begin(), after_idat.end());
  std::vector<unsigned char> iend = png_oracle::chunk("IEND", {});
  png.insert(png.end(), iend.begin(), iend.end());
  return png;
}

// Joins whole chunks in the given order, for instance to pass several as `before_idat`.
inline std::vector<unsigned char> cat(std::initializer_list<std::vector<unsigned char>> parts) {
  std::vector<unsigned char> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace decode_test

#endif
