// daxo - command-line front end of libdaxo for asset pipelines and previews.
#include <cstdio>
#include <cstring>

#include "tools/commands.h"

namespace {

const char kUsage[] =
    "usage: daxo COMMAND [ARGS]\n"
    "\n"
    "Converts PNG files and daxo containers for displays with a hardware image decoder.\n"
    "\n"
    "commands:\n"
    "  convert IN -f FORMAT [--force] [--raw] [--emit bin|c] -o OUT\n"
    "                     convert one image (PNG or bare container)\n"
    "  info FILE [--json] show every field of a converted output, container or PNG\n"
    "  preview FILE -o OUT.png\n"
    "                     render a converted output as the display shows it\n"
    "  batch INDIR OUTDIR -f FORMAT [--raw] [--force] [--jobs N]\n"
    "                     convert every PNG under INDIR\n"
    "  verify FILE        check that every row group decodes alone and agrees\n"
    "\n"
    "FORMAT is one of RGB565, RGB565A, RGB888, RGB888A, RGB_GREY, RGB_GREY_A, RGB_PAL.\n"
    "Run 'daxo COMMAND --help' for the details of one command.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace daxo_tool;
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string command = argv[1];
  Args args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "convert") return run_convert(args);
  if (command == "info") return run_info(args);
  if (command == "preview") return run_preview(args);
  if (command == "batch") return run_batch(args);
  if (command == "verify") return run_verify(args);
  return usage_error("", "unknown command '" + command + "'");
}
