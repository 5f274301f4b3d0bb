// daxo tool - one image through the conversion service as convert and batch
// both do it: the tool's own outputs taken back as input, the pixel options
// applied around the service's conversion, the library's reason for a
// failure with the tool's own findings about the file, and the format
// actually written with why it differs from the one asked for.
#ifndef DAXO_TOOLS_CONVERSION_H
#define DAXO_TOOLS_CONVERSION_H

#include <string>
#include <vector>

#include "tools/options.h"
#include "tools/pixel_options.h"

namespace daxo_tool {

struct ConversionRequest {
  std::string format;  // one of the seven names, upper-cased by check_format_name's caller
  bool force = false;
  bool raw = false;
  bool emit_c = false;
  std::string c_name;  // --name: the C array's identifier, checked as it is parsed; "" picks one
  bool descriptor = false;  // --descriptor: a daxo_asset beside the array
  PixelOptions pixel;
};

struct Conversion {
  bool ok = false;
  std::vector<unsigned char> output;  // type word first: the bytes of the .daxo/.raw form
  std::string format;                 // the format written
  std::string why;                    // why it differs from the request, or ""
  std::string warning;                // alpha dropped, or ""
  std::string kind;                   // "container" or "raw pixels"
  unsigned width = 0, height = 0;
  std::vector<unsigned char> palette;  // raw RGB_PAL: the entries the indices point into (blue, green, red,
                                       // alpha), else empty
  unsigned palette_entries = 0;        // RGB_PAL: entries of the palette written
  std::string failure;                // the reason, when !ok
};

// The seven format names, in the order of the type codes' colour types.
extern const char* const kFormatNames[7];

// "" for one of the seven format names (any case), else the usage problem.
std::string check_format_name(const std::string& name);
std::string upper_case(std::string s);

// The options convert and batch share (-f, --force, --raw, --emit and the
// pixel options), each one table entry; the format name is checked as it is
// parsed.
void add_conversion_options(ConversionRequest* request, std::vector<Option>* options);

// After parsing: "" or the usage problem of options that cannot go together.
std::string check_request(const ConversionRequest& request);

// One image through the library with the request's options; the notes and
// the failure in the tool's words.
Conversion convert_image(const std::vector<unsigned char>& input, const ConversionRequest& request);

// "RGB565A (RGB565A: the input has alpha)": the format and its reason.
std::string format_note(const Conversion& c);

// What to store for a conversion: the bytes for `output_path` (the output
// itself, or with --emit c a C source file holding it) and the files written
// beside it first: with --emit c the header that declares the array
// (c_header_path_for(output_path)), and for raw RGB_PAL the palette
// (OUT.pal). The array is named by --name, or else after `output_path`.
// Standard output gets the main bytes alone: a C source declares what it
// defines, so it links without its header; a palette that has nowhere to go
// is named in `warning`.
struct StoredFile {
  std::string path;
  std::vector<unsigned char> bytes;
};
struct StoredFiles {
  std::vector<unsigned char> bytes;
  std::vector<StoredFile> beside;
  std::string warning;
};
StoredFiles stored_bytes(const Conversion& c, const ConversionRequest& request, const std::string& output_path);

// Every path stored_bytes may write beside `output_path` for this output
// alone, so that each can be checked before any work and removed after a
// failure.
std::vector<std::string> companion_paths(const ConversionRequest& request, const std::string& output_path);

// The descriptor type's header beside `output_path` with --descriptor, or
// "": shared by every output of its folder, so checked but never removed.
std::string shared_header_path(const ConversionRequest& request, const std::string& output_path);

// The wording for a file that is none of the inputs the tool knows.
extern const char kNotAnImage[];

}  // namespace daxo_tool

#endif
