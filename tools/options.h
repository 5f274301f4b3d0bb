// daxo tool - command-line option parsing shared by every command.
//
// Each command lists its options in a table; adding an option is one entry.
// Conventions: "--" ends the options, a lone "-" is an operand (standard input
// or output), "--name=value" and "--name value" are the same, and an option
// whose value is optional takes it only in the "=" form. The first problem
// found is reported once, as a usage error, before any file is touched.
#ifndef DAXO_TOOLS_OPTIONS_H
#define DAXO_TOOLS_OPTIONS_H

#include <functional>
#include <string>
#include <vector>

#include "tools/commands.h"

namespace daxo_tool {

struct Option {
  enum Value { kNone, kRequired, kOptional };
  std::vector<std::string> names;  // "-o", "--output"
  Value value = kNone;
  std::string value_name;          // "FILE", shown in "-o needs FILE"
  // Applies the option; returns "" or the usage problem. The value is empty
  // for kNone, and for kOptional when none was given.
  std::function<std::string(const std::string& value)> apply;
};

// Parses `args` against `options`, collecting operands. Returns -1 when the
// command should go on, otherwise the exit status to return at once: 0 after
// --help (prints `help`) or --version, 2 after a usage error.
int parse_options(const std::string& command, const Args& args, const std::vector<Option>& options,
                  const char* help, std::vector<std::string>* operands);

// Convenience constructors for the common kinds of entries.
Option flag(std::vector<std::string> names, bool* target);
Option text_value(std::vector<std::string> names, const std::string& value_name, std::string* target);

// The version line printed by --version.
std::string version_text();

}  // namespace daxo_tool

#endif
