// daxo tool - finding the PNG files under a folder for batch, and what could
// not be looked at.
//
// The walk goes through open directory handles and follows links for
// reading, files and folders alike; a folder link that leads back to a
// folder being walked is a loop and is reported, not entered. Each file is
// known by its path as walked (never the link's target), so the output of a
// link that leads out of the folder lands under the output folder like any
// other.
#ifndef DAXO_TOOLS_BATCH_WALK_H
#define DAXO_TOOLS_BATCH_WALK_H

#include <string>
#include <vector>

namespace daxo_tool {

struct FoundFile {
  std::string relative;  // path below the folder, as walked: "sub/a.png"
  std::string path;      // the folder's path joined with `relative`, for reading
};

struct Unlooked {
  std::string relative;
  std::string reason;  // "dangling link", "link loop", "unreadable folder: ..."
};

// Every regular file named *.png (any case) under `folder`, sorted by
// relative path, and every entry that might have been one but could not be
// looked at: dangling links and link loops named *.png, unreadable folders,
// folder links that loop, *.png entries that are not regular files.
void find_pngs(const std::string& folder, std::vector<FoundFile>* files, std::vector<Unlooked>* unlooked);

// "a.PNG" -> true.
bool has_png_extension(const std::string& name);

}  // namespace daxo_tool

#endif
