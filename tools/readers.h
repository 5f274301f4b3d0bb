// daxo tool - what info, verify and preview make of one file's bytes, apart
// from reading the file and printing, so the commands and the fuzz target of
// the tool's readers run exactly the same code. Nothing here writes a file.
#ifndef DAXO_TOOLS_READERS_H
#define DAXO_TOOLS_READERS_H

#include <string>
#include <vector>

#include "tools/pixel_options.h"

namespace daxo_tool {

// info: every field as indented text or one JSON object (with its newline),
// `path` naming the file in the report. False when the bytes are of no kind
// the tool knows; the report is written all the same. *problem is set to
// what is wrong with the file (no kind the tool knows, a field outside the
// file, a header that contradicts itself), or "".
bool info_report(const std::string& path, const std::vector<unsigned char>& data, bool json,
                 std::string* report, std::string* problem = nullptr);

// verify: the lines of the check for standard output in *report, and for a
// file that is no container a message for standard error in *error. Returns
// the exit status (0 verified, 1 otherwise).
int verify_report(const std::string& path, const std::vector<unsigned char>& data, std::string* report,
                  std::string* error);

// How preview shows raw output: the options it was made with, the format
// asked for ("" when not given) and the palette of raw RGB_PAL indices (4
// bytes each: red, green, blue, alpha; empty for none).
struct PreviewOptions {
  PixelOptions layout;
  std::string format;
  std::vector<unsigned char> palette;
};

// preview: the RGBA PNG file of what the display shows, with its size; false
// with a message naming `path` otherwise.
bool preview_png(const std::string& path, const std::vector<unsigned char>& data, const PreviewOptions& how,
                 std::vector<unsigned char>* png, unsigned* w, unsigned* h, std::string* error);
bool preview_png(const std::string& path, const std::vector<unsigned char>& data,
                 std::vector<unsigned char>* png, unsigned* w, unsigned* h, std::string* error);

}  // namespace daxo_tool

#endif
