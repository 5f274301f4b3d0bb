// daxo tool - converted bytes as a C source file and its companion header,
// for firmware that compiles its assets in.
//
// The source defines `const unsigned char ID[]` (4-byte aligned, because the
// container's row groups are aligned relative to the array's start) and
// `const unsigned int ID_length`; the header declares both and gives the
// image's width, height, format name and type code as macros. Both files
// carry their own extern "C" guards and explicit extern declarations, so they
// link the same whether compiled as C or as C++ (a namespace-scope const
// object would otherwise have internal linkage in C++).
#ifndef DAXO_TOOLS_C_SOURCE_H
#define DAXO_TOOLS_C_SOURCE_H

#include <string>
#include <vector>

namespace daxo_tool {

// The identifier made from an output file name: its base name without a
// trailing ".c". A name that is already a safe identifier is kept as it is
// ("gradient_asset.c" -> "gradient_asset"). Any other name is made into one
// (letters and digits kept, everything else one '_', "daxo_" in front of a
// leading digit) and gets "_" plus eight hex digits of a hash of the exact
// original name, so "a-b" and "a_b" (or "icon.ok" and "icon_ok") never meet.
std::string c_identifier_for(const std::string& path);

// Empty when NAME is a safe identifier, otherwise why not: a C or C++
// keyword, a name reserved to the implementation (leading '_', any "__"),
// a name of the C library, or characters other than ASCII letters, digits
// and '_'.
std::string c_identifier_problem(const std::string& name);

// OUT.c -> OUT.h; a name without ".c" gets ".h" appended.
std::string c_header_path_for(const std::string& c_path);

struct CFiles {
  std::string source;
  std::string header;
};

// The two texts for OUTPUT (a converted output: type word first), which the
// commands write as `--emit c` asks (see stored_bytes). IDENTIFIER must be
// safe (c_identifier_for, or a name without a c_identifier_problem).
// HEADER_NAME is the header's file name, shown in the source's comment; ""
// when the source goes out alone.
CFiles c_files(const std::vector<unsigned char>& output, const std::string& identifier,
               const std::string& header_name);

}  // namespace daxo_tool

#endif
