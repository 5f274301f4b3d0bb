// Chunk readers: the size checks in their order with their codes, the values
// stored, and compressed texts built from a hand-written zlib stream. Every
// chunk body lives in a heap block of exactly its length, so the sanitizer
// build flags any read past the chunk.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "codec/chunk_readers.h"
#include "convert/settings.h"
#include "support/failing_alloc.h"
#include "stream/zlib.h"

using namespace daxo;

namespace {

// Owns a malloc copy of one chunk body for the length of a test. Copying is deleted because the
// destructor frees the block, so two owners of one pointer would free it twice.
class Body {
 public:
  explicit Body(const std::string& bytes) : size_(static_cast<unsigned>(bytes.size())) {
    // malloc(0) may return null, so an empty body still asks for one byte. data() then has an
    // address to pass on while size() stays 0, which lets the empty-chunk cases run the same way
    // as the others.
    data_ = static_cast<unsigned char*>(malloc(bytes.size() ? bytes.size() : 1));
    memcpy(data_, bytes.data(), bytes.size());
  }
  // Delegates to the string constructor, so there is one place that allocates and copies.
  explicit Body(const std::vector<unsigned char>& bytes)
      : Body(std::string(bytes.begin(), bytes.end())) {}
  ~Body() { free(data_); }
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;
  const unsigned char* data() const { return data_; }
  unsigned size() const { return size_; }

 private:
  unsigned char* data_;
  unsigned size_;
};

// Takes ints because a value such as 0xFF in a braced list of signed chars would be a narrowing
// error. The cast keeps the low eight bits, so 0xFA arrives in the chunk as the byte FA.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int v : list) s.push_back(static_cast<char>(v));
  return s;
}

// Built with an explicit count: a literal "\0" turned into a std::string stops at its first NUL
// and would add nothing to the body.
std::string nul() { return std::string(1, '\0'); }

// Pairs the init and cleanup of a LodePNGInfo, so texts or palette entries stored by a reader are
// released even when an ASSERT leaves the test early.
struct InfoOwner {
  LodePNGInfo info;
  explicit InfoOwner(unsigned color_type = LCT_RGBA) {
    lodepng_info_init(&info);
    // Set after the init so that the init cannot overwrite it. The parameter is a plain number,
    // which lets the tables pass 8 and 12 as well as the named types.
    info.color_mode.color_type = static_cast<LodePNGColorType>(color_type);
  }
  ~InfoOwner() { lodepng_info_cleanup(&info); }
};

// zlib stream holding "hello" in one stored block:
//   78 01           CMF: deflate, 32 KiB window; FLG: 0x7801 = 31 * 991, no dictionary
//   01              BFINAL 1, BTYPE 00 (stored), padding to the byte
//   05 00 FA FF     LEN 5, NLEN its ones' complement, both little-endian
//   h e l l o
//   06 2C 02 15     Adler-32: a = 1 + 532 = 0x215, b = 105 + 206 + 314 + 422 + 533 = 0x62C
std::string stored_hello() {
  // 7 header bytes, 5 text bytes and 4 checksum bytes make 16. Adler-32 is stored high byte first,
  // so the last byte is the low byte of a; a test below flips a bit there to spoil the checksum.
  return bytes({0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF}) + "hello" + bytes({0x06, 0x2C, 0x02, 0x15});
}

// Fixture for the readers that may inflate. Those depend on process-wide settings as well as on
// the settings member, so both are prepared anew for each test.
class ZlibReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset goes first, so that nothing it does can undo the choice of stream form on the next
    // line.
    inital_parameter();
    self_png_dc = 0;  // the PNG zlib form
    lodepng_decompress_settings_init(&settings);
  }
  // The globals outlive the fixture. Resetting them here keeps the form chosen in SetUp from
  // reaching later tests in the same program.
  void TearDown() override { inital_parameter(); }
  LodePNGDecompressSettings settings;
};

// --- PLTE ---

