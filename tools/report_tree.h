// daxo tool - a small ordered tree of fields that prints either as indented
// text or as one JSON object, so every command reports the same fields in
// both forms. JSON output is always valid UTF-8: strings pass through where
// they are valid UTF-8 and each byte of an invalid sequence is escaped as the
// code point of the same value; byte strings (chunk types) escape every byte
// of 0x80 and above that way.
#ifndef DAXO_TOOLS_REPORT_TREE_H
#define DAXO_TOOLS_REPORT_TREE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace daxo_tool {

struct Node {
  enum Kind { kObject, kArray, kString, kBytes, kNumber, kBool } kind = kObject;
  std::string text;  // string value, or the number's decimal digits
  std::vector<std::pair<std::string, Node>> fields;  // object members, or array items (empty keys)

  static Node object() { return Node(); }
  static Node array() { Node n; n.kind = kArray; return n; }
  Node& add(const std::string& key, const std::string& value);
  Node& add(const std::string& key, const char* value) { return add(key, std::string(value)); }
  Node& add_bytes(const std::string& key, const std::string& bytes);
  Node& add(const std::string& key, uint64_t value);
  Node& add_bool(const std::string& key, bool value);
  Node& add(const std::string& key, Node child);
  Node& push(Node child);
  Node& push(uint64_t value);
};

std::string to_json(const Node& node);
std::string to_text(const Node& node);

}  // namespace daxo_tool

#endif
