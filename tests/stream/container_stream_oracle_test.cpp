// The container's stream form, written by lodepng_zlib_compress and read back
// by lodepng_zlib_decompress in all four variants: the whole stream decodes
// to the scanlines and ends in their Adler-32; with row groups every group
// decodes alone (shared prefix plus the group's own bytes) to exactly its
// rows, which also proves that no back-reference crosses a group start; and
// truncated or damaged streams end in error codes, never in a crash.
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
#include "support/zlib_oracle.h"
#include "support/pngsuite_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Codes accepted when a damaged stream is read. Zero is left out on purpose, so a plain count()
// check also rejects a reported success; callers that allow success test for 0 separately.
const std::set<unsigned> kReaderErrors = {10, 11, 13, 14, 15, 16, 18, 20, 21, 23,
                                          49, 50, 51, 52, 53, 54, 55, 58, 64, 83};

// RFC 1950, written out plainly.
uint32_t adler32_of(const Bytes& data) {
  // Reducing after every byte keeps both sums below 65521, so the additions cannot overflow. For
  // the single byte 97, a = 1 + 97 = 98 and b = 0 + 98 = 98, giving 0x00620062.
  uint32_t a = 1, b = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// Nothing is bounds-checked here: the caller must make sure that at + 3 lies inside b.
uint32_t be32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

struct Image {
  std::string name;
  unsigned w, h, bpp;
  Bytes scanlines;  // filter bytes included unless the name says otherwise
};

Image synthetic(const std::string& name, unsigned w, unsigned h, unsigned bpp, bool filter_bytes,
                unsigned seed, bool identical_rows = false) {
  std::mt19937 rng(seed);
  Image img{name, w, h, bpp, {}};
  // Rounds up to whole bytes: 3 pixels of 4 bits are 12 bits, and (12 + 7) / 8 = 2 bytes, the last
  // 4 bits being fill.
  const unsigned row_bytes = (w * bpp + 7) / 8;
  Bytes row(row_bytes);
  for (unsigned y = 0; y < h; ++y) {
    if (!identical_rows || y == 0) {
      // Over two thirds of the bytes come out zero and the rest stay below 9, so the data
      // compresses well; the fixed seed makes each image repeatable.
      for (unsigned char& c : row) c = static_cast<unsigned char>(rng() % 3 == 0 ? rng() % 9 : 0);
    }
    // The filter byte cycles through 0 to 4, but stays 1 for identical rows. Otherwise the
    // scanlines would differ in their first byte and would no longer repeat exactly, which is what
    // tempts the encoder into references across a group start.
    if (filter_bytes) img.scanlines.push_back(static_cast<unsigned char>(identical_rows ? 1 : y % 5));
    img.scanlines.insert(img.scanlines.end(), row.begin(), row.end());
  }
  return img;
}

// A directory that cannot be opened gives an empty list, which the caller turns into a skipped
// test.
std::vector<Image> suite_images() {
  std::vector<Image> images;
  const std::string dir = test_support::pngsuite_dir();
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0 && n[0] != 'x') names.push_back(n);
    }
    closedir(d);
  }
  // readdir returns names in no fixed order; sorting keeps the order of cases the same between
  // runs.
  std::sort(names.begin(), names.end());
  // Indexed by PNG color type: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA. Types 1 and 5
  // do not exist and hold 0, which the loop below uses to skip them.
  static const unsigned kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  for (const std::string& n : names) {
    Bytes file, stream, scanlines;
    // 33 bytes are the 8-byte signature plus the 25-byte IHDR chunk, so the fixed header reads
    // below, up to index 28, stay in range.
    if (!zlib_oracle::read_file(dir + n, file) || file.size() < 33) continue;
    // IHDR is the first chunk: width, height, depth, color type, ..., interlace.
    const unsigned w = be32(file, 16), h = be32(file, 20), depth = file[24], type = file[25];
    // Interlaced files are skipped because their data is stored in passes, not as h equal
    // scanlines. The type > 6 test must come before the kChannels lookup to keep the index in
    // range.
    if (file[28] != 0 || type > 6 || kChannels[type] == 0) continue;
    if (!zlib_oracle::png_idat(file, stream, scanlines)) continue;
    images.push_back({n, w, h, depth * kChannels[type], scanlines});
  }
  return images;
}

