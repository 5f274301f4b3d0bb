// DAXO_EFFORT_BEST: the container keeps the default's header, palette and
// layout (variant 4, its window, 4 rows per group) and is never larger; it
// reads back to exactly the raw pixels as a whole and group by group
// (self_png_dcIndicatedLineBlock); zlib, given the shared code description
// in front of each group's block, inflates every group alone to the
// scanlines whose Adler-32 the stream ends with; and a walk of each group's
// symbols finds every distance within the header's window and the group. Inputs: generated PNG
// files of every color type and bit depth, through every format name.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conversion_check.h"
#include "convert/daxo_options.h"
#include "service_support.h"
#include "support/png_builder.h"
#include "support/zlib_oracle.h"

namespace {

using Bytes = std::vector<unsigned char>;
using service_test::be16;
using service_test::be32;

struct Converted {
  uint32_t reason = 0;
  Bytes bytes;
};

Converted convert_at(const Bytes& input, const char* name, int32_t force, int32_t compressed, int32_t effort) {
  daxo_options o;
  daxo_options_init(&o);
  o.format = name;
  o.force = force;
  o.compressed = compressed;
  o.effort = effort;
  unsigned char* out = nullptr;
  size_t length = 0;
  Converted c;
  c.reason = daxo_convert(input.data(), input.size(), &o, &out, &length);
  if (out) c.bytes.assign(out, out + length);
  free_daxo(&out);
  return c;
}

// A gradient with fine noise on the left, flat panels and a repeated motif on
// the right: a trial-chosen filter and a better parse both have room to win.
png_builder::Image scene(unsigned w, unsigned h, unsigned depth, unsigned type) {
  png_builder::Image im;
  im.width = w, im.height = h, im.bit_depth = depth, im.color_type = type;
  const unsigned top = (1u << depth) - 1;
  const unsigned n = png_builder::channels(type);
  uint32_t seed = 0x2545F491u ^ (w * 31 + h * 7 + depth * 3 + type);
  if (type == 3) {
    const unsigned entries = depth == 8 ? 200 : 1u << depth;
    for (unsigned i = 0; i < entries; ++i)
      im.palette.push_back({static_cast<unsigned char>(i * 37), static_cast<unsigned char>(255 - i * 11),
                            static_cast<unsigned char>(i * 5), static_cast<unsigned char>(i % 3 ? 255 : 128)});
  }
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const unsigned noise = seed >> 29;  // 0-7
      for (unsigned k = 0; k < n; ++k) {
        uint64_t v;
        if (x < w / 2) v = (uint64_t(x + y + 9 * k) * top) / (w / 2 + h + 18) + noise * top / 64;
        else if ((x / 6 + y / 5) % 3 == 0) v = uint64_t(top) * (k + 1) / (n + 1);
        else v = uint64_t((x * 3 + k) % 7) * top / 6;
        if (type == 3) v = (x + y * 3 + noise) % im.palette.size();
        im.samples.push_back(static_cast<unsigned>(v > top ? top : v));
        if (type == 3) break;
      }
    }
  }
  return im;
}

// LSB-first bits of a byte string, as deflate reads them.
struct BitReader {
  const Bytes& b;
  uint64_t pos;
  unsigned get(unsigned n) {
    unsigned v = 0;
    for (unsigned i = 0; i < n; ++i, ++pos) v |= unsigned(b[pos / 8] >> (pos % 8) & 1u) << i;
    return v;
  }
};

// A canonical code as RFC 1951 builds it from lengths: symbols by length,
// then by value, decoded a bit at a time.
struct Code {
  unsigned count[16] = {0};
  std::vector<unsigned> symbols;
  explicit Code(const std::vector<unsigned>& lengths) {
    for (unsigned len : lengths) ++count[len];
    count[0] = 0;
    for (unsigned len = 1; len < 16; ++len)
      for (unsigned s = 0; s < lengths.size(); ++s)
        if (lengths[s] == len) symbols.push_back(s);
  }
  int decode(BitReader& r) const {
    int code = 0, first = 0, index = 0;
    for (unsigned len = 1; len < 16; ++len) {
      code |= int(r.get(1));
      const int n = int(count[len]);
      if (code - n < first) return int(symbols[size_t(index + code - first)]);
      index += n;
      first = (first + n) << 1;
      code <<= 1;
    }
    return -1;
  }
};

// The shared code description at byte `at`: HLIT, HDIST, HCLEN, the
// code-length code, the run-length coded lengths; its length in bits.
struct SharedCode {
  std::vector<unsigned> litlen, distance;
  uint64_t bits = 0;
};

