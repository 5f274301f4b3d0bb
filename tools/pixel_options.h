// daxo tool - the pixel options of the commands that convert, as they are
// parsed and checked: each maps onto one field of the library's options
// record (daxo_options), and the library does the work. What stays here is
// the command line: names, values, help, and combinations that are refused
// as usage errors before any file is read.
//
// The tool's defaults differ from the record's in two fields, as the tool
// promises what the display shows: alpha by content (an opaque image keeps
// a format without alpha) and grey as the average of the three channels for
// both grey formats.
#ifndef DAXO_TOOLS_PIXEL_OPTIONS_H
#define DAXO_TOOLS_PIXEL_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "convert/daxo_options.h"
#include "tools/options.h"

namespace daxo_tool {

struct PixelOptions {
  int32_t dither = DAXO_DITHER_SERVICE;
  int32_t alpha = DAXO_ALPHA_BY_CONTENT;
  int32_t grey = DAXO_GREY_AVERAGE;
  int32_t expand = DAXO_EXPAND_REPLICATE;
  bool background = false;
  uint32_t background_rgb = 0;  // 0xRRGGBB
  bool premultiply = false;
  bool quantize = false;
  unsigned colors = 256;
  bool swap = false;
  uint32_t row_align = 0;
  bool best = false;  // DAXO_EFFORT_BEST: the smallest container, slower to write
};

// Lines for a command's help text.
extern const char kPixelOptionsHelp[];

// --dither, --expand, --alpha, --grey, --background, --premultiply,
// --quantize[=N], --swap, --row-align and --best as option table entries; each value
// is checked as it is parsed.
void add_pixel_options(PixelOptions* pixel, std::vector<Option>* options);

// The options that only lay raw bytes out (--swap, --row-align) and the
// panel's expansion, which preview takes to show such output as it was made.
void add_layout_options(PixelOptions* pixel, std::vector<Option>* options);

// Combinations that cannot work, found before any file is read. `format` as
// the user typed it (any case).
bool check_pixel_options(const PixelOptions& options, const std::string& format, bool raw, bool force,
                         std::string* error);

// Whether any option changes pixels (the ones that need a PNG to work on).
bool changes_pixels(const PixelOptions& options);

// The record for one conversion: the format, force, raw, and every option.
void fill_record(const PixelOptions& options, const char* format, bool force, bool raw, daxo_options* record);

// Appended to the reason of a failed conversion: "" or a hint at an option.
std::string pixel_failure_hint(const std::vector<unsigned char>& input, const std::string& format,
                               const PixelOptions& options, uint32_t reason);

}  // namespace daxo_tool

#endif
