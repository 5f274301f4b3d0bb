// daxo tool - one image through the conversion service as convert and batch
// both do it: the tool's own outputs taken back as input, the library's
// reason for a failure with the tool's own findings about the file, and the
// format actually written with why it differs from the one asked for.
#ifndef DAXO_TOOLS_CONVERSION_H
#define DAXO_TOOLS_CONVERSION_H

#include <string>
#include <vector>

#include "tools/options.h"

namespace daxo_tool {

struct ConversionRequest {
  std::string format;  // one of the seven names, upper-cased by check_format_name's caller
  bool force = false;
  bool raw = false;
  bool emit_c = false;
  std::string c_name;  // --name: the C array's identifier, checked as it is parsed; "" picks one
};

struct Conversion {
  bool ok = false;
  std::vector<unsigned char> output;  // type word first: the bytes of the .daxo/.raw form
  std::string format;                 // the format written
  std::string why;                    // why it differs from the request, or ""
  std::string warning;                // alpha dropped, or ""
  std::string kind;                   // "container" or "raw pixels"
  unsigned width = 0, height = 0;
  std::string failure;                // the reason, when !ok
};

// "" for one of the seven format names (any case), else the usage problem.
std::string check_format_name(const std::string& name);
std::string upper_case(std::string s);

// The options convert and batch share (-f, --force, --raw, --emit), each one
// table entry; the format name is checked as it is parsed.
void add_conversion_options(ConversionRequest* request, std::vector<Option>* options);

Conversion convert_image(const std::vector<unsigned char>& input, const ConversionRequest& request);

// "RGB565A (RGB565A: the input has alpha)": the format and its reason.
std::string format_note(const Conversion& c);

// What to store for a conversion: the output itself, or with --emit c a C
// source file holding it and the header that declares it, to be written at
// header_path (c_header_path_for(output_path)). The array is named by
// --name, or else after `output_path`. A source for standard output comes
// alone (header_path ""): it declares what it defines, so it links without.
struct StoredFiles {
  std::vector<unsigned char> bytes;
  std::string header_path;
  std::string header;
};
StoredFiles stored_bytes(const Conversion& c, const ConversionRequest& request, const std::string& output_path);

// The wording for a file that is none of the inputs the tool knows.
extern const char kNotAnImage[];

}  // namespace daxo_tool

#endif