SharedCode read_shared_code(const Bytes& c, size_t at) {
  static const unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  BitReader r{c, uint64_t(at) * 8};
  const unsigned hlit = r.get(5) + 257, hdist = r.get(5) + 1, hclen = r.get(4) + 4;
  std::vector<unsigned> code_lengths(19, 0);
  for (unsigned i = 0; i < hclen; ++i) code_lengths[kOrder[i]] = r.get(3);
  const Code lengths_code(code_lengths);
  std::vector<unsigned> all;
  while (all.size() < hlit + hdist) {
    const int symbol = lengths_code.decode(r);
    if (symbol < 0) return {};
    if (symbol < 16) {
      all.push_back(unsigned(symbol));
      continue;
    }
    const unsigned repeat = symbol == 16 ? 3 + r.get(2) : symbol == 17 ? 3 + r.get(3) : 11 + r.get(7);
    const unsigned value = symbol == 16 && !all.empty() ? all.back() : 0;
    all.insert(all.end(), repeat, value);
  }
  SharedCode shared;
  shared.litlen.assign(all.begin(), all.begin() + hlit);
  shared.distance.assign(all.begin() + hlit, all.begin() + hlit + hdist);
  shared.bits = r.pos - uint64_t(at) * 8;
  return shared;
}

// Walks one group's symbols with the shared code: every distance within the
// window and inside the group; returns the bytes the group holds.
uint64_t walk_group(const Bytes& c, size_t start, const SharedCode& shared, uint32_t window) {
  static const unsigned kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const unsigned kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  const Code litlen(shared.litlen), distance(shared.distance);
  BitReader r{c, uint64_t(start) * 8 + 3};
  uint64_t at = 0;
  for (;;) {
    const int symbol = litlen.decode(r);
    if (symbol < 0 || symbol > 285) return 0;
    if (symbol < 256) {
      ++at;
      continue;
    }
    if (symbol == 256) return at;
    const unsigned li = unsigned(symbol) - 257;
    const uint64_t length = kLengthBase[li] + r.get(kLengthExtra[li]);
    const int ds = distance.decode(r);
    if (ds < 0 || ds > 29) return 0;
    const unsigned extra = ds < 4 ? 0 : unsigned(ds) / 2 - 1;
    const uint64_t base = ds < 4 ? unsigned(ds) + 1 : (uint64_t(2 + (ds & 1)) << extra) + 1;
    const uint64_t d = base + r.get(extra);
    EXPECT_LE(d, window) << "a distance beyond the window";
    EXPECT_LE(d, at) << "a distance before the group's first byte";
    at += length;
  }
}

// Each group as a standard deflate stream (BFINAL 1, BTYPE 2, the shared
// description, the group's symbols after its own three header bits),
// inflated by zlib; the groups' scanlines one after another.
Bytes scanlines_by_zlib(const Bytes& c, unsigned rows_per_group_bytes) {
  const unsigned type = c[4] & 15;
  const size_t entries = service_test::palette_entries(c);
  const size_t stream = 16 + (type == 3 ? 4 * entries : 0);
  const uint32_t groups = be16(c, stream + 2);
  const size_t table_end = stream + 4 + 4 * size_t(groups);
  const SharedCode code = read_shared_code(c, table_end);
  const uint64_t shared = code.bits;
  EXPECT_GT(shared, 0u);
  Bytes all;
  for (uint32_t g = 0; g < groups; ++g) {
    const size_t start = be32(c, stream + 4 + 4 * g);
    const size_t end = g + 1 < groups ? be32(c, stream + 8 + 4 * g) : c.size() - 4;
    EXPECT_EQ(start % 4, 0u);
    Bytes raw;
    uint64_t out_bits = 0;
    auto put = [&](unsigned bit) {
      if (out_bits % 8 == 0) raw.push_back(0);
      raw.back() |= static_cast<unsigned char>(bit << (out_bits++ % 8));
    };
    put(1), put(0), put(1);
    BitReader d{c, uint64_t(table_end) * 8};
    for (uint64_t i = 0; i < shared; ++i) put(d.get(1));
    BitReader s{c, uint64_t(start) * 8 + 3};
    while (s.pos < uint64_t(end) * 8) put(s.get(1));
    Bytes out;
    EXPECT_TRUE(zlib_oracle::inflate_raw(raw, out)) << "group " << g;
    EXPECT_TRUE(out.size() == rows_per_group_bytes || g + 1 == groups) << "group " << g;
    EXPECT_EQ(walk_group(c, start, code, be16(c, 6)), out.size()) << "group " << g;
    all.insert(all.end(), out.begin(), out.end());
  }
  return all;
}

