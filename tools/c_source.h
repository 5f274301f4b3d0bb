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

// The symbol batch gives an input from its relative path without the
// extension ("icons/ok-big" -> "icons_ok_big"): every run of '/', '-', '.',
// '_' and spaces becomes one '_', "daxo_" goes in front of a leading digit.
// A path of other characters, or one whose symbol would be refused (see
// c_identifier_problem), gets the hash suffix of c_identifier_for, as does
// every path of a group whose symbols would meet (`hashed`).
std::string c_identifier_for_relative(const std::string& stem, bool hashed);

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
// when the source goes out alone. With `descriptor` both also declare, and
// the source defines, `const daxo_asset IDENTIFIER_asset` (width, height,
// format name, type code, length, data) of the type kAssetTypeHeader
// declares, which both include.
CFiles c_files(const std::vector<unsigned char>& output, const std::string& identifier,
               const std::string& header_name, bool descriptor = false);

// The shared header of the descriptor type, the same text wherever it is
// written: plain C89 that C99 and C++ compile as well.
extern const char kAssetTypeHeader[];  // its file name, "daxo_asset.h"
std::string asset_type_header();

// The one header of a batch that includes the header of every converted
// file, each by its path relative to the header's folder.
extern const char kBatchHeader[];  // "daxo_assets.h"
std::string batch_header(const std::vector<std::string>& relative_headers);

}  // namespace daxo_tool

#endif