TEST(PlteChunk, EntriesAndSizeLimit) {
  std::string body770;
  // The cast wraps modulo 256, so neighbouring bytes always differ and a shifted or swapped
  // channel shows up in the comparison.
  for (int i = 0; i < 770; ++i) body770.push_back(static_cast<char>(i * 7));
  {
    LodePNGColorMode m;
    lodepng_color_mode_init(&m);
    Body b(body770);
    ASSERT_EQ(read_plte_chunk(&m, b.data(), b.size()), 0u);
    ASSERT_EQ(m.palette_size, 256u);  // 770 / 3, the last 2 bytes ignored
    // Entries take 3 bytes in the chunk but 4 in memory, hence the 3 * i against 4 * i. Entry 1
    // comes from body bytes 3, 4 and 5 and lands at palette[4] to palette[6]; PLTE carries no
    // alpha, so palette[7] must be 255.
    for (unsigned i = 0; i < 256; ++i) {
      ASSERT_EQ(m.palette[4 * i + 0], static_cast<unsigned char>((3 * i) * 7));
      ASSERT_EQ(m.palette[4 * i + 1], static_cast<unsigned char>((3 * i + 1) * 7));
      ASSERT_EQ(m.palette[4 * i + 2], static_cast<unsigned char>((3 * i + 2) * 7));
      ASSERT_EQ(m.palette[4 * i + 3], 255);
    }
    lodepng_color_mode_cleanup(&m);
  }
  {
    LodePNGColorMode m;
    lodepng_color_mode_init(&m);
    // One byte more makes 771 = 3 * 257, the smallest body that holds an entry too many.
    Body b(body770 + "x");
    EXPECT_EQ(read_plte_chunk(&m, b.data(), b.size()), 38u);
    // The error leaves the count at 257 instead of resetting it, so code that runs after a failed
    // read still sees the oversized palette. The next checks pin down what such a mode does.
    EXPECT_EQ(m.palette_size, 257u);
    EXPECT_EQ(lodepng_has_palette_alpha(&m), 1u);  // reads all 257 allocated entries
    LodePNGColorMode copy;
    lodepng_color_mode_init(&copy);
    // Copying a mode with more than 256 entries is refused with the same code, and so is adding
    // another entry below.
    EXPECT_EQ(lodepng_color_mode_copy(&copy, &m), 38u);
    EXPECT_EQ(lodepng_palette_add(&m, 0, 0, 0, 0), 38u);
    lodepng_color_mode_cleanup(&m);
  }
}

TEST(PlteChunk, ReplacesThePaletteAndLeavesRoomFor256) {
  LodePNGColorMode m;
  lodepng_color_mode_init(&m);
  // Two entries exist beforehand. A reader that appended would end with 3 entries, one that
  // replaces ends with 1.
  lodepng_palette_add(&m, 1, 1, 1, 1);
  lodepng_palette_add(&m, 2, 2, 2, 2);
  Body b(bytes({10, 20, 30, 40}));  // one entry, one stray byte
  ASSERT_EQ(read_plte_chunk(&m, b.data(), b.size()), 0u);
  ASSERT_EQ(m.palette_size, 1u);
  const unsigned char entry[4] = {10, 20, 30, 255};
  EXPECT_EQ(memcmp(m.palette, entry, 4), 0);
  // One entry is already there, so 255 more reach exactly 256. Each add must succeed after the
  // chunk was read, since the palette can still grow up to the limit.
  for (unsigned i = 1; i < 256; ++i) ASSERT_EQ(lodepng_palette_add(&m, 0, 0, 0, 0), 0u);

  // An empty PLTE is no error: 0 / 3 gives no entries, and the 256 from before are gone.
  Body empty(std::string{});
  ASSERT_EQ(read_plte_chunk(&m, empty.data(), empty.size()), 0u);
  EXPECT_EQ(m.palette_size, 0u);
  lodepng_color_mode_cleanup(&m);
}

// --- tRNS ---

TEST(TrnsChunk, SizeChecksPerColorType) {
  // palette_entries is how many entries exist before the tRNS is read, which matters because the
  // limit for color type 3 depends on it.
  struct Case {
    const char* name;
    unsigned color_type;
    unsigned palette_entries;
    std::string body;
    unsigned expected;
  };
  // The rule changes with the color type. A palette accepts up to one alpha per entry, so 1 byte
  // against 0 entries fails while 0 bytes against 0 entries passes. Grey needs exactly 2 bytes and
  // RGB exactly 6, each with its own code. The remaining types give 42 even for a length that
  // another type would accept.
  const Case cases[] = {
      {"palette, fewer alphas than entries", 3, 3, bytes({1, 2}), 0},
      {"palette, one alpha per entry", 3, 3, bytes({1, 2, 3}), 0},
      {"palette, more alphas than entries", 3, 3, bytes({1, 2, 3, 4}), 38},
      {"palette not read yet", 3, 0, bytes({1}), 38},
      {"palette not read yet, empty tRNS", 3, 0, "", 0},
      {"grey, 2 bytes", 0, 0, bytes({1, 2}), 0},
      {"grey, 4 bytes", 0, 0, bytes({1, 2, 3, 4}), 30},
      {"grey, empty", 0, 0, "", 30},
      {"rgb, 6 bytes", 2, 0, bytes({1, 2, 3, 4, 5, 6}), 0},
      {"rgb, 4 bytes", 2, 0, bytes({1, 2, 3, 4}), 41},
      {"rgba", 6, 0, bytes({1, 2, 3, 4}), 42},
      {"grey alpha", 4, 0, bytes({1, 2}), 42},
      {"rgb565", 8, 0, bytes({1, 2}), 42},
  };
  for (const Case& c : cases) {
    LodePNGColorMode m;
    lodepng_color_mode_init(&m);
    m.color_type = static_cast<LodePNGColorType>(c.color_type);
    // Fills the palette by hand, standing in for the PLTE chunk that has to come before tRNS.
    for (unsigned i = 0; i < c.palette_entries; ++i) lodepng_palette_add(&m, 0, 0, 0, 255);
    Body b(c.body);
    EXPECT_EQ(read_trns_chunk(&m, b.data(), b.size()), c.expected) << c.name;
    lodepng_color_mode_cleanup(&m);
  }
}

