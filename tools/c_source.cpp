// daxo tool - C source emission.
#include "tools/c_source.h"

#include <cstdio>

namespace daxo_tool {

std::string c_identifier_for(const std::string& path) {
  std::string base = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  if (base.size() > 2 && base.compare(base.size() - 2, 2, ".c") == 0) base.resize(base.size() - 2);
  std::string id;
  for (char c : base) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    id += alnum ? c : '_';
  }
  if (id.empty() || (id[0] >= '0' && id[0] <= '9')) id = "daxo_" + id;
  return id;
}

std::string c_source(const std::vector<unsigned char>& bytes, const std::string& id,
                     const std::string& comment) {
  std::string s = "/* " + comment + " */\n";
  s += "const unsigned int " + id + "_length = " + std::to_string(bytes.size()) + "u;\n";
  s += "const unsigned char " + id + "[" + std::to_string(bytes.size() ? bytes.size() : 1) + "] = {";
  char hex[8];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 12 == 0) s += "\n ";
    std::snprintf(hex, sizeof hex, " 0x%02X,", bytes[i]);
    s += hex;
  }
  if (bytes.empty()) s += "0";
  s += "\n};\n";
  return s;
}

}  // namespace daxo_tool