struct Stream {
  unsigned error;
  Bytes bytes;
  unsigned rows, groups, group_size;
};

// The codec takes its variant, row count and image size from global settings, so each test starts
// and ends with a reset to keep one test's choices out of the next.
class ContainerStream : public ::testing::Test {
 protected:
  void SetUp() override {
    inital_parameter();
    OPTIONAL_PALETTE_SIZE = 0;
  }
  void TearDown() override { inital_parameter(); }

  // Variants combine two switches: 1 has neither, 2 has row groups, 3 has one shared Huffman
  // description, and 4 has both. Every setting is written again on each call, since the encoder
  // may change the row count.
  Stream compress(const Image& img, unsigned variant, unsigned rows, unsigned block_type = 2) {
    self_png_ec = 1;
    self_png_ecMultiBlock = (variant == 2 || variant == 4) ? 1 : 0;
    self_png_ecOneHuffcode = (variant == 3 || variant == 4) ? 1 : 0;
    self_png_ecRowSize = rows;
    self_png_ecBlockSize = 0xFFFFFFFFu;
    self_png_ecW = img.w;
    self_png_ecH = img.h;
    self_png_ecBpp = img.bpp;
    LodePNGCompressSettings settings;
    lodepng_compress_settings_init(&settings);
    settings.block_type = block_type;
    unsigned char* out = nullptr;
    unsigned size = 0;
    unsigned error = lodepng_zlib_compress(&out, &size, img.scanlines.data(),
                                           static_cast<unsigned>(img.scanlines.size()), &settings);
    // The row count, group count and group size are read back from the globals after the call,
    // because the encoder settles them while compressing. Asking for 32 rows of a 1-row image, for
    // instance, must come back as 1.
    Stream s{error, Bytes(out, out + size), self_png_ecRowSize, self_png_ecBlockNum, self_png_ecUsedBlockSize};
    std::free(out);
    return s;
  }

  // The reader's side: the decoder hands over what follows the offset table.
  unsigned decompress(const Bytes& in, unsigned variant, unsigned indicated, unsigned skip_adler,
                      Bytes* out) {
    self_png_dc = 1;
    self_png_dcMultiBlock = (variant == 2 || variant == 4) ? 1 : 0;
    self_png_dcOneHuffcode = (variant == 3 || variant == 4) ? 1 : 0;
    self_png_dcIndicatedLineBlock = indicated;
    LodePNGDecompressSettings settings;
    lodepng_decompress_settings_init(&settings);
    settings.skip_adler_check = skip_adler;
    unsigned char* data = nullptr;
    unsigned size = 0;
    unsigned error = lodepng_zlib_decompress(&data, &size, in.data(), static_cast<unsigned>(in.size()), &settings);
    out->assign(data, data + size);
    std::free(data);
    // Put back so that the next call starts from decoding the whole stream and not from one group.
    self_png_dc = 0;
    self_png_dcIndicatedLineBlock = 0xFFFFFFFFu;
    return error;
  }

