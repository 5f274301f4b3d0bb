// daxo tool - the subcommands. Each returns the process exit status:
// 0 success, 1 a failed conversion or check, 2 a usage error.
#ifndef DAXO_TOOLS_COMMANDS_H
#define DAXO_TOOLS_COMMANDS_H

#include <string>
#include <vector>

namespace daxo_tool {

using Args = std::vector<std::string>;

int run_convert(const Args& args);
int run_info(const Args& args);
int run_preview(const Args& args);
int run_batch(const Args& args);
int run_verify(const Args& args);

// Prints "daxo: <message>" and a one-line hint to stderr; returns 2.
int usage_error(const std::string& command, const std::string& message);

}  // namespace daxo_tool

#endif