TEST(TrnsChunk, StoresAlphasAndKeys) {
  LodePNGColorMode pal;
  lodepng_color_mode_init(&pal);
  pal.color_type = LCT_PALETTE;
  for (int i = 0; i < 3; ++i) lodepng_palette_add(&pal, 9, 9, 9, 255);
  // Two alphas for three entries: alpha i goes to palette[4 * i + 3], that is to 3 and 7. The
  // third entry has none and keeps the 255 it was added with.
  Body alphas(bytes({0, 128}));
  ASSERT_EQ(read_trns_chunk(&pal, alphas.data(), alphas.size()), 0u);
  EXPECT_EQ(pal.palette[3], 0);
  EXPECT_EQ(pal.palette[7], 128);
  EXPECT_EQ(pal.palette[11], 255);
  // Palette transparency lives in the entries alone; the color key belongs to grey and RGB.
  EXPECT_EQ(pal.key_present, 0u);
  lodepng_color_mode_cleanup(&pal);

  LodePNGColorMode grey;
  lodepng_color_mode_init(&grey);
  grey.color_type = LCT_GREY;
  // Samples are 16 bits, high byte first: 0x12 * 256 + 0x34 = 0x1234. Grey has one sample, which
  // is copied into all three key fields.
  Body g(bytes({0x12, 0x34}));
  ASSERT_EQ(read_trns_chunk(&grey, g.data(), g.size()), 0u);
  EXPECT_EQ(grey.key_present, 1u);
  EXPECT_EQ(grey.key_red, 0x1234u);
  EXPECT_EQ(grey.key_green, 0x1234u);
  EXPECT_EQ(grey.key_blue, 0x1234u);

  LodePNGColorMode rgb;
  lodepng_color_mode_init(&rgb);
  rgb.color_type = LCT_RGB;
  // Three different samples reveal a swapped channel, and bytes above 0x7F reveal a sign extension
  // while the halves are joined.
  Body k(bytes({0x00, 0x01, 0xAB, 0xCD, 0xFF, 0xFE}));
  ASSERT_EQ(read_trns_chunk(&rgb, k.data(), k.size()), 0u);
  EXPECT_EQ(rgb.key_present, 1u);
  EXPECT_EQ(rgb.key_red, 0x0001u);
  EXPECT_EQ(rgb.key_green, 0xABCDu);
  EXPECT_EQ(rgb.key_blue, 0xFFFEu);
}

// --- bKGD ---

