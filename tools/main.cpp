// daxo - command-line front end of libdaxo for asset pipelines and previews.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "tools/commands.h"
#include "tools/file_io.h"
#include "tools/options.h"

namespace {

// Turns the command line into one call of a command function, and that function's return value
// into the exit status. main answers a bare call, a help request and --version itself; for
// anything else it installs the signal handlers and passes the arguments after the command name to
// dispatch. Exceptions that leave a command come back to main, which prints them and ends with
// status 1.
const char kUsage[] =
    "usage: daxo COMMAND [ARGS]\n"
    "       daxo --version\n"
    "\n"
    "Converts PNG files and daxo containers for displays with a hardware image decoder.\n"
    "\n"
    "commands:\n"
    "  convert IN -f FORMAT [--force] [--raw] [--emit bin|c [--name SYM]] -o OUT\n"
    "          [--dither diffusion|ordered|none] [--background RRGGBB]\n"
    "          [--quantize[=N]] [--swap]\n"
    "                     convert one image (PNG, container or converted output)\n"
    "  info FILE [--json] show every field of a converted output, container or PNG\n"
    "  preview FILE [--compare SOURCE] -o OUT.png\n"
    "                     render a converted output as the display shows it\n"
    "  batch INDIR OUTDIR -f FORMAT [--raw] [--force] [--emit bin|c] [--jobs N]\n"
    "          [pixel options]\n"
    "                     convert every PNG under INDIR\n"
    "  verify FILE        check that every row group decodes alone and agrees\n"
    "\n"
    "FORMAT is one of RGB565, RGB565A, RGB888, RGB888A, RGB_GREY, RGB_GREY_A, RGB_PAL.\n"
    "A file name of - is standard input or output; -- ends the options.\n"
    "Exit status: 0 success, 1 a failed conversion or check, 2 a usage error.\n"
    "Run 'daxo COMMAND --help' for the details of one command.\n";

int dispatch(const std::string& command, const daxo_tool::Args& args) {
  using namespace daxo_tool;
  if (command == "convert") return run_convert(args);
  if (command == "info") return run_info(args);
  if (command == "preview") return run_preview(args);
  if (command == "batch") return run_batch(args);
  if (command == "verify") return run_verify(args);
  return usage_error("", "unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace daxo_tool;
  // Usage printed for lack of a command is an error, so it goes to stderr with status 2; requested
  // help goes to stdout with status 0.
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string command = argv[1];
  // argc is at least 2 here, so a command without arguments gets an empty list.
  Args args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("%s\n", version_text().c_str());
    return 0;
  }
  // Must come before dispatch, so the handlers are in place before a command creates its first
  // temporary.
  install_cleanup_handlers();
  // Whatever a command runs out of, it ends with a message and status 1,
  // never an abort.
  try {
    return dispatch(command, args);
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to stand first to give this
    // plainer message.
    std::fprintf(stderr, "daxo: out of memory\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "daxo: %s\n", e.what());
  }
  return 1;
}
