// daxo convert - one image through the conversion service.
#include <chrono>
#include <cstdio>

#include "tools/c_source.h"
#include "tools/codec_calls.h"
#include "tools/commands.h"
#include "tools/daxo_file.h"
#include "tools/file_io.h"

namespace daxo_tool {
namespace {

const char kHelp[] =
    "usage: daxo convert IN -f FORMAT [--force] [--raw] [--emit bin|c [--name SYM]] -o OUT\n"
    "\n"
    "Converts IN (a PNG file or a bare daxo container) through the library's\n"
    "conversion service and writes the type word plus the container (or, with\n"
    "--raw, the raw pixels in the display's byte order) to OUT.\n"
    "\n"
    "  -f FORMAT     RGB565, RGB565A, RGB888, RGB888A, RGB_GREY, RGB_GREY_A, RGB_PAL\n"
    "  --force       use FORMAT as given; without it, RGB565/RGB888 follow the\n"
    "                input's alpha (RGB565 <-> RGB565A, RGB888 <-> RGB888A)\n"
    "  --raw         raw pixels instead of the compressed container\n"
    "  --emit c      write a C source file with the bytes as a 4-byte aligned\n"
    "                const array, and beside it a header (OUT.c -> OUT.h) that\n"
    "                declares it with its width, height, format and type code\n"
    "  --name SYM    the array's name for --emit c (default: from OUT's name)\n"
    "  -o OUT        output file (written atomically)\n";

}  // namespace

int run_convert(const Args& args) {
  if (wants_help(args)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  std::string in, out, format, emit = "bin", c_name;
  bool force = false, raw = false;
  for (size_t i = 0; i < args.size(); ++i) {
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
    } else if (a == "--name") {
      if (!has_value) return usage_error("convert", "--name needs a C identifier");
      c_name = args[++i];
      std::string problem = c_identifier_problem(c_name);
      if (!problem.empty()) return usage_error("convert", "--name " + c_name + ": " + problem);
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
  if (!c_name.empty() && emit != "c") return usage_error("convert", "--name is for --emit c");

  std::vector<unsigned char> input;
  std::string error;
  if (!read_file(in, &input, &error)) {
    std::fprintf(stderr, "daxo: %s\n", error.c_str());
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  std::vector<unsigned char> output = convert(input, format, force, raw);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (output.empty()) {
    std::fprintf(stderr, "daxo: %s: conversion failed: %s\n", in.c_str(),
                 explain_failure(input, format, force, raw).c_str());
    return 1;
  }
  bool written;
  if (emit == "c") {
    std::string header;
    written = write_c_files(output, out, c_name, &header, &error);
  } else {
    written = write_file_atomic(out, output.data(), output.size(), &error);
  }
  if (!written) {
    std::fprintf(stderr, "daxo: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %zu bytes -> %s: %zu bytes, ratio %.3f, %.2f ms\n", in.c_str(), input.size(), out.c_str(),
              output.size(), input.empty() ? 0.0 : double(output.size()) / double(input.size()), ms);
  return 0;
}

}  // namespace daxo_tool