TEST(BkgdChunk, SizeChecksAndValuesPerColorType) {
  // present and the three colors are what the info must hold afterwards. In the failing and
  // ignored rows they are zero, so the reader must not have stored part of a value.
  struct Case {
    unsigned color_type;
    std::string body;
    unsigned expected, present, r, g, b;
  };
  // Color type 3 takes one index byte and grey, with or without alpha, one 16-bit sample; both are
  // copied to all three fields. RGB and RGBA take three samples, so 0x80 3 becomes 0x8003. A wrong
  // length gives 43, 44 or 45 by group. For types 8 and 12 the length is not judged: even 3 bytes
  // return 0.
  const Case cases[] = {
      {3, bytes({7}), 0, 1, 7, 7, 7},
      {3, bytes({7, 0}), 43, 0, 0, 0, 0},
      {0, bytes({0x01, 0x02}), 0, 1, 0x102, 0x102, 0x102},
      {4, bytes({0x01, 0x02}), 0, 1, 0x102, 0x102, 0x102},
      {0, bytes({1}), 44, 0, 0, 0, 0},
      {4, bytes({1, 2, 3, 4, 5, 6}), 44, 0, 0, 0, 0},
      {2, bytes({0, 1, 0, 2, 0x80, 3}), 0, 1, 1, 2, 0x8003},
      {6, bytes({0, 1, 0, 2, 0x80, 3}), 0, 1, 1, 2, 0x8003},
      {2, bytes({0, 1}), 45, 0, 0, 0, 0},
      {6, bytes({0, 1, 2, 3, 4, 5, 6}), 45, 0, 0, 0, 0},
      {8, bytes({0, 1}), 0, 0, 0, 0, 0},   // RGB565: ignored
      {12, bytes({1, 2, 3}), 0, 0, 0, 0, 0},  // RGB565 with alpha: ignored
  };
  for (const Case& c : cases) {
    InfoOwner o(c.color_type);
    Body body(c.body);
    // The rows have no name, so the color type and length identify the one that failed.
    SCOPED_TRACE("type " + std::to_string(c.color_type) + " length " +
                 std::to_string(c.body.size()));
    EXPECT_EQ(read_bkgd_chunk(&o.info, body.data(), body.size()), c.expected);
    EXPECT_EQ(o.info.background_present, c.present);
    EXPECT_EQ(o.info.background_red, c.r);
    EXPECT_EQ(o.info.background_green, c.g);
    EXPECT_EQ(o.info.background_blue, c.b);
  }
}

// --- tEXt ---

TEST(TextChunk, KeywordAndText) {
  // keyword and text are compared only when expected is 0.
  struct Case {
    const char* name;
    std::string body;
    unsigned expected;
    std::string keyword, text;
  };
  // The longest keyword accepted; appending one more k gives the shortest one that is too long.
  const std::string k79(79, 'k');
  // The first NUL splits keyword from text. Without one the whole chunk is the keyword and the
  // text is empty, which is valid as long as the keyword has 1 to 79 bytes. The length of the text
  // plays no part in the check.
  const Case cases[] = {
      {"plain", "Title" + nul() + "A picture", 0, "Title", "A picture"},
      {"empty text", "Title" + nul(), 0, "Title", ""},
      {"no NUL, 79-byte keyword", k79, 0, k79, ""},
      {"79-byte keyword and text", k79 + nul() + "t", 0, k79, "t"},
      // A stored string ends at its first NUL, as after a C string copy.
      {"NUL inside the text", "k" + nul() + "ab" + nul() + "cd", 0, "k", "ab"},
      {"80-byte keyword", k79 + "k" + nul() + "t", 89, "", ""},
      {"no NUL, 80-byte keyword", k79 + "k", 89, "", ""},
      {"empty keyword", nul() + "text", 89, "", ""},
      {"empty chunk", "", 89, "", ""},
  };
  for (const Case& c : cases) {
    InfoOwner o;
    Body b(c.body);
    ASSERT_EQ(read_text_chunk(&o.info, b.data(), b.size()), c.expected) << c.name;
    // A refused chunk must add no entry, so there is no element 0 to look at and the loop moves
    // on.
    if (c.expected) {
      EXPECT_EQ(o.info.text_count, 0u) << c.name;
      continue;
    }
    ASSERT_EQ(o.info.text_count, 1u) << c.name;
    // The right side is a std::string, so this compares characters and not pointers.
    EXPECT_EQ(o.info.text_keywords[0], c.keyword) << c.name;
    EXPECT_EQ(o.info.text_values[0], c.text) << c.name;
  }
}

TEST(TextChunk, AppendsToEarlierTexts) {
  InfoOwner o;
  // The entry already present takes index 0, so the checks at index 1 show that the reader adds
  // behind it and does not start over.
  lodepng_add_text(&o.info, "first", "1");
  Body b("second" + nul() + "2");
  ASSERT_EQ(read_text_chunk(&o.info, b.data(), b.size()), 0u);
  ASSERT_EQ(o.info.text_count, 2u);
  EXPECT_STREQ(o.info.text_keywords[1], "second");
  EXPECT_STREQ(o.info.text_values[1], "2");
}

// --- zTXt ---

