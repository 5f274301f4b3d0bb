// daxo tool - command-line option parsing.
#include "tools/options.h"

#include <cstdio>

#include "codec/state.h"

#ifndef DAXO_TOOL_VERSION
// Matches a command's arguments against its option table and builds the common table entries.
// parse_options looks up each name with find_option and calls the entry's apply, which writes
// through a pointer the caller supplied; those targets must therefore outlive the table. Options
// apply in order, so when a later one fails, the earlier ones have already changed their targets.
#define DAXO_TOOL_VERSION "unknown"
#endif

namespace daxo_tool {
namespace {

const Option* find_option(const std::vector<Option>& options, const std::string& name) {
  // The result points into the table, so the table must not change while it is in use. If two
  // entries share a name, the first wins.
  for (const Option& o : options)
    for (const std::string& n : o.names)
      if (n == name) return &o;
  return nullptr;
}

}  // namespace

std::string version_text() {
  return std::string("daxo ") + DAXO_TOOL_VERSION + " (libdaxo " + DAXO_TOOL_VERSION + ", codec " +
         LODEPNG_VERSION_STRING + ")";
}

Option flag(std::vector<std::string> names, bool* target) {
  Option o;
  o.names = std::move(names);
  o.apply = [target](const std::string&) {
    *target = true;
    return std::string();
  };
  return o;
}

Option text_value(std::vector<std::string> names, const std::string& value_name, std::string* target) {
  Option o;
  o.names = std::move(names);
  o.value = Option::kRequired;
  o.value_name = value_name;
  o.apply = [target](const std::string& v) {
    *target = v;
    return std::string();
  };
  return o;
}

int parse_options(const std::string& command, const Args& args, const std::vector<Option>& options,
                  const char* help, std::vector<std::string>* operands) {
  // Help and version win over every other problem on the line, as long as
  // they come before "--".
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      std::fputs(help, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("%s\n", version_text().c_str());
      return 0;
    }
  }
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The empty test must come before a[0] is compared; an empty argument counts as an operand.
    if (options_ended || a == "-" || a.empty() || a[0] != '-') {
      operands->push_back(a);
      continue;
    }
    if (a == "--") {
      options_ended = true;
      continue;
    }
    std::string name = a, value;
    bool has_inline = false;
    size_t eq = a.find('=');
    // Only long options are split, and at the first "=": "--name=a=b" gives the value "a=b".
    if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      has_inline = true;
    }
    const Option* o = find_option(options, name);
    if (!o) return usage_error(command, "unknown option " + name);
    if (o->value == Option::kNone && has_inline) return usage_error(command, name + " takes no value");
    if (o->value == Option::kRequired && !has_inline) {
      if (i + 1 >= args.size()) return usage_error(command, name + " needs " + o->value_name);
      // Advancing i consumes the next argument as the value, even with a leading dash: "-o -"
      // yields "-" and adds no operand.
      value = args[++i];
    }
    std::string problem = o->apply(value);
    if (!problem.empty()) return usage_error(command, problem);
  }
  return -1;
}

}  // namespace daxo_tool
