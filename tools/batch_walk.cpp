// daxo tool - the batch folder walk.
#include "tools/batch_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace daxo_tool {
namespace {

// Walks a folder tree depth first and fills two lists: regular files with a PNG name, and entries
// that could not be taken, with the reason. find_pngs opens the root and passes its descriptor to
// walk_folder, which calls itself for subfolders. The levels share one Walk, whose stack of device
// and inode pairs exposes links that lead back up the current path.
struct Walk {
  std::string folder;
  std::vector<FoundFile>* files;
  std::vector<Unlooked>* unlooked;
  std::vector<std::pair<dev_t, ino_t>> open_folders;  // the folders being walked, outermost first
};

std::string join(const std::string& a, const std::string& b) { return a.empty() ? b : a + "/" + b; }

// Takes over fd: every return closes it, directly or through closedir once fdopendir has
// succeeded.
void walk_folder(Walk* w, int fd, const std::string& relative) {
  struct stat self {};
  if (fstat(fd, &self) != 0) {
    close(fd);
    return;
  }
  w->open_folders.emplace_back(self.st_dev, self.st_ino);
  DIR* dir = fdopendir(fd);
  if (!dir) {
    w->unlooked->push_back({relative.empty() ? "." : relative, std::string("unreadable folder: ") + std::strerror(errno)});
    close(fd);
    w->open_folders.pop_back();
    return;
  }
  std::vector<std::string> names;
  errno = 0;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
  }
  if (errno)
    w->unlooked->push_back({relative.empty() ? "." : relative, std::string("unreadable folder: ") + std::strerror(errno)});
  std::sort(names.begin(), names.end());
  int dfd = dirfd(dir);
  for (const std::string& name : names) {
    std::string rel = join(relative, name);
    struct stat st {};
    if (fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    bool link = S_ISLNK(st.st_mode);
    // Following the link makes st describe its target, so linked files and folders are handled
    // like real ones below.
    if (link && fstatat(dfd, name.c_str(), &st, 0) != 0) {
      int err = errno;
      if (has_png_extension(name))
        w->unlooked->push_back({rel, err == ELOOP ? "link loop" : err == ENOENT ? "dangling link"
                                                                                : std::string("cannot follow link: ") + std::strerror(err)});
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      // Only folders on the current path count: a link to its own parent is refused, while two
      // sibling links to one outside folder are both walked.
      bool loop = std::find(w->open_folders.begin(), w->open_folders.end(), std::make_pair(st.st_dev, st.st_ino)) !=
                  w->open_folders.end();
      if (loop) {
        w->unlooked->push_back({rel, "link loop: leads back to a folder being walked"});
        continue;
      }
      int sub = openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub < 0) {
        w->unlooked->push_back({rel, std::string("unreadable folder: ") + std::strerror(errno)});
        continue;
      }
      walk_folder(w, sub, rel);
      continue;
    }
    if (!has_png_extension(name)) continue;
    if (!S_ISREG(st.st_mode)) {
      w->unlooked->push_back({rel, "not a regular file"});
      continue;
    }
    w->files->push_back({rel, join(w->folder, rel)});
  }
  closedir(dir);
  w->open_folders.pop_back();
}

}  // namespace

bool has_png_extension(const std::string& name) {
  if (name.size() < 5) return false;  // ".png" alone is a hidden file, not an image name
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext == ".png";
}

void find_pngs(const std::string& folder, std::vector<FoundFile>* files, std::vector<Unlooked>* unlooked) {
  Walk w{folder, files, unlooked, {}};
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    unlooked->push_back({".", std::string("unreadable folder: ") + std::strerror(errno)});
    return;
  }
  walk_folder(&w, fd, "");
  // Walk order is not path order: folder "a" is visited before "a.png", yet "a.png" sorts before
  // "a/x.png" because '.' precedes '/'.
  std::sort(files->begin(), files->end(),
            [](const FoundFile& a, const FoundFile& b) { return a.relative < b.relative; });
}

}  // namespace daxo_tool