  // Every check of one stream; `what` names the case in failures.
  void check_round_trip(const Image& img, unsigned variant, unsigned rows, unsigned block_type,
                        const std::string& what) {
    Stream s = compress(img, variant, rows, block_type);
    ASSERT_EQ(s.error, 0u) << what;
    ASSERT_GE(s.bytes.size(), 4u) << what;
    const Bytes& b = s.bytes;
    EXPECT_EQ(be32(b, b.size() - 4), adler32_of(img.scanlines)) << what;

    const bool groups = variant == 2 || variant == 4;
    // One header word, then one 4-byte offset for each group: 3 groups make a 16-byte table.
    // Variants 1 and 3 have no table.
    const size_t table_end = groups ? 4 + 4 * size_t(s.groups) : 0;
    if (groups) {
      ASSERT_GE(b.size(), table_end + 4) << what;
      // Rows per group sit in the high half and the group count in the low half: 4 rows and 6
      // groups read 0x00040006.
      EXPECT_EQ(be32(b, 0), (s.rows << 16) | s.groups) << what;
      EXPECT_EQ(s.rows, std::min(rows, img.h)) << what;
    }
    Bytes whole;
    ASSERT_EQ(decompress(Bytes(b.begin() + table_end, b.end()), variant, 0xFFFFFFFFu, 0, &whole), 0u)
        << what;
    ASSERT_EQ(whole, img.scanlines) << what;
    if (!groups) return;

    // Stored offsets are 16 larger than the index into b, so 16 comes off each one. The bytes
    // between the table and the first group are the shared prefix, which must be empty in variant
    // 2.
    const size_t prefix_end = be32(b, 4) - 16;
    ASSERT_GE(prefix_end, table_end) << what;
    if (variant == 2) {
      EXPECT_EQ(prefix_end, table_end) << what;
    }
    const Bytes prefix(b.begin() + table_end, b.begin() + prefix_end);
    const size_t total = img.scanlines.size();
    for (unsigned g = 0; g < s.groups; ++g) {
      const size_t from = be32(b, 4 + 4 * g) - 16;
      // A group ends where the next one starts, and the last ends before the 4-byte Adler-32. For
      // g = 1 the two offsets are read at 8 and 12.
      const size_t to = g + 1 < s.groups ? be32(b, 8 + 4 * g) - 16 : b.size() - 4;
      ASSERT_LE(from, to) << what;
      ASSERT_LE(to, b.size()) << what;
      Bytes input = prefix;
      input.insert(input.end(), b.begin() + from, b.begin() + to);
      Bytes alone;
      // The group is chosen by its first row, so group 2 of 4-row groups is row 8. The checksum is
      // skipped because it covers the whole image and is not part of this input.
      ASSERT_EQ(decompress(input, variant, g * s.rows, 1, &alone), 0u) << what << ", group " << g;
      const size_t first = size_t(g) * s.group_size;
      // The last group may be short. The 37x23 grey image has 38-byte scanlines, 874 bytes in all;
      // with 4 rows a group is 152 bytes, and group 5 runs from 760 to min(874, 912) = 874, its 3
      // remaining rows.
      const size_t last = std::min(total, first + s.group_size);
      ASSERT_EQ(alone, Bytes(img.scanlines.begin() + first, img.scanlines.begin() + last))
          << what << ", group " << g;
    }
  }
};

TEST_F(ContainerStream, AllVariantsOnSyntheticImages) {
  const std::vector<Image> images = {
      synthetic("grey 37x23", 37, 23, 8, true, 1),
      synthetic("RGB565 100x50", 100, 50, 16, true, 2),
      synthetic("RGB 64x40 without filter bytes", 64, 40, 24, false, 3),
      synthetic("RGBA 20x9", 20, 9, 32, true, 4),
      synthetic("RGB565A 33x17", 33, 17, 24, true, 5),
      synthetic("identical rows 30x16", 30, 16, 24, true, 6, true),
      // Rows ending in fill bits: groups are still whole scanlines.
      synthetic("4-bit 3x7", 3, 7, 4, true, 7),
      synthetic("1-bit 13x11", 13, 11, 1, true, 8),
      synthetic("one row", 50, 1, 8, true, 9),
  };
  for (const Image& img : images) {
    for (unsigned variant = 1; variant <= 4; ++variant) {
      // One row makes every scanline its own group, 3 and 4 leave short last groups at several
      // heights, and 32 exceeds most heights, so the row count is cut to the image.
      for (unsigned rows : {1u, 3u, 4u, 32u}) {
        for (unsigned type : {1u, 2u}) {
          // Fixed blocks carry no shared description, which the readers of
          // variants 3 and 4 expect before the first block.
          if (type == 1 && variant >= 3) continue;
          check_round_trip(img, variant, rows, type,
                           img.name + ", variant " + std::to_string(variant) + ", rows " +
                               std::to_string(rows) + ", type " + std::to_string(type));
        }
      }
    }
  }
}

