// Writes the cases of the Java binding tests: input files, and for each case
// the output of the native entry point for what the binding must pass on
// (low 32 bits of the length, at most the array's length, the name as given).
// DaxoJniTest then runs the same cases through png2DaxoNDK in a real JVM, and
// DaxoConvertTest runs the convert cases through Daxo.convert.
//
// Usage: jni_fixtures <directory>. Writes <directory>/cases.tsv, one case a
// line: label, input file ("-" for a null array), Java length, format
// ("<null>" for a null string), force, compressed, expected-output file.
// And <directory>/convert_cases.tsv: label, input file, format, force (0/1),
// compressed (0/1), expected-output file (empty on failure), the reason code
// and the reason's text from png2daxo_last_error. And
// <directory>/option_cases.tsv for DaxoOptionsTest: label, input file,
// format, the record's other fields comma-separated in its order, the files
// of daxo_convert's output, daxo_palette's palette (RGB_PAL) and
// daxo_render_rgba's pixels (all empty on failure), reason code and text.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/daxo_options.h"
#include "convert/png2daxo.h"
#include "support/png_builder.h"

// Also the caller's: the reason of the conversion just made.
struct NativeReason {
  // Zero means the conversion worked; main checks that this agrees with there being output.
  uint32_t code = 0;
  // A copy, so it stays valid when a later conversion sets a new reason.
  std::string text;
};

