// daxo convert - one image through the conversion service.
#include <chrono>
#include <cstdio>

#include "tools/c_source.h"
#include "tools/commands.h"
#include "tools/conversion.h"
#include "tools/elapsed_line.h"
#include "tools/file_io.h"
#include "tools/options.h"

namespace daxo_tool {
namespace {

// Carries one image from the command line to the written files, with every usage error returned
// before the input is read. The options fill one ConversionRequest, which then drives the
// conversion, the names of the companion files and the bytes to store. From the read onwards, each
// failure leaves through the lambda fail, which clears the output and its companions and gives the
// exit status. Files beside the output are written before it, and the summary line is printed only
// when all of them are in place.
const char kHelpHead[] =
    "usage: daxo convert IN -f FORMAT [--force] [--raw] [--emit bin|c [--name SYM] [--descriptor]]\n"
    "                    [PIXEL OPTIONS] -o OUT\n"
    "\n"
    "Converts IN (a PNG file, a bare daxo container or an output of this tool)\n"
    "through the library's conversion service and writes the type word plus the\n"
    "container (or, with --raw, the raw pixels in the display's byte order) to OUT.\n"
    "IN or OUT may be - for standard input or output; status then goes to\n"
    "standard error. A raw RGB_PAL output cannot be converted again (it holds no\n"
    "palette). When standard error is a terminal, a conversion that takes more\n"
    "than a second (--best on a large image) shows the time it has taken there,\n"
    "on one line that is erased when it ends; elsewhere nothing is added.\n"
    "\n"
    "  -f FORMAT     RGB565, RGB565A, RGB888, RGB888A, RGB_GREY, RGB_GREY_A, RGB_PAL\n"
    "  --force       use FORMAT as given; without it, RGB565/RGB888 follow the\n"
    "                input's alpha (RGB565 <-> RGB565A, RGB888 <-> RGB888A)\n"
    "  --raw         raw pixels instead of the compressed container\n"
    "  --emit c      write a C source file with the bytes as a 4-byte aligned\n"
    "                const array, and beside it a header (OUT.c -> OUT.h) that\n"
    "                declares it with its width, height, format and type code\n"
    "                (to standard output: the source alone)\n"
    "  --name SYM    the array's name for --emit c (default: from OUT's name)\n"
    "  --descriptor  with --emit c: also a const daxo_asset SYM_asset (width,\n"
    "                height, format name, type code, length, data), its type\n"
    "                declared in daxo_asset.h, written beside OUT; compiles as\n"
    "                C89, C99 and C++\n"
    "  -o OUT        output file (written to a temporary beside it, then renamed)\n"
    "  --            end of options\n";

const char kHelpTail[] =
    "\n"
    "Exit status: 0 converted, 1 failed (a stale OUT from an earlier run is\n"
    "removed), 2 usage error.\n";

}  // namespace

int run_convert(const Args& args) {
  ConversionRequest request;
  std::string out;
  std::vector<Option> options;
  add_conversion_options(&request, &options);
  options.push_back(text_value({"-o", "--output"}, "a file name", &out));
  Option name;
  name.names = {"--name"};
  name.value = Option::kRequired;
  name.value_name = "a C identifier";
  // The returned text is the error, and an empty string means the value was accepted. The name is
  // stored only after the check, because c_files requires a safe identifier.
  name.apply = [&request](const std::string& v) {
    std::string problem = c_identifier_problem(v);
    if (!problem.empty()) return "--name " + v + ": " + problem;
    request.c_name = v;
    return std::string();
  };
  options.push_back(name);
  std::vector<std::string> operands;
  const std::string help = std::string(kHelpHead) + kPixelOptionsHelp + kHelpTail;
  int status = parse_options("convert", args, options, help.c_str(), &operands);
  if (status >= 0) return status;
  if (operands.empty()) return usage_error("convert", "missing input file");
  if (operands.size() > 1) return usage_error("convert", "unexpected argument " + operands[1]);
  const std::string in = operands[0];
  if (request.format.empty()) return usage_error("convert", "missing -f FORMAT");
  if (out.empty()) return usage_error("convert", "missing -o OUT");
  // An empty c_name means that --name was not given, in which case the array is named after OUT.
  if (!request.c_name.empty() && !request.emit_c) return usage_error("convert", "--name is for --emit c");
  std::string problem = check_request(request);
  if (!problem.empty()) return usage_error("convert", problem);
  // Standard output has no folder in which the shared header could be put.
  if (request.descriptor && is_stdio(out))
    return usage_error("convert", std::string("--descriptor needs an output file: the shared ") + kAssetTypeHeader +
                                      " is written beside it");
  // Every path this run may write is checked against the input, not just OUT, and this happens
  // before anything is written or removed. The loop keeps the first refusal, so a problem with OUT
  // itself is the one shown.
  std::string refusal = refuse_output(out, in);
  std::vector<std::string> beside_paths = companion_paths(request, out);
  // Added to the checks only: fail does not add this path to what it removes, since other sources
  // in the same folder may include the shared header.
  const std::string shared = shared_header_path(request, out);
  if (!shared.empty()) beside_paths.push_back(shared);
  for (const std::string& beside : beside_paths)
    if (refusal.empty()) refusal = refuse_output(beside, in);
  if (!refusal.empty()) return usage_error("convert", refusal);

  // Status goes where the data does not.
  FILE* status_out = is_stdio(out) ? stderr : stdout;
  // A failed run leaves none of an earlier run's files behind: a header or
  // palette beside a removed output would be taken for this run's.
  auto fail = [&](const std::string& message) {
    // OUT is dealt with first and supplies the exit status. A companion that cannot be removed
    // only adds a message and does not change that status.
    int status = fail_without_stale_output(out, message);
    for (const std::string& beside : companion_paths(request, out)) {
      const std::string note = remove_stale_output(beside);
      if (!note.empty()) std::fprintf(stderr, "daxo: %s\n", note.c_str());
    }
    return status;
  };
  std::vector<unsigned char> input;
  std::string error;
  if (!read_input(in, &input, &error)) return fail(error);
  // The clock starts after the read and is taken before the writes, so the printed milliseconds
  // cover the conversion alone.
  auto start = std::chrono::steady_clock::now();
  ElapsedLine running(stderr, stderr_is_terminal(),
                      shown_path(in) + (request.pixel.best ? ": making the smallest container" : ": converting"));
  Conversion c = convert_image(input, request);
  // Stopped before anything else is printed, because the warnings and errors that follow go to the
  // same stream as the running line.
  running.stop();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!c.ok) return fail(shown_path(in) + ": " + c.failure);
  if (!c.warning.empty()) std::fprintf(stderr, "daxo: warning: %s: %s\n", shown_path(in).c_str(), c.warning.c_str());
  StoredFiles stored = stored_bytes(c, request, out);
  if (!stored.warning.empty()) std::fprintf(stderr, "daxo: warning: %s\n", stored.warning.c_str());
  // The companions go first, so a failure among them ends the run before a new OUT exists. fail
  // then also removes those already written.
  for (const StoredFile& beside : stored.beside)
    if (!write_output(beside.path, beside.bytes.data(), beside.bytes.size(), &error)) return fail(error);
  if (!write_output(out, stored.bytes.data(), stored.bytes.size(), &error)) return fail(error);
  std::string shown_out = is_stdio(out) ? "standard output" : out;
  // The size and the ratio refer to the converted bytes even when they are stored as C text: 6000
  // bytes in and 1500 converted print as ratio 0.250. An empty input prints 0.000 instead of
  // dividing by zero.
  std::fprintf(status_out, "%s: %zu bytes -> %s: %zu bytes, %s %s %u x %u%s, ratio %.3f, %.2f ms\n",
               shown_path(in).c_str(), input.size(), shown_out.c_str(), c.output.size(), format_note(c).c_str(),
               c.kind.c_str(), c.width, c.height, request.emit_c ? " as C source" : "",
               input.empty() ? 0.0 : double(c.output.size()) / double(input.size()), ms);
  return 0;
}

}  // namespace daxo_tool
