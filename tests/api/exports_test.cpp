// The dynamic symbol table of libdaxo.so must be exactly the surface listed in
// daxo.map: every listed C name present, nothing else leaking out apart from
// the C++ convenience layer in namespace lodepng.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> listed_c_names() {
  std::ifstream in(DAXO_SOURCE_DIR "/daxo.map");
  std::stringstream text;
  text << in.rdbuf();
  std::string map = text.str();
  // Drop comments and the C++ block; what remains between "global:" and
  // "local:" is a list of plain names ending in ';'.
  map = std::regex_replace(map, std::regex(R"(/\*[\s\S]*?\*/)"), " ");
  map = std::regex_replace(map, std::regex(R"(extern\s+"C\+\+"\s*\{[\s\S]*?\};)"), " ");
  size_t from = map.find("global:");
  size_t to = map.find("local:");
  std::set<std::string> names;
  std::regex ident(R"(([A-Za-z_][A-Za-z0-9_]*)\s*;)");
  std::string body = map.substr(from + 7, to - from - 7);
  for (std::sregex_iterator it(body.begin(), body.end(), ident), end; it != end; ++it)
    names.insert((*it)[1]);
  return names;
}

std::set<std::string> exported_symbols(const char* library) {
  std::string command = std::string("nm -D --defined-only ") + library;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::set<std::string> names;
  if (!pipe) return names;
  char line[4096];
  while (fgets(line, sizeof line, pipe.get())) {
    std::istringstream fields(line);
    std::string address, kind, name;
    if (!(fields >> address >> kind >> name)) continue;
    if (kind == "A") continue;  // the version node itself
    size_t at = name.find('@');
    if (at != std::string::npos) name.resize(at);
    names.insert(name);
  }
  return names;
}

bool is_cxx_layer(const std::string& mangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> plain(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  if (status != 0 || !plain) return false;
  std::string text = plain.get();
  return text.rfind("lodepng::", 0) == 0 || text == "vtable for lodepng::State" ||
         text == "typeinfo for lodepng::State" || text == "typeinfo name for lodepng::State";
}

}  // namespace

TEST(Exports, DynamicSymbolsAreExactlyTheListedSurface) {
  std::set<std::string> listed = listed_c_names();
  ASSERT_GT(listed.size(), 100u) << "could not parse daxo.map";
  std::set<std::string> exported = exported_symbols(DAXO_LIBRARY_PATH);
  ASSERT_FALSE(exported.empty()) << "nm gave nothing for " << DAXO_LIBRARY_PATH;

  for (const std::string& name : listed) {
#ifndef DAXO_HAVE_JNI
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