TEST_F(ContainerStream, AllVariantsOnTheConformanceSuite) {
  const std::vector<Image> images = suite_images();
  if (images.empty()) GTEST_SKIP() << "PNG conformance suite not found at " << test_support::pngsuite_dir();
  for (const Image& img : images) {
    for (unsigned variant = 1; variant <= 4; ++variant) {
      // A 32-row image splits evenly into 8 groups of 4, but into four groups of 7 with 4 rows
      // left over.
      for (unsigned rows : {4u, 7u}) {
        check_round_trip(img, variant, rows, 2,
                         img.name + ", variant " + std::to_string(variant) + ", rows " + std::to_string(rows));
      }
    }
  }
}

TEST_F(ContainerStream, PaletteSizeShiftsEveryOffset) {
  const Image img = synthetic("grey 40x12", 40, 12, 8, true, 11);
  Stream plain = compress(img, 4, 4);
  // Only this setting changes between the two calls, so the table entries must move by exactly 64
  // while the bytes after the table stay the same.
  OPTIONAL_PALETTE_SIZE = 64;
  Stream shifted = compress(img, 4, 4);
  ASSERT_EQ(plain.error, 0u);
  ASSERT_EQ(shifted.error, 0u);
  ASSERT_EQ(plain.bytes.size(), shifted.bytes.size());
  for (unsigned g = 0; g < plain.groups; ++g) {
    EXPECT_EQ(be32(shifted.bytes, 4 + 4 * g), be32(plain.bytes, 4 + 4 * g) + 64);
  }
  EXPECT_EQ(Bytes(plain.bytes.begin() + 4 + 4 * plain.groups, plain.bytes.end()),
            Bytes(shifted.bytes.begin() + 4 + 4 * shifted.groups, shifted.bytes.end()));
}

TEST_F(ContainerStream, DamagedStreamsEndInErrorCodes) {
  const Image img = synthetic("RGB565 48x24", 48, 24, 16, true, 12);
  std::mt19937 rng(77);
  for (unsigned variant = 1; variant <= 4; ++variant) {
    Stream s = compress(img, variant, 4);
    ASSERT_EQ(s.error, 0u);
    const size_t start = (variant == 2 || variant == 4) ? 4 + 4 * size_t(s.groups) : 0;
    const Bytes data(s.bytes.begin() + start, s.bytes.end());
    Bytes out;
    // Every truncation fails: either a block is cut or the checksum is.
    for (size_t n = 0; n < data.size(); ++n) {
      // Success fails this check too, because 0 is not among the reader errors.
      unsigned error = decompress(Bytes(data.begin(), data.begin() + n), variant, 0xFFFFFFFFu, 0, &out);
      EXPECT_TRUE(kReaderErrors.count(error)) << "variant " << variant << ", prefix " << n << ": " << error;
    }
    // Flipped bits: any outcome but a crash; a reported success must be a
    // stream whose checksum still matches what came out.
    for (int t = 0; t < 300; ++t) {
      Bytes bad = data;
      // Flips one to three bits. Two flips can hit the same bit and cancel out, which is one way a
      // success below is legitimate.
      for (int k = 0; k < 1 + t % 3; ++k) bad[rng() % bad.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
      unsigned error = decompress(bad, variant, 0xFFFFFFFFu, 0, &out);
      EXPECT_TRUE(error == 0 || kReaderErrors.count(error)) << error;
      if (error == 0) {
        EXPECT_EQ(be32(bad, bad.size() - 4), adler32_of(out));
      }
      // One group alone from damaged bytes.
      error = decompress(bad, variant, 5, 1, &out);
      EXPECT_TRUE(error == 0 || kReaderErrors.count(error)) << error;
    }
  }
}

}  // namespace
