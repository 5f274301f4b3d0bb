// daxo tool - converted bytes as a C source file, for firmware that embeds
// its assets.
#ifndef DAXO_TOOLS_C_SOURCE_H
#define DAXO_TOOLS_C_SOURCE_H

#include <string>
#include <vector>

namespace daxo_tool {

// A C identifier made from a file name: "icons/ok-64.daxo.c" -> "ok_64_daxo".
std::string c_identifier_for(const std::string& path);

std::string c_source(const std::vector<unsigned char>& bytes, const std::string& identifier,
                     const std::string& comment);

}  // namespace daxo_tool

#endif