TEST_F(ZlibReaders, ZtxtChecksInOrder) {
  struct Case {
    const char* name;
    std::string body;
    unsigned expected;
  };
  const std::string k79(79, 'k');
  // At least one byte must follow the method byte. "abc" with its NUL and method is 3 + 2 = 5
  // bytes, the whole chunk, hence 75. Keyword length comes next with 89, and the method byte last
  // with 72. Method 8 is refused too: 8 is deflate's number inside the zlib header, whereas PNG's
  // own method byte for it is 0.
  const Case cases[] = {
      {"keyword fills all but the last byte", "abcd" + nul(), 75},
      {"keyword, NUL, method, no data", "abc" + nul() + nul(), 75},
      {"no NUL at all", "abcdef", 75},
      {"empty chunk", "", 75},
      {"empty keyword", nul() + nul() + stored_hello(), 89},
      {"80-byte keyword", k79 + "k" + nul() + nul() + stored_hello(), 89},
      // 75 is checked before 89: an over-long keyword without room still gives 75.
      {"80-byte keyword without room", k79 + "k" + nul(), 75},
      {"method 1", "abc" + nul() + bytes({1}) + stored_hello(), 72},
      {"method 8", "abc" + nul() + bytes({8}) + stored_hello(), 72},
  };
  for (const Case& c : cases) {
    InfoOwner o;
    Body b(c.body);
    EXPECT_EQ(read_ztxt_chunk(&o.info, &settings, b.data(), b.size()), c.expected) << c.name;
    // None of these failures may leave a keyword without its text in the list.
    EXPECT_EQ(o.info.text_count, 0u) << c.name;
  }
}

TEST_F(ZlibReaders, ZtxtInflatesTheText) {
  InfoOwner o;
  // The two NULs have different jobs: the first ends the keyword, the second is the method byte 0.
  Body b("Comment" + nul() + nul() + stored_hello());
  ASSERT_EQ(read_ztxt_chunk(&o.info, &settings, b.data(), b.size()), 0u);
  ASSERT_EQ(o.info.text_count, 1u);
  EXPECT_STREQ(o.info.text_keywords[0], "Comment");
  EXPECT_STREQ(o.info.text_values[0], "hello");
}

TEST_F(ZlibReaders, ZtxtReturnsTheZlibErrorUnchanged) {
  std::string bad_adler = stored_hello();
  // The last byte 0x15 becomes 0x14, so the data inflates as before but the stored checksum no
  // longer matches.
  bad_adler.back() ^= 1;
  InfoOwner o;
  Body b("k" + nul() + nul() + bad_adler);
  EXPECT_EQ(read_ztxt_chunk(&o.info, &settings, b.data(), b.size()), 58u);
  EXPECT_EQ(o.info.text_count, 0u);
  // The same chunk passes once the comparison is off, which proves that the checksum was the only
  // thing wrong with it.
  settings.skip_adler_check = 1;
  ASSERT_EQ(read_ztxt_chunk(&o.info, &settings, b.data(), b.size()), 0u);
  EXPECT_STREQ(o.info.text_values[0], "hello");
}

// A hook stands in for the whole zlib layer; it sees exactly the bytes after
// the method byte, and what it returns is passed on unchanged.
struct HookLog {
  // The hook writes seen; the test sets result and output to choose what the hook reports. The
  // tests fill the struct by position, so the order of the fields matters.
  std::string seen;
  unsigned result;
  std::string output;
};

unsigned recording_hook(unsigned char** out, unsigned* outsize, const unsigned char* in,
                        unsigned insize, const LodePNGDecompressSettings* s) {
  // hook_context is a pointer to const, but the HookLog it points to is an ordinary local of the
  // test, so casting const away to write to it is allowed.
  auto* log = static_cast<HookLog*>(const_cast<void*>(s->hook_context));
  // Assigned with an explicit length, so NUL bytes in the input are kept and a second call
  // replaces what the first one saw.
  log->seen.assign(reinterpret_cast<const char*>(in), insize);
  *out = static_cast<unsigned char*>(malloc(log->output.size() + 1));
  memcpy(*out, log->output.data(), log->output.size());
  *outsize = static_cast<unsigned>(log->output.size());
  // By now the buffer has been handed over whatever the result is. A reader that gets an error
  // here therefore still has a block to free.
  return log->result;
}

