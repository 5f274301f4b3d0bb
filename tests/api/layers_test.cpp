// The library's folders are layers, and every quoted #include points down or
// stays within its own folder: base/ needs nothing; stream/ and color/ need
// only base/ and never each other; codec/ builds on those three; convert/ on
// codec/ and below; jni/ on convert/ alone. A file that reaches up or sideways
// fails here with the line that does it, so the layering cannot erode quietly.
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

std::vector<Include> quoted_includes(const fs::path& root, const std::string& layer) {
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
      size_t open = text.find('"', at);
      if (open == std::string::npos) continue;  // <system> headers are not ours
      size_t close = text.find('"', open + 1);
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
  for (const auto& [layer, below] : allowed_below()) {
    for (const Include& inc : quoted_includes(root, layer)) {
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
