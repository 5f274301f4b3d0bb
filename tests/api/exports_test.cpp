// The dynamic symbol table of libdaxo.so must be exactly the surface listed in
// daxo.map: every listed C name present, nothing else leaking out apart from
// the C++ convenience layer in namespace lodepng.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Drops every "/* ... */" comment and the extern "C++" { ... }; block.
std::string strip_map(std::string map) {
  // Each pass erases one comment, so the loop ends once no opener is left; an unclosed comment
  // takes the rest of the text with it. Comments go first, so an extern or "};" written inside one
  // cannot mislead the block search below.
  for (size_t at; (at = map.find("/*")) != std::string::npos;) {
    size_t close = map.find("*/", at);
    map.erase(at, close == std::string::npos ? std::string::npos : close + 2 - at);
  }
  size_t cxx = map.find("extern \"C++\"");
  if (cxx != std::string::npos) {
    size_t close = map.find("};", cxx);
    map.erase(cxx, close == std::string::npos ? std::string::npos : close + 2 - cxx);
  }
  return map;
}

std::set<std::string> listed_c_names() {
  std::ifstream in(DAXO_SOURCE_DIR "/daxo.map");
  std::stringstream text;
  text << in.rdbuf();
  std::string map = strip_map(text.str());
  // What remains between "global:" and "local:" is a list of names, each
  // ending in ';'.
  size_t from = map.find("global:");
  size_t to = map.find("local:");
  std::set<std::string> names;
  // A missing file or marker gives an empty set, which the size check in the test turns into a
  // failure.
  if (from == std::string::npos || to == std::string::npos) return names;
  std::string name;
  // 7 is the length of "global:".
  for (size_t i = from + 7; i < to; ++i) {
    char c = map[i];
    bool ident = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (ident) {
      name += c;
    } else {
      if (c == ';' && !name.empty()) names.insert(name);
      // Blanks leave a pending name alone, so "foo ;" still yields foo, while a character such as
      // '*' discards what was collected.
      if (c != ' ' && c != '\n' && c != '\t') name.clear();
      if (c == ';') name.clear();
    }
  }
  return names;
}

// Each "address kind name" line that nm prints for `command`'s file.
std::vector<std::pair<std::string, std::string>> nm_symbols(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<std::pair<std::string, std::string>> symbols;
  if (!pipe) return symbols;
  char line[4096];
  while (fgets(line, sizeof line, pipe.get())) {
    std::istringstream fields(line);
    std::string address, kind, name;
    if (fields >> address >> kind >> name) symbols.emplace_back(kind, name);
  }
  return symbols;
}

std::set<std::string> exported_symbols(const char* library) {
  std::set<std::string> names;
  for (auto& [kind, name] : nm_symbols(std::string("nm -D --defined-only ") + library)) {
    if (kind == "A") continue;  // the version node itself
    size_t at = name.find('@');
    if (at != std::string::npos) name.resize(at);
    names.insert(name);
  }
  return names;
}

bool is_cxx_layer(const std::string& mangled) {
  int status = 0;
  // __cxa_demangle returns a malloc'd string, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> plain(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  if (status != 0 || !plain) return false;
  std::string text = plain.get();
  // The prefix must stand at position 0, so a symbol that merely mentions a lodepng type in its
  // arguments is not accepted.
  return text.rfind("lodepng::", 0) == 0 || text == "vtable for lodepng::State" ||
         text == "typeinfo for lodepng::State" || text == "typeinfo name for lodepng::State";
}

// A weak definition the compiler makes for itself wherever it is needed: an
// instantiation of a standard library template (the same in every object
// by the one-definition rule, as the host's own copy is) or clang's
// terminate helper. Nothing of libdaxo's naming.
bool is_compiler_weak(const std::string& kind, const std::string& name) {
  if (kind != "W") return false;
  for (const char* prefix : {"_ZSt", "_ZNSt", "_ZNKSt"})
    if (name.rfind(prefix, 0) == 0) return true;
  return name == "__clang_call_terminate";
}

// The symbols of the static library that a host's own names could meet at
// link time: every defined one with global binding, weak ones included.
std::set<std::string> global_static_symbols(const char* archive) {
  std::set<std::string> names;
  for (const auto& [kind, name] : nm_symbols(std::string("nm --defined-only ") + archive)) {
    bool global = kind.size() == 1 && ((kind[0] >= 'A' && kind[0] <= 'Z') || kind[0] == 'u');
    if (global && !is_compiler_weak(kind, name)) names.insert(name);
  }
  return names;
}

