// daxo convert - one image through the conversion service.
#include <chrono>
#include <cstdio>

#include "tools/c_source.h"
#include "tools/codec_calls.h"
#include "tools/commands.h"
#include "tools/daxo_file.h"
#include "tools/file_io.h"
#include "tools/pixel_options.h"

namespace daxo_tool {
namespace {

const char kHelp[] =
    "usage: daxo convert IN -f FORMAT [--force] [--raw] [--emit bin|c] [PIXEL OPTIONS] -o OUT\n"
    "\n"
    "Converts IN (a PNG file or a bare daxo container) through the library's\n"
    "conversion service and writes the type word plus the container (or, with\n"
    "--raw, the raw pixels in the display's byte order) to OUT.\n"
    "\n"
    "  -f FORMAT     RGB565, RGB565A, RGB888, RGB888A, RGB_GREY, RGB_GREY_A, RGB_PAL\n"
    "  --force       use FORMAT as given; without it, RGB565/RGB888 follow the\n"
    "                input's alpha (RGB565 <-> RGB565A, RGB888 <-> RGB888A)\n"
    "  --raw         raw pixels instead of the compressed container\n"
    "  --emit c      write a C source file with the bytes as a const array\n"
    "  -o OUT        output file (written atomically)\n"
    "%s";

std::string describe_output(const std::vector<unsigned char>& out) {
  DaxoFile f = inspect_file(out);
  std::string format = f.kind == FileKind::kConvertedRaw ? f.raw_format
                                                         : format_for_color_type(f.container.color_type);
  return "daxo output: format " + format + ", " + std::to_string(f.type_word.width) + " x " +
         std::to_string(f.type_word.height) + ", type code " + std::to_string(f.type_word.code) + " (" +
         (f.type_word.code <= 2 ? "container" : "raw pixels") + "), " + std::to_string(out.size()) +
         " bytes";
}

}  // namespace

int run_convert(const Args& args) {
  if (wants_help(args)) {
    std::printf(kHelp, kPixelOptionsHelp);
    return 0;
  }
  std::string in, out, format, emit = "bin";
  bool force = false, raw = false;
  PixelOptions pixel;
  std::string pixel_error;
  for (size_t i = 0; i < args.size(); ++i) {
    const OptionParse pixel_option = parse_pixel_option(args, &i, &pixel, &pixel_error);
    if (pixel_option == OptionParse::kBad) return usage_error("convert", pixel_error);
    if (pixel_option == OptionParse::kTaken) continue;
    const std::string& a = args[i];
    bool has_value = i + 1 < args.size();
    if (a == "-f" || a == "--format") {
      if (!has_value) return usage_error("convert", a + " needs a format name");
      format = args[++i];
    } else if (a == "-o" || a == "--output") {
      if (!has_value) return usage_error("convert", a + " needs a file name");
      out = args[++i];
    } else if (a == "--emit") {
      if (!has_value) return usage_error("convert", "--emit needs bin or c");
      emit = args[++i];
      if (emit != "bin" && emit != "c") return usage_error("convert", "--emit takes bin or c, not " + emit);
    } else if (a == "--force") {
      force = true;
    } else if (a == "--raw") {
      raw = true;
    } else if (!a.empty() && a[0] == '-') {
      return usage_error("convert", "unknown option " + a);
    } else if (in.empty()) {
      in = a;
    } else {
      return usage_error("convert", "unexpected argument " + a);
    }
  }
  if (in.empty()) return usage_error("convert", "missing input file");
  if (format.empty()) return usage_error("convert", "missing -f FORMAT");
  if (out.empty()) return usage_error("convert", "missing -o OUT");
  if (!check_pixel_options(pixel, format, raw, &pixel_error)) return usage_error("convert", pixel_error);

  std::vector<unsigned char> input;
  std::string error;
  if (!read_file(in, &input, &error)) {
    std::fprintf(stderr, "daxo: %s\n", error.c_str());
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  std::vector<unsigned char> prepared;
  if (!prepare_pixels(input, format, pixel, &prepared, &error)) {
    std::fprintf(stderr, "daxo: %s: %s\n", in.c_str(), error.c_str());
    return 1;
  }
  std::vector<unsigned char> output = convert(prepared, format, force, raw);
  if (pixel.swap) apply_swap(&output);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (output.empty()) {
    std::fprintf(stderr, "daxo: %s: conversion failed: %s\n", in.c_str(),
                 (explain_failure(prepared, format, force, raw) + pixel_failure_hint(prepared, format, pixel)).c_str());
    return 1;
  }
  bool written;
  if (emit == "c") {
    std::string text = c_source(output, c_identifier_for(out), describe_output(output));
    written = write_file_atomic(out, text.data(), text.size(), &error);
  } else {
    written = write_file_atomic(out, output.data(), output.size(), &error);
  }
  std::vector<unsigned char> palette;
  if (written && raw && palette_for_raw(prepared, format, &palette))
    written = write_file_atomic(out + ".pal", palette.data(), palette.size(), &error);
  if (!written) {
    std::fprintf(stderr, "daxo: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %zu bytes -> %s: %zu bytes, ratio %.3f, %.2f ms\n", in.c_str(), input.size(), out.c_str(),
              output.size(), input.empty() ? 0.0 : double(output.size()) / double(input.size()), ms);
  return 0;
}

}  // namespace daxo_tool
