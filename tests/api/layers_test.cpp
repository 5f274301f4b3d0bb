// The library's folders are layers, and every quoted #include points down or
// stays within its own folder: base/ needs nothing; stream/ and color/ need
// only base/ and never each other; codec/ builds on those three; convert/ on
// codec/ and below; jni/ on convert/ alone. A file that reaches up or sideways
// fails here with the line that does it, so the layering cannot erode quietly.
// The system headers are held too: none whose classes throw on a failed
// allocation outside the C++ convenience layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What each layer may include besides its own folder.
const std::map<std::string, std::set<std::string>>& allowed_below() {
  static const std::map<std::string, std::set<std::string>> kBelow = {
      {"base", {}},
      {"stream", {"base"}},
      {"color", {"base"}},
      {"codec", {"base", "stream", "color"}},
      {"convert", {"base", "stream", "color", "codec"}},
      {"jni", {"base", "convert"}},
  };
  return kBelow;
}

struct Include {
  std::string file;
  int line;
  std::string target;
};

// The includes of one layer's files written with `open` ('"' for ours, '<'
// for the system's).
std::vector<Include> includes(const fs::path& root, const std::string& layer, char open_mark) {
  const char close_mark = open_mark == '<' ? '>' : open_mark;
  std::vector<Include> found;
  const fs::path dir = root / layer;
  if (!fs::is_directory(dir)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(entry.path());
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
      size_t at = text.find_first_not_of(" \t");
      if (at == std::string::npos || text.compare(at, 8, "#include") != 0) continue;
      size_t open = text.find_first_of("\"<", at);
      if (open == std::string::npos || text[open] != open_mark) continue;
      size_t close = text.find(close_mark, open + 1);
      if (close == std::string::npos) continue;
      found.push_back({fs::relative(entry.path(), root).string(), number,
                       text.substr(open + 1, close - open - 1)});
    }
  }
  return found;
}

}  // namespace

TEST(Layers, EveryIncludePointsDownOrStaysInItsFolder) {
  const fs::path root = DAXO_SOURCE_DIR;
  int checked = 0;
  for (const auto& entry : allowed_below()) {
    // Named references, not a structured binding: a lambda below captures
    // `below`, which C++17 does not allow of a binding.
    const std::string& layer = entry.first;
    const std::set<std::string>& below = entry.second;
    for (const Include& inc : includes(root, layer, '"')) {
      ++checked;
      const std::string target_layer = inc.target.substr(0, inc.target.find('/'));
      const bool ok = target_layer == layer || below.count(target_layer) != 0;
      EXPECT_TRUE(ok) << inc.file << ":" << inc.line << " includes \"" << inc.target << "\": " << layer
                      << "/ may include only its own folder and "
                      << (below.empty() ? std::string("nothing else") : [&] {
                           std::string names;
                           for (const auto& b : below) names += (names.empty() ? "" : ", ") + b + "/";
                           return names;
                         }());
      EXPECT_TRUE(fs::exists(root / inc.target)) << inc.file << ":" << inc.line << " includes \"" << inc.target
                                                 << "\", which is not a path from the source root";
    }
  }
  EXPECT_GT(checked, 50) << "found too few includes under " << root << ": wrong source root?";
}

// No exception may leave an exported entry point, and the web module is
// built without exception catching: so the library allocates with malloc
// alone and checks every result. Only the C++ convenience layer (its
// std::vector interface) includes a standard header whose classes throw
// std::bad_alloc, and it catches that itself.
TEST(Layers, OnlyTheCppLayerIncludesThrowingStandardHeaders) {
  const std::set<std::string> throwing = {"vector", "string", "map", "set", "unordered_map", "unordered_set",
                                          "deque", "list", "functional", "sstream", "iostream", "fstream",
                                          "regex", "thread", "future", "any", "filesystem"};
  const std::set<std::string> cpp_layer = {"codec/lodepng.h", "codec/lodepng_cpp.cpp"};
  const fs::path root = DAXO_SOURCE_DIR;
  int checked = 0;
  for (const auto& entry : allowed_below()) {
    for (const Include& inc : includes(root, entry.first, '<')) {
      ++checked;
      if (cpp_layer.count(inc.file)) continue;
      EXPECT_EQ(throwing.count(inc.target), 0u)
          << inc.file << ":" << inc.line << " includes <" << inc.target
          << ">, whose classes throw on a failed allocation; the library allocates with malloc";
    }
  }
  EXPECT_GT(checked, 50) << "found too few system includes under " << root << ": wrong source root?";
}
