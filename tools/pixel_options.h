// daxo tool - pixel options of the commands that convert: the dither of
// RGB565, flattening alpha onto a background, a palette built for RGB_PAL,
// and big-endian raw RGB565.
//
// Everything but --swap works before the conversion: the PNG is decoded to
// 8-bit RGBA, changed, and written again as a PNG (RGBA, or RGB when the
// original had no alpha at all, or an 8-bit palette after --quantize), so
// the library converts it as it converts any file. Pixels go in already on
// the RGB565 grid for `--dither none|ordered`, with their dropped bits zero,
// so the library's diffusion has nothing to spread. Without any option the
// input is handed over untouched, and the output is exactly the service's.
#ifndef DAXO_TOOLS_PIXEL_OPTIONS_H
#define DAXO_TOOLS_PIXEL_OPTIONS_H

#include <cstddef>
#include <string>
#include <vector>

#include "tools/options.h"

namespace daxo_tool {

enum class Dither { kDiffusion, kOrdered, kNone };

struct PixelOptions {
  Dither dither = Dither::kDiffusion;
  bool background = false;
  unsigned char background_rgb[3] = {0, 0, 0};
  bool swap = false;
  bool quantize = false;
  unsigned colors = 256;
};

// Lines for a command's help text.
extern const char kPixelOptionsHelp[];

// --dither, --background, --quantize[=N] and --swap as option table
// entries; each value is checked as it is parsed.
void add_pixel_options(PixelOptions* pixel, std::vector<Option>* options);

// Combinations that cannot work, found before any file is read. `format` as
// the user typed it (any case).
bool check_pixel_options(const PixelOptions& options, const std::string& format, bool raw, std::string* error);

// The bytes to hand to the conversion: `input` itself when no option changes
// pixels, or when the file cannot be read as a PNG of a size the service
// takes (the conversion then fails with its own reason). False, with a
// message, when an option needs a PNG and the input is a container.
bool prepare_pixels(const std::vector<unsigned char>& input, const std::string& format, const PixelOptions& options,
                    std::vector<unsigned char>* prepared, std::string* error);

// --swap: raw RGB565 or RGB565A output with each 16-bit value most
// significant byte first. Leaves other outputs alone.
void apply_swap(std::vector<unsigned char>* output);

// The palette that raw RGB_PAL indices point into: the entries of the PNG
// handed to the conversion, 4 bytes each in the display's order (blue,
// green, red, alpha), as the container stores them. False when `format` is
// not RGB_PAL or `prepared` is not a palette PNG.
bool palette_for_raw(const std::vector<unsigned char>& prepared, const std::string& format,
                     std::vector<unsigned char>* palette);

// Appended to the reason of a failed conversion: "" or a hint at an option.
std::string pixel_failure_hint(const std::vector<unsigned char>& prepared, const std::string& format,
                               const PixelOptions& options);

}  // namespace daxo_tool

#endif