TEST_F(ZlibReaders, HookErrorsPassThroughAndItsBufferIsReleased) {
  // No other test here expects 123, so seeing it means that the hook's code came through.
  HookLog log{"", 123, "partial"};
  settings.zlib_hook = recording_hook;
  settings.hook_context = &log;
  InfoOwner o;
  Body z("key" + nul() + nul() + "payload");
  EXPECT_EQ(read_ztxt_chunk(&o.info, &settings, z.data(), z.size()), 123u);
  EXPECT_EQ(log.seen, "payload");
  EXPECT_EQ(o.info.text_count, 0u);

  // After the keyword come flag 1 and method 0, then the language and the translation, each ended
  // by a NUL. Only the rest is compressed, so the hook must see "payload2" without any of those
  // fields.
  Body i("key" + nul() + bytes({1, 0}) + "en" + nul() + "Key" + nul() + "payload2");
  EXPECT_EQ(read_itxt_chunk(&o.info, &settings, i.data(), i.size()), 123u);
  EXPECT_EQ(log.seen, "payload2");
  EXPECT_EQ(o.info.itext_count, 0u);

  // The inflated text may hold a NUL: the stored string ends there.
  log.result = 0;
  // The hook now reports success with 5 bytes, of which the first 2 survive as the stored string.
  log.output = std::string("ab") + nul() + "cd";
  ASSERT_EQ(read_ztxt_chunk(&o.info, &settings, z.data(), z.size()), 0u);
  EXPECT_STREQ(o.info.text_values[0], "ab");
}

// The compressed texts of one decode share max_text_size: each one takes
// what it inflated to from the budget, and one that would need more fails
// with 96 and stores nothing. A size equal to what is left still passes.
TEST_F(ZlibReaders, CompressedTextsShareOneInflationBudget) {
  Body z("k" + nul() + nul() + stored_hello());
  Body i("k" + nul() + bytes({1, 0}) + "en" + nul() + "K" + nul() + stored_hello());
  // Empty text in one stored block: LEN 0, NLEN FFFF, Adler-32 of nothing is 1.
  Body empty("k" + nul() + nul() + bytes({0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0, 0, 0, 1}));
  InfoOwner o;
  unsigned budget = 12;
  // "hello" is 5 bytes, so the budget goes 12 - 5 = 7 here and 7 - 5 = 2 after the iTXt, although
  // the two kinds of chunk are stored in different lists.
  ASSERT_EQ(read_ztxt_chunk(&o.info, &settings, z.data(), z.size(), &budget), 0u);
  EXPECT_EQ(budget, 7u);
  ASSERT_EQ(read_itxt_chunk(&o.info, &settings, i.data(), i.size(), &budget), 0u);
  EXPECT_EQ(budget, 2u);
  // 5 bytes do not fit into the remaining 2. A failed chunk takes nothing, so the budget is still
  // 2 after both attempts.
  EXPECT_EQ(read_ztxt_chunk(&o.info, &settings, z.data(), z.size(), &budget), 96u);
  EXPECT_EQ(read_itxt_chunk(&o.info, &settings, i.data(), i.size(), &budget), 96u);
  EXPECT_EQ(budget, 2u);
  EXPECT_EQ(o.info.text_count, 1u);
  EXPECT_EQ(o.info.itext_count, 1u);
  // With nothing left, a text that inflates to 0 bytes still fits and is stored.
  budget = 0;
  EXPECT_EQ(read_ztxt_chunk(&o.info, &settings, empty.data(), empty.size(), &budget), 0u);
  EXPECT_EQ(o.info.text_count, 2u);

  // Without a budget argument the settings' limit serves for the one chunk.
  settings.max_text_size = 4;
  EXPECT_EQ(read_ztxt_chunk(&o.info, &settings, z.data(), z.size()), 96u);
  EXPECT_EQ(read_itxt_chunk(&o.info, &settings, i.data(), i.size()), 96u);
  // Both reads pass with a limit of exactly 5, so without a budget argument the first one takes
  // nothing away from the second.
  settings.max_text_size = 5;
  EXPECT_EQ(read_ztxt_chunk(&o.info, &settings, z.data(), z.size()), 0u);
  EXPECT_EQ(read_itxt_chunk(&o.info, &settings, i.data(), i.size()), 0u);
}

// A hook decides for itself how much it produces, so the reader has to compare the size it reports
// with the budget: 9 bytes fail against 8 and fit into 9, leaving 0.
TEST_F(ZlibReaders, AHooksTextIsMeasuredAgainstTheBudget) {
  HookLog log{"", 0, "123456789"};
  settings.zlib_hook = recording_hook;
  settings.hook_context = &log;
  InfoOwner o;
  Body z("key" + nul() + nul() + "payload");
  unsigned budget = 8;
  EXPECT_EQ(read_ztxt_chunk(&o.info, &settings, z.data(), z.size(), &budget), 96u);
  EXPECT_EQ(o.info.text_count, 0u);
  budget = 9;
  ASSERT_EQ(read_ztxt_chunk(&o.info, &settings, z.data(), z.size(), &budget), 0u);
  EXPECT_EQ(budget, 0u);
  EXPECT_STREQ(o.info.text_values[0], "123456789");
}

// --- iTXt ---

