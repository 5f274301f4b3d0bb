// daxo tool - the usage-error message every command shares; kept out of
// main.cpp so the commands build without the front end.
#include <cstdio>

#include "tools/commands.h"

namespace daxo_tool {

int usage_error(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "daxo: %s\n", message.c_str());
  std::fprintf(stderr, "hint: run 'daxo %s--help' for usage\n", command.empty() ? "" : (command + " ").c_str());
  return 2;
}

}  // namespace daxo_tool