namespace {

using Bytes = std::vector<unsigned char>;

// Runs one conversion and copies its output. The reason has to be read straight after it, before
// another conversion replaces it; with a null pointer it is not read. On failure n is 0 and the
// result is empty.
Bytes native(const Bytes& input, uint32_t length, const char* name, int32_t force, int32_t compressed,
             NativeReason* reason = nullptr) {
  unsigned char* out = nullptr;
  const uint32_t n = png2daxo_middle(input.data(), length, name, force, compressed, &out);
  if (reason) {
    const char* text = nullptr;
    reason->code = png2daxo_last_error(&text);
    reason->text = text;
  }
  Bytes result(out, out + n);
  free_daxo(&out);
  return result;
}

// Returns false if the file could not be opened or written. Empty bytes still create a file, so a
// failing case has one for the Java side to read.
bool write(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

// One row of option_cases.tsv. The input pointer refers to a vector owned by main, which has to
// outlive the row, and file is the name that main wrote those same bytes under.
struct OptionCase {
  std::string label;
  const char* file;
  const Bytes* input;
  const char* format;
  // force, compressed, dither, alpha, grey, has_background, background,
  // premultiply, quantize, swap, row_align, expand, effort
  int32_t f[13];
};

// Each option case through the three calls; their outputs are what the Java
// side must give back.
bool write_option_cases(const std::filesystem::path& dir, const Bytes& rgba, const Bytes& palette,
                        const Bytes& container) {
  // The numbers go by position in f. In raw_swapped_aligned, f[0] = 1 forces the format, f[9] = 1
  // swaps and f[10] = 8 aligns the rows. Two rows have to fail, so a new failing row means
  // changing the count checked at the end.
  const OptionCase kCases[] = {
      {"defaults", "rgba.png", &rgba, "RGB565", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"raw_swapped_aligned", "rgba.png", &rgba, "rgb565a", {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 8, 0, 0}},
      {"zero_expand", "rgba.png", &rgba, "RGB565", {1, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
      {"by_content", "palette.png", &palette, "RGB888", {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"background", "rgba.png", &rgba, "RGB888", {0, 1, 0, 0, 0, 1, int32_t(0x8040C0), 0, 0, 0, 0, 0, 0}},
      {"premultiply", "rgba.png", &rgba, "RGB888A", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 4, 0, 0}},
      {"luma", "rgba.png", &rgba, "RGB_GREY_A", {0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"raw_palette", "palette.png", &palette, "RGB_PAL", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"container_palette", "palette.png", &palette, "RGB_PAL", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"container_input", "container.daxo", &container, "RGB888A", {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"swap_with_rgb888", "rgba.png", &rgba, "RGB888", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"dither_out_of_range", "rgba.png", &rgba, "RGB565", {0, 1, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  std::ofstream list(dir / "option_cases.tsv", std::ios::trunc);
  int failures = 0;
  for (const OptionCase& c : kCases) {
    daxo_options o;
    // Sets every field first, so that one not listed in f keeps its default.
    daxo_options_init(&o);
    o.format = c.format;
    // These assignments must follow the order of f, because the same array is written to the list
    // and the Java side reads it by position.
    o.force = c.f[0], o.compressed = c.f[1], o.dither = c.f[2], o.alpha = c.f[3], o.grey = c.f[4];
    o.has_background = c.f[5], o.background = uint32_t(c.f[6]), o.premultiply = c.f[7], o.quantize = c.f[8];
    o.swap = c.f[9], o.row_align = uint32_t(c.f[10]), o.expand = c.f[11], o.effort = c.f[12];
    unsigned char* out = nullptr;
    size_t length = 0;
    const uint32_t code = daxo_convert(c.input->data(), c.input->size(), &o, &out, &length);
    const char* text = nullptr;
    png2daxo_last_error(&text);
    // Copied before the palette and render calls below, so that they cannot change what is
    // recorded for the conversion.
    const std::string reason_text = text;
    // out and length start as null and 0, so a failed conversion that leaves them alone gives an
    // empty file.
    Bytes converted(out, out + length), entries, shown;
    free_daxo(&out);
    // Compares the name exactly, so a case written as "rgb_pal" would get no palette file and
    // would be rendered without one.
    if (code == 0 && std::string(c.format) == "RGB_PAL") {
      unsigned char* p = nullptr;
      uint32_t n = 0;
      if (daxo_palette(c.input->data(), c.input->size(), &o, &p, &n) != 0) return false;
      // n counts entries of four bytes each, so 20 entries would fill 80 bytes.
      entries.assign(p, p + 4 * size_t(n));
      free_daxo(&p);
    }
    if (code == 0) {
      unsigned char* rgba_out = nullptr;
      uint32_t w = 0, h = 0;
      // Renders the converted bytes, not the input. Formats other than RGB_PAL pass a null palette
      // and a count of 0. A failure here ends the run, since a conversion that worked has to be
      // renderable.
      if (daxo_render_rgba(converted.data(), converted.size(), &o, entries.empty() ? nullptr : entries.data(),
                           uint32_t(entries.size() / 4), &rgba_out, &w, &h) != 0)
        return false;
      // Widened before multiplying, so the size is not worked out in 32 bits.
      shown.assign(rgba_out, rgba_out + size_t(w) * h * 4);
      free_daxo(&rgba_out);
    }
    failures += code != 0;
    const std::string base = "option_" + c.label;
    if (!write(dir / (base + ".out"), converted) || !write(dir / (base + ".pal"), entries) ||
        !write(dir / (base + ".rgba"), shown))
      return false;
    list << c.label << '\t' << c.file << '\t' << c.format << '\t';
    // Writes the fields as one column, such as 0,1,0,0,0,0,0,0,0,0,0,0,0 for the defaults case.
    for (int k = 0; k < 13; ++k) list << (k ? "," : "") << c.f[k];
    list << '\t' << base << ".out\t" << base << ".pal\t" << base << ".rgba\t" << code << '\t' << reason_text << '\n';
  }
  // Stops when a case starts or ceases to fail, which would otherwise be recorded as the expected
  // result and go unnoticed.
  if (failures != 2) {
    std::fprintf(stderr, "%d of the option cases fail, not the 2 meant to\n", failures);
    return false;
  }
  return bool(list);
}

}  // namespace

// Writes the input files first, then the three lists with their expected outputs. Returns 2 for
// wrong usage and 1 as soon as a file cannot be written or a case does not behave as meant, so the
// Java tests never run on doubtful fixtures.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);

  const Bytes rgba = png_builder::encode(png_builder::pattern(6, 5, 8, 6));
  const Bytes palette = png_builder::encode(png_builder::pattern(5, 4, 8, 3));
  const Bytes empty;
  // Makes an input that is itself converter output: a forced, compressed RGB565A result without
  // its first 4 bytes. If that conversion failed, this is empty and container_in_raw_out below
  // stops the run.
  const Bytes container = [&] {
    const Bytes packed = native(rgba, uint32_t(rgba.size()), "RGB565A", 1, 1);
    return packed.size() > 4 ? Bytes(packed.begin() + 4, packed.end()) : Bytes();
  }();
  const uint32_t L = uint32_t(rgba.size());
  const int64_t k2to32 = int64_t(1) << 32;

  // A file name with its contents, held by pointer, so the vectors above must stay alive while the
  // cases are in use.
  struct Input {
    const char* file;
    const Bytes* bytes;
  };
  const Input kRgba{"rgba.png", &rgba}, kPalette{"palette.png", &palette}, kEmpty{"empty.bin", &empty},
      kContainer{"container.daxo", &container}, kNull{"-", &empty};
  // kNull is left out because its "-" stands for a null array and not for a file.
  for (const Input& in : {kRgba, kPalette, kEmpty, kContainer}) {
    if (!write(dir / in.file, *in.bytes)) return 1;
  }

  // The java_ fields are what the test passes in Java; the native_ fields are what the binding
  // must make of them. The latter are spelled out by hand, so the expected output does not depend
  // on the binding's own arithmetic.
  struct Case {
    const char* label;
    Input input;
    int64_t java_length;
    const char* java_format;  // null: a null String
    int32_t force, compressed;
    uint32_t native_length;
    const char* native_format;
    bool expect_output;
  };
  // For length_2p32_plus_10 Java passes 4294967306, whose low 32 bits are 10. A length of -1
  // becomes 4294967295 and is cut to L. The force value 256 has a zero low byte, so narrowing it
  // to 8 bits would lose the flag.
  const Case cases[] = {
      {"rgb565_raw", kRgba, L, "RGB565", 0, 0, L, "RGB565", true},
      {"rgb565_compressed", kRgba, L, "RGB565", 0, 1, L, "RGB565", true},
      {"lower_case_raw", kRgba, L, "rgb565", 0, 0, L, "RGB565", true},
      {"lower_case_palette", kPalette, int64_t(palette.size()), "rgb_pal", 0, 1, uint32_t(palette.size()), "RGB_PAL", true},
      {"forced_raw", kPalette, int64_t(palette.size()), "RGB888", 1, 0, uint32_t(palette.size()), "RGB888", true},
      {"force_low_bits_zero", kPalette, int64_t(palette.size()), "RGB888", 256, 0, uint32_t(palette.size()), "RGB888", true},
      {"grey_alpha_compressed", kRgba, L, "RGB_GREY_A", 0, 1, L, "RGB_GREY_A", true},
      {"container_in_raw_out", kContainer, int64_t(container.size()), "RGB565A", 0, 0, uint32_t(container.size()), "RGB565A", true},
      {"unknown_name", kRgba, L, "RGB566", 0, 1, L, "RGB566", false},
      {"empty_array", kEmpty, 0, "RGB565", 0, 0, 0, "RGB565", false},
      {"empty_array_long_length", kEmpty, 1000, "RGB565", 0, 1, 0, "RGB565", false},
      {"length_2p32_plus_10", kRgba, k2to32 + 10, "RGB565", 0, 0, 10, "RGB565", false},
      {"length_2p32_plus_all", kRgba, k2to32 + L, "RGB565", 0, 0, L, "RGB565", true},
      {"length_beyond_array", kRgba, int64_t(L) + 1000, "RGB888A", 0, 1, L, "RGB888A", true},
      {"length_minus_one", kRgba, -1, "RGB888A", 0, 0, L, "RGB888A", true},
      {"length_one_short", kRgba, int64_t(L) - 1, "RGB565", 0, 0, L - 1, "RGB565", false},
      {"null_format", kRgba, L, nullptr, 0, 0, L, "", false},
      {"null_array", kNull, 100, "RGB565", 0, 0, 0, "RGB565", false},
  };

  std::ofstream list(dir / "cases.tsv", std::ios::trunc);
  for (const Case& c : cases) {
    const Bytes expected = native(*c.input.bytes, c.native_length, c.native_format, c.force, c.compressed);
    // True when the outcome is the opposite of the one meant: no output where some is expected, or
    // output where there should be none.
    if (expected.empty() == c.expect_output) {
      std::fprintf(stderr, "%s: the native conversion %s\n", c.label, c.expect_output ? "failed" : "succeeded");
      return 1;
    }
    const std::string file = std::string(c.label) + ".expected";
    if (!write(dir / file, expected)) return 1;
    list << c.label << '\t' << c.input.file << '\t' << c.java_length << '\t'
         << (c.java_format ? c.java_format : "<null>") << '\t' << c.force << '\t' << c.compressed << '\t' << file
         << '\n';
  }
  // Checked once after the loop, as a stream that failed stays failed.
  if (!list) return 1;

  // Every format from every kind of input, raw and compressed, and the
  // failures that have a reason of their own.
  const Bytes grey = png_builder::encode(png_builder::pattern(7, 3, 16, 0));
  // The first half of a good PNG, so the input starts correctly and then breaks off.
  const Bytes truncated(rgba.begin(), rgba.begin() + long(rgba.size() / 2));
  // A width of 2048 is one more than 11 bits can hold (0x7FF is 2047), the size of the width field
  // in the type word.
  const Bytes wide = png_builder::encode(png_builder::pattern(2048, 1, 1, 0));
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x01,
                      0x00, 0x48, 0x00, 0x48, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x08};
  const Input kGrey{"grey.png", &grey}, kTruncated{"truncated.png", &truncated}, kWide{"wide.png", &wide},
      kJpeg{"jpeg.bin", &jpeg};
  for (const Input& in : {kGrey, kTruncated, kWide, kJpeg}) {
    if (!write(dir / in.file, *in.bytes)) return 1;
  }
  // Unlike Case, this owns its label and format as strings, because the labels are put together in
  // the loop below.
  struct ConvertCase {
    std::string label;
    Input input;
    std::string format;
    int force, compressed;
  };
  std::vector<ConvertCase> convert_cases;
  const char* const kNames[] = {"RGB565", "RGB565A", "RGB888", "RGB888A", "RGB_GREY", "RGB_GREY_A", "RGB_PAL"};
  // Four inputs, seven formats and two compression settings make 56 cases, with labels such as
  // rgba.png_RGB565_raw. The labels also name the output files, so they must be unique.
  for (const Input& in : {kRgba, kPalette, kContainer, kGrey}) {
    for (const char* name : kNames) {
      for (int compressed : {0, 1}) {
        convert_cases.push_back({std::string(in.file) + "_" + name + (compressed ? "_compressed" : "_raw"), in, name,
                                 0, compressed});
      }
    }
  }
  convert_cases.push_back({"forced_rgb888", kRgba, "RGB888", 1, 1});
  convert_cases.push_back({"lower_case", kPalette, "rgb565a", 0, 0});
  convert_cases.push_back({"unknown_name", kRgba, "RGB566", 0, 1});
  convert_cases.push_back({"empty_array", kEmpty, "RGB565", 0, 0});
  convert_cases.push_back({"truncated", kTruncated, "RGB888", 0, 1});
  convert_cases.push_back({"too_wide", kWide, "RGB_GREY", 0, 0});
  convert_cases.push_back({"jpeg", kJpeg, "RGB565", 0, 1});

  std::ofstream convert_list(dir / "convert_cases.tsv", std::ios::trunc);
  int failures = 0;
  for (const ConvertCase& c : convert_cases) {
    NativeReason reason;
    const Bytes& input = *c.input.bytes;
    // Passes the whole input, since Daxo.convert takes no length from its caller.
    const Bytes expected = native(input, uint32_t(input.size()), c.format.c_str(), c.force, c.compressed, &reason);
    // Output must be empty exactly when the reason code is not 0; both empty with code 0, or bytes
    // along with a code, stop the run.
    if (expected.empty() != (reason.code != 0)) {
      std::fprintf(stderr, "%s: output and reason disagree\n", c.label.c_str());
      return 1;
    }
    failures += reason.code != 0;
    const std::string file = "convert_" + c.label + ".expected";
    if (!write(dir / file, expected)) return 1;
    convert_list << c.label << '\t' << c.input.file << '\t' << c.format << '\t' << c.force << '\t' << c.compressed
                 << '\t' << file << '\t' << reason.code << '\t' << reason.text << '\n';
  }
  // A lower bound only: some format and input pairs may fail as well, but fewer than 6 failures
  // means that a case meant to fail now converts.
  if (failures < 6) {
    std::fprintf(stderr, "only %d of the convert cases fail\n", failures);
    return 1;
  }
  if (!convert_list) return 1;
  return write_option_cases(dir, rgba, palette, container) ? 0 : 1;
}