TEST_F(ZlibReaders, ItxtChecksInOrder) {
  struct Case {
    const char* name;
    std::string body;
    unsigned expected;
  };
  const std::string k79(79, 'k');
  // The 4-byte body has a terminated keyword, yet its length alone gives 30. In the 7-byte one, 4
  // keyword bytes plus NUL, flag and method use up everything, hence 75. The last row has flag 0,
  // so the method byte is checked even when the text is not compressed.
  const Case cases[] = {
      {"4 bytes", "ab" + nul() + nul(), 30},
      {"empty", "", 30},
      {"no room after the method byte", "abcd" + nul() + nul() + nul(), 75},
      {"no NUL", "abcdefgh", 75},
      {"empty keyword", nul() + nul() + nul() + "en" + nul() + nul() + "t", 89},
      {"80-byte keyword", k79 + "k" + nul() + nul() + nul() + "x", 89},
      {"method 1", "key" + nul() + nul() + bytes({1}) + "en" + nul() + nul() + "t", 72},
  };
  for (const Case& c : cases) {
    InfoOwner o;
    Body b(c.body);
    EXPECT_EQ(read_itxt_chunk(&o.info, &settings, b.data(), b.size()), c.expected) << c.name;
    EXPECT_EQ(o.info.itext_count, 0u) << c.name;
  }
}

TEST_F(ZlibReaders, ItxtFields) {
  struct Case {
    const char* name;
    std::string body;
    std::string language, translation, text;
  };
  // A chunk may stop early. A field without its NUL runs to the end of the chunk, and the fields
  // after it become empty strings, so "Ti" is stored as a translation with no text.
  const Case cases[] = {
      {"all fields", "Title" + nul() + bytes({0, 0}) + "de" + nul() + "Titel" + nul() + "Wert",
       "de", "Titel", "Wert"},
      {"empty fields", "Title" + nul() + bytes({0, 0}) + nul() + nul(), "", "", ""},
      {"ends inside the language tag", "Title" + nul() + bytes({0, 0}) + "en", "en", "", ""},
      {"ends inside the translation", "Title" + nul() + bytes({0, 0}) + "en" + nul() + "Ti",
       "en", "Ti", ""},
      {"compressed text", "Title" + nul() + bytes({1, 0}) + "en" + nul() + "T" + nul() +
       stored_hello(), "en", "T", "hello"},
      // The compression flag is any non-zero value.
      {"flag 7", "Title" + nul() + bytes({7, 0}) + nul() + nul() + stored_hello(), "", "",
       "hello"},
  };
  for (const Case& c : cases) {
    InfoOwner o;
    Body b(c.body);
    ASSERT_EQ(read_itxt_chunk(&o.info, &settings, b.data(), b.size()), 0u) << c.name;
    ASSERT_EQ(o.info.itext_count, 1u) << c.name;
    EXPECT_STREQ(o.info.itext_keywords[0], "Title") << c.name;
    EXPECT_EQ(o.info.itext_languages[0], c.language) << c.name;
    EXPECT_EQ(o.info.itext_translations[0], c.translation) << c.name;
    EXPECT_EQ(o.info.itext_values[0], c.text) << c.name;
    // iTXt entries go into their own lists; the plain text list must stay untouched.
    EXPECT_EQ(o.info.text_count, 0u);
  }
}

TEST_F(ZlibReaders, ItxtCompressedButEmptyTextFailsInTheZlibReader) {
  InfoOwner o;
  // The language and translation bytes satisfy the check for room after the method byte, so the
  // reader gets as far as inflating 0 bytes.
  Body b("Title" + nul() + bytes({1, 0}) + "en" + nul() + "T" + nul());
  // Fewer than the 2 zlib header bytes: "size of zlib data too small".
  EXPECT_EQ(read_itxt_chunk(&o.info, &settings, b.data(), b.size()), 53u);
  EXPECT_EQ(o.info.itext_count, 0u);
}

// --- tIME and pHYs ---

TEST(TimeChunk, SizeAndFields) {
  InfoOwner o;
  // The year is the only 16-bit field, high byte first; the other five are single bytes, each with
  // a different value so that swapped fields show.
  Body b(bytes({0x07, 0xE2, 6, 11, 12, 34, 56}));  // 0x07E2 = 2018
  ASSERT_EQ(read_time_chunk(&o.info, b.data(), b.size()), 0u);
  EXPECT_EQ(o.info.time_present, 1u);
  EXPECT_EQ(o.info.time_value.year, 2018u);
  EXPECT_EQ(o.info.time_value.month, 6u);
  EXPECT_EQ(o.info.time_value.day, 11u);
  EXPECT_EQ(o.info.time_value.hour, 12u);
  EXPECT_EQ(o.info.time_value.minute, 34u);
  EXPECT_EQ(o.info.time_value.second, 56u);
  // 6 and 8 lie on either side of the required 7. The filler is non-zero, so a field stored in
  // spite of the error could be noticed.
  for (unsigned size : {0u, 6u, 8u}) {
    InfoOwner bad;
    Body w(std::string(size, '\1'));
    EXPECT_EQ(read_time_chunk(&bad.info, w.data(), w.size()), 73u) << size;
    EXPECT_EQ(bad.info.time_present, 0u);
  }
}

