// daxo tool - text and JSON rendering of report trees.
#include "tools/report_tree.h"

#include <cstdio>

namespace daxo_tool {

// Appends without looking for an existing key, so a key added twice is printed twice, and fields
// keep the order of the calls. The return value is the parent, not the new field, so chained calls
// add siblings.
Node& Node::add(const std::string& key, const std::string& value) {
  Node n;
  n.kind = kString;
  n.text = value;
  fields.emplace_back(key, n);
  return *this;
}

Node& Node::add_bytes(const std::string& key, const std::string& bytes) {
  Node n;
  n.kind = kBytes;
  n.text = bytes;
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

// Length of the valid UTF-8 sequence at s[i] (shortest form, no surrogates,
// at most U+10FFFF), or 0.
size_t utf8_length(const std::string& s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  // A continuation byte cannot lead a sequence and gets n = 0. The size test comes before the
  // loop, so a sequence cut off by the end of the string is rejected without reading past it.
  if (n == 0 || i + n > s.size()) return 0;
  uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (byte(i + k) & 0x3F);
  }
  // Indexed by n: the lowest code point that needs that many bytes. C0 80 decodes to 0 with n = 2,
  // which is below 0x80, so this overlong form is refused.
  static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

std::string quote(const std::string& s, bool bytes) {
  std::string q = "\"";
  char buf[8];
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = bytes && c >= 0x80 ? 0 : utf8_length(s, i);
    if (n > 1) {
      q.append(s, i, n);
      i += n;
      continue;
    }
    if (c == '"' || c == '\\') {
      q += '\\';
      q += char(c);
    } else if (c < 0x20 || c >= 0x7F) {
      // c is at most 0xFF, so the escape takes 6 characters and its terminator, which fits buf.
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      q += buf;
    } else {
      q += char(c);
    }
    ++i;
  }
  return q + "\"";
}

// Bytes as text: printable ASCII as it is, the rest as \xNN.
std::string printable(const std::string& s) {
  std::string out;
  char buf[8];
  for (unsigned char c : s) {
    // The backslash is escaped too, as \x5C, so a backslash in the result can only start an
    // escape.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += char(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string scalar_text(const Node& n) { return n.kind == Node::kBytes ? printable(n.text) : n.text; }

bool is_scalar(const Node& n) { return n.kind != Node::kObject && n.kind != Node::kArray; }

// True for a node without fields, which is how an empty array reaches the "(none)" case in
// text_into.
bool all_scalars(const Node& n) {
  for (const auto& f : n.fields)
    if (!is_scalar(f.second)) return false;
  return true;
}

// Prints the fields of n, not n itself, so a scalar passed as the root gives no text. Arrays
// holding only scalars go on one line; other containers recurse one level deeper, their unnamed
// items labelled "-".
void text_into(const Node& n, int indent, std::string* out) {
  std::string pad(indent * 2, ' ');
  for (const auto& f : n.fields) {
    const Node& v = f.second;
    std::string label = f.first.empty() ? "-" : f.first + ":";
    if (is_scalar(v)) {
      *out += pad + label + " " + scalar_text(v) + "\n";
    } else if (v.kind == Node::kArray && all_scalars(v)) {
      std::string line;
      for (const auto& item : v.fields) line += (line.empty() ? "" : " ") + scalar_text(item.second);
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
    case Node::kString: return quote(n.text, false);
    case Node::kBytes: return quote(n.text, true);
    // Both kinds go out unquoted, so text must already be a valid JSON literal, as the add and
    // push methods make it.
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
    s += (i ? "," : "") + quote(n.fields[i].first, false) + ":" + to_json(n.fields[i].second);
  return s + "}";
}

std::string to_text(const Node& n) {
  std::string out;
  text_into(n, 0, &out);
  return out;
}

}  // namespace daxo_tool
