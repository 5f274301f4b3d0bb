// daxo_convert with the record's defaults against the service, the reading of
// the record (struct_size, ranges), the options that do not apply, the
// report, and the layout options of raw output.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/daxo_options.h"
#include "convert/png2daxo.h"
#include "options_support.h"
#include "support/png_builder.h"

namespace {

using options_test::Bytes;
using options_test::convert;
using options_test::Converted;
using options_test::defaults;
using options_test::service;

TEST(Options, InitGivesTheDocumentedDefaults) {
  daxo_options o;
  // Filling the record with a nonzero pattern first exposes any field that the init call leaves
  // unwritten.
  std::memset(&o, 0xA5, sizeof o);
  daxo_options_init(&o);
  EXPECT_EQ(o.struct_size, sizeof(daxo_options));
  EXPECT_STREQ(o.format, "RGB565");
  EXPECT_EQ(o.compressed, 1);
  // The OR is 0 only if every field in it is 0, so one check covers them all, negative values
  // included.
  EXPECT_EQ(o.force | o.dither | o.alpha | o.grey | o.has_background | o.premultiply | o.quantize | o.swap |
                o.expand | o.effort,
            0);
  EXPECT_EQ(o.background | o.row_align, 0u);
}

// Compares 21 inputs x 7 formats x 3 force values x 2 outputs = 882 conversions with the service.
// Failing combinations count too: reason, text and null output must agree as well as the bytes.
TEST(Options, DefaultsGiveTheServiceBytesForEveryImageAndFormat) {
  std::vector<options_test::Fixture> fixtures = options_test::every_color_type();
  // Containers as input too: the service's own RGB565A and palette outputs.
  const Bytes rgba = png_builder::encode(png_builder::pattern(7, 6, 8, 6));
  const Bytes pal = png_builder::encode(png_builder::pattern(7, 6, 4, 3));
  auto container = [](const Bytes& png, const char* name) {
    // Force 1 keeps the requested format whatever alpha the image has. The service puts the 4-byte
    // type word in front, and it is cut off because the converter takes the bare container as
    // input. The conversion must succeed here, or begin() + 4 would lie past the end.
    const Bytes framed = service(png, name, 1, 1);
    return Bytes(framed.begin() + 4, framed.end());
  };
  fixtures.push_back({"RGB565A container", container(rgba, "RGB565A")});
  fixtures.push_back({"palette container", container(pal, "RGB_PAL")});
  for (const options_test::Fixture& f : fixtures) {
    for (const char* name : options_test::kFormats) {
      // 256 is nonzero, but its low byte is 0. It shows whether both entry points treat a value
      // that doesn't fit in one byte the same way.
      for (int32_t force : {0, 1, 256}) {
        for (int32_t compressed : {0, 1}) {
          SCOPED_TRACE(f.label + " " + name + " force " + std::to_string(force) + (compressed ? " packed" : " raw"));
          const Bytes expected = service(f.png, name, force, compressed);
          const char* text = nullptr;
          const uint32_t service_reason = png2daxo_last_error(&text);
          // Reason and text are saved before convert runs, because that call sets the last error
          // too. Holding only the pointer would not keep the service's text for the comparison.
          const std::string service_text = text;
          const Converted got = convert(f.png, defaults(name, force, compressed));
          EXPECT_EQ(got.bytes, expected);
          EXPECT_EQ(got.reason, service_reason);
          // The option call must leave the same last error as the service, on success as well as
          // on failure.
          EXPECT_EQ(png2daxo_last_error(&text), service_reason);
          EXPECT_EQ(text, service_text);
          EXPECT_EQ(got.out_null, expected.empty());
        }
      }
    }
  }
}

TEST(Options, FailuresGiveTheServiceReasons) {
  const Bytes png = png_builder::encode(png_builder::pattern(5, 4, 8, 2));
  // The signature takes 8 bytes and the IHDR chunk 25, so 40 bytes end 7 bytes into the next
  // chunk. The input is still recognised as a PNG and therefore fails as corrupt, not as something
  // that is no image.
  Bytes cut(png.begin(), png.begin() + 40);
  const struct {
    const char* label;
    Bytes input;
    const char* name;
    uint32_t reason;
  } kCases[] = {
      {"unknown name", png, "RGB666", DAXO_REASON_UNKNOWN_FORMAT},
      {"no palette", png, "RGB_PAL", DAXO_REASON_NO_PALETTE},
      {"not an image", Bytes(40, 'x'), "RGB565", DAXO_REASON_NOT_AN_IMAGE},
      {"cut", cut, "RGB565", DAXO_REASON_CORRUPT_INPUT},
      {"empty", Bytes(), "RGB565", DAXO_REASON_NOT_AN_IMAGE},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    const Converted got = convert(c.input, defaults(c.name, 0, 1));
    EXPECT_EQ(got.reason, c.reason);
    EXPECT_TRUE(got.out_null);
    // The reason is returned and also stored as the last error, and a null text pointer is allowed
    // when only the number is wanted.
    EXPECT_EQ(png2daxo_last_error(nullptr), c.reason);
  }
}

TEST(Options, AShorterRecordTakesTheDefaultsForTheFieldsAfterIt) {
  const Bytes png = png_builder::encode(png_builder::pattern(6, 5, 8, 6));
  daxo_options o = defaults("RGB888", 1, 0);
  // Everything after `compressed` is nonsense the shorter record does not hold.
  o.dither = 99;
  o.swap = 1;
  o.row_align = 7;
  o.quantize = 1;
  // The record now ends right after `compressed`. The out-of-range dither 99 and the swap, which
  // RGB888 would refuse, must therefore have no effect at all.
  o.struct_size = offsetof(daxo_options, dither);
  EXPECT_EQ(convert(png, o).bytes, service(png, "RGB888", 1, 0));
  // A record that ends before `format` converts to RGB565, compressed.
  o.struct_size = offsetof(daxo_options, format);
  // The force 1 and compressed 0 set above now lie outside the record as well, so the expected
  // call uses 0 and 1.
  EXPECT_EQ(convert(png, o).bytes, service(png, "RGB565", 0, 1));
  // A field cut in two by struct_size is not read.
  o = defaults("RGB888", 1, 0);
  // Only 2 bytes of `compressed` lie inside the record. The field holds 0 (raw), yet the expected
  // output is a container, because a partly covered field takes its default of 1.
  o.struct_size = offsetof(daxo_options, compressed) + 2;
  EXPECT_EQ(convert(png, o).bytes, service(png, "RGB888", 1, 1));

  // Records of exactly struct_size bytes on the heap: nothing past them is
  // read, also when the size cuts the format pointer or a failure's reason
  // names the format.
  const struct {
    size_t size;
    // `format` is what goes into the record, `used` is the name the service gets for the expected
    // bytes. They differ where the pointer is missing or cut, and where a lower-case name has to
    // be upper-cased.
    const char* format;
    const char* used;
    int32_t compressed;
  } kShort[] = {
      {sizeof(uint32_t), "RGB888", "RGB565", 1},
      {offsetof(daxo_options, format) + 2, "RGB888", "RGB565", 1},
      {offsetof(daxo_options, dither), "rgb888a", "RGB888A", 0},
      {offsetof(daxo_options, dither), "RGB666", "RGB666", 0},
  };
  for (const auto& c : kShort) {
    SCOPED_TRACE(c.size);
    unsigned char* record = static_cast<unsigned char*>(std::malloc(c.size));
    daxo_options full = defaults(c.format, 0, c.compressed);
    full.struct_size = uint32_t(c.size);
    // Copies only the first size bytes of a complete record, so the heap block ends where the
    // record claims to end and a memory checker can catch a read beyond it.
    std::memcpy(record, &full, c.size);
    unsigned char* out = nullptr;
    size_t length = 0;
    const uint32_t reason =
        daxo_convert(png.data(), png.size(), reinterpret_cast<const daxo_options*>(record), &out, &length);
    // For RGB666 both sides are empty: out stays null and length 0. This service call also runs
    // after daxo_convert, so the last error read on the next line is the service's and is compared
    // with the reason saved before.
    EXPECT_EQ(Bytes(out, out + length), service(png, c.used, 0, c.compressed));
    EXPECT_EQ(reason, png2daxo_last_error(nullptr));
    free_daxo(&out);
    std::free(record);
  }
}

TEST(Options, BadRecordsAndFieldsAreRefused) {
  const Bytes png = png_builder::encode(png_builder::pattern(4, 4, 8, 2));
  struct Case {
    const char* label;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*edit)(daxo_options&);
  };
  // Each row changes one thing in a valid record, so the refusal can only come from that. Two rows
  // need a second field: the background color comes with has_background set, and the large
  // row_align comes with raw output, since a container refuses any alignment for a different
  // reason. The quantize rows sit just outside the range of 2 to 256 colors.
  const Case kCases[] = {
      {"struct_size 0", [](daxo_options& o) { o.struct_size = 0; }},
      {"struct_size 3", [](daxo_options& o) { o.struct_size = 3; }},
      {"struct_size too large", [](daxo_options& o) { o.struct_size = sizeof(daxo_options) + 4; }},
      {"dither 4", [](daxo_options& o) { o.dither = 4; }},
      {"dither -1", [](daxo_options& o) { o.dither = -1; }},
      {"alpha 2", [](daxo_options& o) { o.alpha = 2; }},
      {"grey 3", [](daxo_options& o) { o.grey = 3; }},
      {"background beyond RRGGBB", [](daxo_options& o) { o.has_background = 1, o.background = 0x1000000; }},
      {"quantize 1", [](daxo_options& o) { o.quantize = 1; }},
      {"quantize 257", [](daxo_options& o) { o.quantize = 257; }},
      {"quantize -2", [](daxo_options& o) { o.quantize = -2; }},
      {"row_align too large", [](daxo_options& o) { o.compressed = 0, o.row_align = 65537; }},
      {"expand 2", [](daxo_options& o) { o.expand = 2; }},
      {"effort 2", [](daxo_options& o) { o.effort = 2; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    daxo_options o = defaults();
    c.edit(o);
    const Converted got = convert(png, o);
    // The cast gives both sides the same unsigned type, which avoids a signed and unsigned
    // comparison in the macro.
    EXPECT_EQ(got.reason, uint32_t(DAXO_REASON_BAD_OPTIONS));
    EXPECT_TRUE(got.out_null);
    const char* text = nullptr;
    EXPECT_EQ(png2daxo_last_error(&text), uint32_t(DAXO_REASON_BAD_OPTIONS));
    // rfind with position 0 can match only at the very start, so this is a test for the prefix.
    EXPECT_EQ(std::string(text).rfind("invalid options: ", 0), 0u) << text;
  }
  unsigned char* out = nullptr;
  size_t length = 0;
  // A null record, a null output pointer and a null length pointer are each refused with the same
  // reason, and out must still be null after all of them.
  EXPECT_EQ(daxo_convert(png.data(), png.size(), nullptr, &out, &length), uint32_t(DAXO_REASON_BAD_OPTIONS));
  EXPECT_EQ(out, nullptr);
  daxo_options o = defaults();
  EXPECT_EQ(daxo_convert(png.data(), png.size(), &o, nullptr, &length), uint32_t(DAXO_REASON_BAD_OPTIONS));
  EXPECT_EQ(daxo_convert(png.data(), png.size(), &o, &out, nullptr), uint32_t(DAXO_REASON_BAD_OPTIONS));
  EXPECT_EQ(out, nullptr);
}

// These values are in range but have no meaning for the output asked for, which gives a different
// reason than a bad value. The image has alpha, so an unforced RGB565 or RGB888 is switched to its
// alpha form; rows that depend on the exact format set force to 1.
TEST(Options, OptionsThatDoNotApplyAreRefusedWithTheirReason) {
  const Bytes png = png_builder::encode(png_builder::pattern(4, 4, 8, 6));
  struct Case {
    const char* label;
    const char* name;
    int32_t force;
    int32_t compressed;
    void (*edit)(daxo_options&);
    const char* says;  // a word the reason's sentence holds
  };
  // An option counts as set once it differs from its default. DAXO_DITHER_NONE is therefore
  // refused for RGB888, although the default dither of 0 is accepted there, and has_background
  // alone is enough with the color left at 0.
  const Case kCases[] = {
      {"swap with RGB888", "RGB888", 0, 0, [](daxo_options& o) { o.swap = 1; }, "swap"},
      {"swap with a container", "RGB565", 0, 1, [](daxo_options& o) { o.swap = 1; }, "swap"},
      {"row_align with a container", "RGB565", 0, 1, [](daxo_options& o) { o.row_align = 4; }, "row_align"},
      {"dither with RGB888", "RGB888", 0, 1, [](daxo_options& o) { o.dither = DAXO_DITHER_NONE; }, "dither"},
      {"quantize with RGB565", "RGB565", 0, 1, [](daxo_options& o) { o.quantize = 16; }, "quantize"},
      {"background with RGB_GREY_A", "RGB_GREY_A", 0, 1,
       [](daxo_options& o) { o.has_background = 1; }, "background"},
      {"background with forced RGB565A", "RGB565A", 1, 1,
       [](daxo_options& o) { o.has_background = 1; }, "background"},
      {"premultiply with RGB_GREY", "RGB_GREY", 0, 1, [](daxo_options& o) { o.premultiply = 1; }, "premultiply"},
      {"premultiply with forced RGB888", "RGB888", 1, 1, [](daxo_options& o) { o.premultiply = 1; }, "premultiply"},
      {"best effort with raw output", "RGB565", 0, 0, [](daxo_options& o) { o.effort = DAXO_EFFORT_BEST; }, "effort"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    daxo_options o = defaults(c.name, c.force, c.compressed);
    c.edit(o);
    const Converted got = convert(png, o);
    EXPECT_EQ(got.reason, uint32_t(DAXO_REASON_OPTION_NOT_APPLY));
    EXPECT_TRUE(got.out_null);
    const char* text = nullptr;
    EXPECT_EQ(png2daxo_last_error(&text), uint32_t(DAXO_REASON_OPTION_NOT_APPLY));
    // The sentence must name the option at fault, so that a caller who set several can tell which
    // one was refused.
    EXPECT_NE(std::string(text).find(c.says), std::string::npos) << text;
  }
}

TEST(Options, TheReportTellsTheFormatWrittenAndWhy) {
  const Bytes rgb = png_builder::encode(png_builder::pattern(6, 5, 8, 2));
  const Bytes rgba = png_builder::encode(png_builder::pattern(6, 5, 8, 6));
  const Bytes pal = png_builder::encode(png_builder::pattern(6, 5, 2, 3));
  // The code follows the type word: 1 or 2 for a container, 4 or 5 for raw pixels, the higher one
  // when the written name holds a capital A. RGB_PAL has one, hence code 2. A lower-case rgb565
  // still counts as written as asked, and a 2-bit palette image reports 4 entries.
  const struct {
    const char* label;
    const Bytes* input;
    const char* name;
    int32_t force, compressed;
    const char* written;
    uint32_t code;
    int32_t why;
    uint32_t entries;
  } kCases[] = {
      {"as asked", &rgb, "rgb565", 0, 1, "RGB565", 1, DAXO_WHY_AS_ASKED, 0},
      {"switched to alpha", &rgba, "RGB565", 0, 0, "RGB565A", 5, DAXO_WHY_ALPHA_SWITCH, 0},
      {"switched away from alpha", &rgb, "RGB888A", 0, 1, "RGB888", 1, DAXO_WHY_ALPHA_SWITCH, 0},
      {"forced", &rgba, "RGB888", 1, 0, "RGB888", 4, DAXO_WHY_FORCED, 0},
      {"palette of 2 bits", &pal, "RGB_PAL", 0, 1, "RGB_PAL", 2, DAXO_WHY_AS_ASKED, 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // The report comes from the same call as the bytes, because the helper passes its report
    // structure to each conversion.
    const Converted got = convert(*c.input, defaults(c.name, c.force, c.compressed));
    ASSERT_EQ(got.reason, 0u);
    EXPECT_STREQ(got.report.format, c.written);
    EXPECT_EQ(got.report.type_code, c.code);
    EXPECT_EQ(got.report.width, 6u);
    EXPECT_EQ(got.report.height, 5u);
    EXPECT_EQ(got.report.why, c.why);
    EXPECT_EQ(got.report.palette_entries, c.entries);
    EXPECT_EQ(got.report.struct_size, sizeof(daxo_report));
  }
  // A shorter report is written only as far as its struct_size.
  daxo_report small;
  std::memset(&small, 0x5A, sizeof small);
  // The report ends right before type_code, so that field must keep its 0x5A fill while everything
  // in front of it is written. struct_size itself must also come back unchanged.
  small.struct_size = offsetof(daxo_report, type_code);
  daxo_options o = defaults("RGB565", 0, 1);
  unsigned char* out = nullptr;
  size_t length = 0;
  ASSERT_EQ(daxo_convert_report(rgb.data(), rgb.size(), &o, &out, &length, &small), 0u);
  free_daxo(&out);
  EXPECT_STREQ(small.format, "RGB565");
  EXPECT_EQ(small.type_code, 0x5A5A5A5Au);
  EXPECT_EQ(small.struct_size, offsetof(daxo_report, type_code));
}

TEST(Options, SwapPutsEachRgb565ValueMostSignificantByteFirst) {
  // Pure red, green, blue, white: F800 07E0 001F FFFF.
  png_builder::Image image;
  image.width = 4;
  image.height = 1;
  image.color_type = 6;
  // Four RGBA pixels with alpha 255, 128, 255 and 0. The last one is fully transparent but still
  // white, so the expected FFFF also shows that its color isn't cleared.
  image.samples = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0};
  const Bytes png = png_builder::encode(image);
  // Force 1 holds the format at RGB565A, and compressed 0 is needed because swap is refused for a
  // container.
  daxo_options o = defaults("RGB565A", 1, 0);
  o.swap = 1;
  Converted got = convert(png, o);
  ASSERT_EQ(got.reason, 0u);
  const Bytes pixels(got.bytes.begin() + 4, got.bytes.end());
  // Only the two color bytes change places; the alpha byte stays third. Green is 0x07E0 with alpha
  // 128, so its bytes are 07 E0 80.
  EXPECT_EQ(pixels, (Bytes{0xF8, 0x00, 255, 0x07, 0xE0, 128, 0x00, 0x1F, 255, 0xFF, 0xFF, 0}));
  // Without alpha: two bytes a pixel, each pair exchanged against the service.
  o = defaults("RGB565", 1, 0);
  o.swap = 1;
  got = convert(png, o);
  const Bytes plain = service(png, "RGB565", 1, 0);
  ASSERT_EQ(got.bytes.size(), plain.size());
  // The type word keeps its own byte order: swap applies to the pixels behind it.
  EXPECT_EQ(Bytes(got.bytes.begin(), got.bytes.begin() + 4), Bytes(plain.begin(), plain.begin() + 4));
  // Starts behind the 4-byte word and walks in pairs. Four pixels of 2 bytes make 12 bytes in
  // total, so i + 1 stays inside; the sizes were asserted equal before.
  for (size_t i = 4; i < plain.size(); i += 2) {
    EXPECT_EQ(got.bytes[i], plain[i + 1]);
    EXPECT_EQ(got.bytes[i + 1], plain[i]);
  }
}

TEST(Options, RowAlignPadsEveryRowWithZeros) {
  const Bytes png = png_builder::encode(png_builder::pattern(5, 3, 8, 6));
  // A row is rounded up to the next multiple of align: 5 pixels of RGB565A take 15 bytes and
  // become 16 at align 8, while 20 bytes at align 16 become 32. The alignment need not be a power
  // of two (5 bytes at align 7 become 7), 15 bytes at align 3 already fit, and 0 and 1 both mean
  // no padding.
  const struct {
    const char* name;
    uint32_t align;
    size_t row;     // unpadded row bytes
    size_t padded;  // row bytes as laid out
  } kCases[] = {
      {"RGB565", 4, 10, 12}, {"RGB565A", 8, 15, 16}, {"RGB888A", 16, 20, 32},
      {"RGB_GREY", 4, 5, 8},  {"RGB888", 3, 15, 15},   {"RGB_GREY_A", 1, 10, 10},
      {"RGB565", 0, 10, 10},  {"RGB_GREY", 7, 5, 7},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " align " + std::to_string(c.align));
    // Force 1 keeps the name in the table. Otherwise the RGBA image would turn RGB565 into RGB565A
    // and the row sizes would be wrong.
    daxo_options o = defaults(c.name, 1, 0);
    o.row_align = c.align;
    const Converted got = convert(png, o);
    ASSERT_EQ(got.reason, 0u);
    const Bytes plain = service(png, c.name, 1, 0);
    // The last row is padded like the others and the 4-byte word isn't part of any row: RGB565 at
    // align 4 gives 4 + 3 x 12 = 40 bytes.
    ASSERT_EQ(got.bytes.size(), 4 + 3 * c.padded);
    EXPECT_EQ(Bytes(got.bytes.begin(), got.bytes.begin() + 4), Bytes(plain.begin(), plain.begin() + 4));
    for (size_t y = 0; y < 3; ++y) {
      // The padded output advances by `padded` and the service's output by `row`. For RGB565A at
      // align 8, row 1 starts at byte 4 + 16 = 20 here and at 4 + 15 = 19 there.
      const auto row = got.bytes.begin() + 4 + y * c.padded;
      EXPECT_EQ(Bytes(row, row + c.row), Bytes(plain.begin() + 4 + y * c.row, plain.begin() + 4 + (y + 1) * c.row));
      // With parentheses this builds padded - row zero bytes. Where no padding is due, both sides
      // are empty and compare equal.
      EXPECT_EQ(Bytes(row + c.row, row + c.padded), Bytes(c.padded - c.row, 0));
    }
  }
}

}  // namespace