void check_best(const Bytes& png, const char* name, int32_t forced) {
  const Converted plain = convert_at(png, name, forced, 1, DAXO_EFFORT_DEFAULT);
  const Converted best = convert_at(png, name, forced, 1, DAXO_EFFORT_BEST);
  EXPECT_EQ(best.reason, plain.reason);
  if (plain.reason) return;
  ASSERT_GE(best.bytes.size(), 4u + 20u);
  EXPECT_LE(best.bytes.size(), plain.bytes.size());
  EXPECT_TRUE(std::equal(plain.bytes.begin(), plain.bytes.begin() + 4, best.bytes.begin())) << "type word";
  const Bytes a = service_test::payload(plain.bytes), c = service_test::payload(best.bytes);
  EXPECT_EQ(be32(c, 0), c.size());
  EXPECT_TRUE(std::equal(a.begin() + 4, a.begin() + 16, c.begin() + 4)) << "header after the size";
  const size_t palette = 4 * service_test::palette_entries(a);
  EXPECT_TRUE(std::equal(a.begin() + 16, a.begin() + 16 + palette + 4, c.begin() + 16)) << "palette, row-group word";

  const Converted raw = convert_at(png, name, forced, 0, DAXO_EFFORT_DEFAULT);
  ASSERT_EQ(raw.reason, 0u);
  const Converted back = convert_at(c, name, forced, 0, DAXO_EFFORT_DEFAULT);
  EXPECT_EQ(back.bytes, raw.bytes) << "the whole-image decode of the best container";
  const uint32_t pixels = be16(c, 8) * be16(c, 10);
  ASSERT_GT(pixels, 0u);
  const unsigned bpp = unsigned((raw.bytes.size() - 4) / pixels);
  service_test::check_row_groups(c, service_test::payload(raw.bytes), bpp);

  const uint32_t width = be16(c, 8);
  const Bytes lines = scanlines_by_zlib(c, 4 * (width * bpp + 1));
  EXPECT_EQ(lines.size(), size_t(be16(c, 10)) * (width * bpp + 1));
  const uLong adler = adler32(adler32(0L, Z_NULL, 0), lines.data(), uInt(lines.size()));
  EXPECT_EQ(be32(c, c.size() - 4), uint32_t(adler)) << "the stream's Adler-32 is that of what zlib inflates";
}

TEST(BestEffort, EveryColorTypeAndFormatReadsBackToTheRawPixels) {
  const struct {
    unsigned type, depth;
  } kInputs[] = {{0, 1}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 2},
                 {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  for (const auto& in : kInputs) {
    for (const auto& wh : {std::make_pair(33u, 23u), std::make_pair(5u, 3u)}) {
      const Bytes png = png_builder::encode(scene(wh.first, wh.second, in.depth, in.type));
      for (const char* name : service_test::kFormatNames) {
        for (int32_t forced : {0, 1}) {
          SCOPED_TRACE("type " + std::to_string(in.type) + " depth " + std::to_string(in.depth) + " " +
                       std::to_string(wh.first) + "x" + std::to_string(wh.second) + " " + name +
                       (forced ? " forced" : ""));
          check_best(png, name, forced);
        }
      }
    }
  }
}

TEST(BestEffort, ImagesWithRoomToWinComeOutSmaller) {
  const Bytes png = png_builder::encode(scene(96, 64, 8, 6));
  for (const char* name : {"RGB565A", "RGB888A", "RGB565", "RGB_GREY_A"}) {
    SCOPED_TRACE(name);
    const Converted plain = convert_at(png, name, 1, 1, DAXO_EFFORT_DEFAULT);
    const Converted best = convert_at(png, name, 1, 1, DAXO_EFFORT_BEST);
    ASSERT_EQ(plain.reason, 0u);
    ASSERT_EQ(best.reason, 0u);
    EXPECT_LT(best.bytes.size(), plain.bytes.size());
    check_best(png, name, 1);
  }
}

TEST(BestEffort, GroupsLongerThanTheWindowKeepEveryDistanceInIt) {
  // 1100 RGBA pixels a row: a group of 4 rows is 17604 bytes, twice the
  // window of 8192 the header names.
  const Bytes png = png_builder::encode(scene(1100, 9, 8, 6));
  for (const char* name : {"RGB888A", "RGB565A"}) {
    SCOPED_TRACE(name);
    check_best(png, name, 1);
  }
}

TEST(BestEffort, AContainerInputIsRewrittenToo) {
  // A container converted again (the service's daxo input) takes the same
  // road: decoded, then encoded by the default writer and rewritten.
  const Bytes png = png_builder::encode(scene(40, 17, 8, 2));
  const Converted first = convert_at(png, "RGB565", 0, 1, DAXO_EFFORT_DEFAULT);
  ASSERT_EQ(first.reason, 0u);
  check_best(service_test::payload(first.bytes), "RGB565", 0);
}

}  // namespace