// What the static library may define beside the listed C names: internals in
// namespace daxo (functions, tables, their vtables, typeinfo and guarded
// statics), the lodepng:: layer, members of the public LodePNG records,
// inline members of jni.h's JNIEnv_, and the compiler's DW.ref.* cells.
bool is_allowed_static(const std::string& mangled) {
  if (mangled.rfind("DW.ref.", 0) == 0) return true;
  if (mangled.rfind("_Z", 0) != 0) return false;
  size_t at = 2;
  bool special = false;  // vtable, typeinfo, guard variable, thread-local wrapper
  for (const char* prefix : {"TV", "TI", "TS", "TT", "GV", "TH", "TW"}) {
    if (mangled.compare(at, 2, prefix) == 0) {
      at += 2;
      special = true;
      break;
    }
  }
  if (at < mangled.size() && mangled[at] == 'Z') ++at;  // a function's local static
  bool nested = at < mangled.size() && mangled[at] == 'N';
  if (nested) {
    ++at;
    while (at < mangled.size() && (mangled[at] == 'K' || mangled[at] == 'V' || mangled[at] == 'r')) ++at;
  } else if (!special) {
    return false;  // a function or variable of the global namespace
  }
  size_t length = 0;
  while (at < mangled.size() && mangled[at] >= '0' && mangled[at] <= '9') length = length * 10 + (mangled[at++] - '0');
  if (length == 0 || at + length > mangled.size()) return false;
  const std::string outer = mangled.substr(at, length);
  if (outer.rfind("LodePNG", 0) == 0) return true;
  return nested && (outer == "daxo" || outer == "lodepng" || outer == "JNIEnv_");
}

}  // namespace

// A firmware project links libdaxo.a beside its own code; a global name of
// ours that is not part of the surface could take the place of one of its
// functions or tables, or collide with it.
TEST(Exports, StaticLibraryKeepsInternalsInNamespaceDaxo) {
  std::set<std::string> listed = listed_c_names();
  ASSERT_GT(listed.size(), 100u) << "could not parse daxo.map";
  std::set<std::string> defined = global_static_symbols(DAXO_STATIC_LIBRARY_PATH);
  ASSERT_TRUE(defined.count("png2daxo_middle")) << "nm gave no surface for " << DAXO_STATIC_LIBRARY_PATH;
  bool saw_internal = false;
  for (std::string name : defined) {
    // AddressSanitizer's one-definition-rule marker of a global is judged as the global.
    if (name.rfind("__odr_asan.", 0) == 0) name.erase(0, 11);
    if (listed.count(name)) continue;
    if (is_allowed_static(name)) {
      saw_internal = saw_internal || name.rfind("_ZN4daxo", 0) == 0;
      continue;
    }
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                 std::free);
    ADD_FAILURE() << "global name outside namespace daxo: " << (status == 0 && plain ? plain.get() : name.c_str());
  }
  EXPECT_TRUE(saw_internal) << "no daxo:: internals seen: the check reads the wrong symbols";
}

TEST(Exports, DynamicSymbolsAreExactlyTheListedSurface) {
  std::set<std::string> listed = listed_c_names();
  // Guards against a parse that found little or nothing, which would let the first loop below pass
  // without checking much.
  ASSERT_GT(listed.size(), 100u) << "could not parse daxo.map";
  std::set<std::string> exported = exported_symbols(DAXO_LIBRARY_PATH);
  ASSERT_FALSE(exported.empty()) << "nm gave nothing for " << DAXO_LIBRARY_PATH;

  for (const std::string& name : listed) {
#ifndef DAXO_HAVE_JNI
    // Without JNI these names need not be exported; if one is, the second loop still accepts it as
    // listed.
    if (name.rfind("Java_", 0) == 0) continue;
#endif
    EXPECT_TRUE(exported.count(name)) << "listed but not exported: " << name;
  }
  bool saw_cxx_layer = false;
  for (const std::string& name : exported) {
    if (listed.count(name)) continue;
    if (is_cxx_layer(name)) {
      saw_cxx_layer = true;
      continue;
    }
    ADD_FAILURE() << "exported but not listed: " << name;
  }
  EXPECT_TRUE(saw_cxx_layer) << "the lodepng:: convenience layer is missing";
}
