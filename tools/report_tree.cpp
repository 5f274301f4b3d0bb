// daxo tool - text and JSON rendering of report trees.
#include "tools/report_tree.h"

#include <cstdio>

namespace daxo_tool {

Node& Node::add(const std::string& key, const std::string& value) {
  Node n;
  n.kind = kString;
  n.text = value;
  fields.emplace_back(key, n);
  return *this;
}

Node& Node::add(const std::string& key, uint64_t value) {
  Node n;
  n.kind = kNumber;
  n.text = std::to_string(value);
  fields.emplace_back(key, n);
  return *this;
}

Node& Node::add_bool(const std::string& key, bool value) {
  Node n;
  n.kind = kBool;
  n.text = value ? "true" : "false";
  fields.emplace_back(key, n);
  return *this;
}

Node& Node::add(const std::string& key, Node child) {
  fields.emplace_back(key, std::move(child));
  return *this;
}

Node& Node::push(Node child) {
  fields.emplace_back(std::string(), std::move(child));
  return *this;
}

Node& Node::push(uint64_t value) {
  Node n;
  n.kind = kNumber;
  n.text = std::to_string(value);
  return push(n);
}

namespace {

std::string quote(const std::string& s) {
  std::string q = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      q += '\\';
      q += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      q += buf;
    } else {
      q += char(c);
    }
  }
  return q + "\"";
}

bool is_scalar(const Node& n) { return n.kind != Node::kObject && n.kind != Node::kArray; }

bool all_scalars(const Node& n) {
  for (const auto& f : n.fields)
    if (!is_scalar(f.second)) return false;
  return true;
}

void text_into(const Node& n, int indent, std::string* out) {
  std::string pad(indent * 2, ' ');
  for (const auto& f : n.fields) {
    const Node& v = f.second;
    std::string label = f.first.empty() ? "-" : f.first + ":";
    if (is_scalar(v)) {
      *out += pad + label + " " + v.text + "\n";
    } else if (v.kind == Node::kArray && all_scalars(v)) {
      std::string line;
      for (const auto& item : v.fields) line += (line.empty() ? "" : " ") + item.second.text;
      *out += pad + label + (line.empty() ? " (none)" : " " + line) + "\n";
    } else {
      *out += pad + label + "\n";
      text_into(v, indent + 1, out);
    }
  }
}

}  // namespace

std::string to_json(const Node& n) {
  switch (n.kind) {
    case Node::kString: return quote(n.text);
    case Node::kNumber:
    case Node::kBool: return n.text;
    case Node::kArray: {
      std::string s = "[";
      for (size_t i = 0; i < n.fields.size(); ++i) s += (i ? "," : "") + to_json(n.fields[i].second);
      return s + "]";
    }
    case Node::kObject: break;
  }
  std::string s = "{";
  for (size_t i = 0; i < n.fields.size(); ++i)
    s += (i ? "," : "") + quote(n.fields[i].first) + ":" + to_json(n.fields[i].second);
  return s + "}";
}

std::string to_text(const Node& n) {
  std::string out;
  text_into(n, 0, &out);
  return out;
}

}  // namespace daxo_tool