TEST(PhysChunk, SizeAndFields) {
  InfoOwner o;
  // 0x0B13 = 2835 pixels per metre (72 dpi); 0x80000001 checks the top byte.
  Body b(bytes({0x00, 0x00, 0x0B, 0x13, 0x80, 0x00, 0x00, 0x01, 1}));
  ASSERT_EQ(read_phys_chunk(&o.info, b.data(), b.size()), 0u);
  // Two 32-bit values of 4 bytes and one unit byte make up the required 9.
  EXPECT_EQ(o.info.physical_present, 1u);
  EXPECT_EQ(o.info.physical_x, 2835u);
  EXPECT_EQ(o.info.physical_y, 0x80000001u);
  EXPECT_EQ(o.info.physical_unit, 1u);
  // The lengths next to 9, and the empty chunk.
  for (unsigned size : {0u, 8u, 10u}) {
    InfoOwner bad;
    Body w(std::string(size, '\1'));
    EXPECT_EQ(read_phys_chunk(&bad.info, w.data(), w.size()), 74u) << size;
    EXPECT_EQ(bad.info.physical_present, 0u);
  }
}

// --- allocation failures ---

TEST_F(ZlibReaders, AllocationFailuresGive83AndLeaveNothingHalfStored) {
  SKIP_WITHOUT_FAILING_ALLOC();
  // Gives four readers one signature so that a single loop can drive them. The pointer type also
  // selects the four-argument form of the zTXt and iTXt readers, the one without a budget.
  struct Reader {
    const char* name;
    std::string body;
    unsigned (*run)(LodePNGInfo*, const LodePNGDecompressSettings*, const unsigned char*,
                    unsigned);
  };
  const Reader readers[] = {
      {"tEXt", "key" + nul() + "value",
       [](LodePNGInfo* i, const LodePNGDecompressSettings*, const unsigned char* d, unsigned n) {
         // tEXt needs no settings, so the lambda drops them. It captures nothing and therefore
         // converts to a plain function pointer.
         return read_text_chunk(i, d, n);
       }},
      {"zTXt", "key" + nul() + nul() + stored_hello(), read_ztxt_chunk},
      {"iTXt", "key" + nul() + bytes({1, 0}) + "en" + nul() + "K" + nul() + stored_hello(),
       read_itxt_chunk},
      {"PLTE", std::string(30, '\7'),
       [](LodePNGInfo* i, const LodePNGDecompressSettings*, const unsigned char* d, unsigned n) {
         // PLTE works on the color mode inside the info, so that is what gets passed.
         return read_plte_chunk(&i->color_mode, d, n);
       }},
  };
  for (const Reader& r : readers) {
    Body b(r.body);
    // Moves the failure one allocation further on each pass until the reader succeeds, so each
    // point at which it can run out of memory is tried without knowing their number.
    for (long n = 0;; ++n) {
      // Counted before InfoOwner exists and compared after it is destroyed, so any difference is a
      // block that the reader lost.
      const long live = failing_alloc::live_blocks();
      unsigned error;
      {
        InfoOwner o;
        {
          // The guard covers the reader call alone. Init, cleanup and the checks allocate or free
          // outside it.
          failing_alloc::Guard guard(n);
          error = r.run(&o.info, &settings, b.data(), b.size());
        }
        // Whichever allocation failed, the code is the same and the lists and palette are empty.
        // An entry whose second string could not be allocated must not be counted.
        if (error != 0) {
          ASSERT_EQ(error, 83u) << r.name << " allocation " << n;
          EXPECT_EQ(o.info.text_count + o.info.itext_count, 0u) << r.name;
          EXPECT_EQ(o.info.color_mode.palette_size, 0u) << r.name;
        }
      }
      EXPECT_EQ(failing_alloc::live_blocks(), live) << r.name << " allocation " << n;
      // Success means that the reader never reached allocation n, so larger values would add
      // nothing. This is the only normal way out of the loop.
      if (error == 0) break;
    }
  }
}

}  // namespace
