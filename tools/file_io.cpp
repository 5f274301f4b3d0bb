// daxo tool - whole-file reads and crash-safe writes.
#include "tools/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace daxo_tool {
namespace {

// The library addresses inputs with 32-bit lengths.
constexpr uint64_t kInputLimit = 0xFFFFFFFFull;

// SignalsHeld blocks this set and install_cleanup_handlers handles it. Both must use the same
// list, or a handler could run while the registry is half written.
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// The registered temporary, read by the signal handlers: only plain values
// and a fixed buffer, set while the signals are blocked.
volatile sig_atomic_t g_temp_registered = 0;
// Borrowed from write_file_in's caller, which must keep the descriptor open as long as
// g_temp_registered is set.
int g_temp_dir = -1;
// temp_name_for yields at most 200 characters plus a suffix of under 64, so the name fits without
// being cut; a cut name would make the handler unlink the wrong path.
char g_temp_name[512];
pid_t g_workers[256];
volatile sig_atomic_t g_worker_count = 0;

// Runs in signal context, so it may use only async-signal-safe calls such as unlinkat, kill,
// signal and raise: no allocation, no stdio. The default action is restored before raise, so the
// parent process sees a death by signal and not a normal exit.
void on_fatal_signal(int sig) {
  if (g_temp_registered) unlinkat(g_temp_dir, g_temp_name, 0);
  for (sig_atomic_t i = 0; i < g_worker_count; ++i) kill(g_workers[i], sig);
  signal(sig, SIG_DFL);
  raise(sig);  // delivered when the handler returns: the process ends by `sig`
}

// Holds the cleanup signals back for a scope, so a temporary is never
// created or renamed without the registry knowing.
class SignalsHeld {
 public:
  // The earlier mask is saved and put back by the destructor, so signals the caller had blocked
  // remain blocked. A cleanup signal arriving in between stays pending and is delivered once the
  // mask is restored.
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanupSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

std::string reason(int err) { return std::strerror(err); }

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// "out" splits into "." and "out", "/a" into "/" and "a". A trailing slash, as in "dir/", leaves
// the base empty, which write_output refuses.
void split_path(const std::string& path, std::string* dir, std::string* base) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *base = path;
  } else {
    *dir = slash == 0 ? "/" : path.substr(0, slash);
    *base = path.substr(slash + 1);
  }
}

// One write may take only part of the data, so the loop advances by what was accepted and repeats
// after an interruption. On false, errno still holds the cause and part of the data may already be
// out.
bool write_all(int fd, const void* data, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

// A name no other run picks: the process id and a counter, with a few
// random-looking bits so that a name planted in advance is unlikely to be
// hit; O_EXCL makes any collision a retry, never a reuse.
std::string temp_name_for(const std::string& base, unsigned attempt) {
  static unsigned counter = 0;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t mix = uint64_t(ts.tv_nsec) * 0x9E3779B97F4A7C15ull ^ (uint64_t(++counter) << 32) ^ attempt;
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%08x", long(getpid()), unsigned(mix >> 32));
  std::string name = "." + base;
  // Leaves room for the suffix within the 255-byte file name limit common to file systems, so a
  // long but valid output name does not fail because of its temporary.
  if (name.size() > 200) name.resize(200);
  return name + suffix;
}

}  // namespace

bool is_stdio(const std::string& path) { return path == "-"; }

std::string shown_path(const std::string& path) { return is_stdio(path) ? "standard input" : path; }

// On failure the vector may hold what was read up to then, so callers must go by the return value.
// Standard input is read through the same loop but never closed.
bool read_input(const std::string& path, std::vector<unsigned char>* data, std::string* error) {
  data->clear();
  int fd = is_stdio(path) ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot read " + path + ": " + reason(errno);
    return false;
  }
  const std::string shown = shown_path(path);
  struct stat st {};
  if (fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      if (fd != STDIN_FILENO) close(fd);
      *error = shown + " is a directory";
      return false;
    }
    // The size is only a hint to spare reallocations. Pipes report no useful size and files can
    // change while being read, so the loop below enforces the limit on the bytes that actually
    // arrive.
    if (S_ISREG(st.st_mode) && uint64_t(st.st_size) <= kInputLimit) data->reserve(size_t(st.st_size));
  }
  unsigned char buffer[65536];
  uint64_t total = 0;
  bool ok = true;
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read " + shown + ": " + reason(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    total += uint64_t(n);
    if (total > kInputLimit) {
      *error = shown + " is larger than 4 GiB, the most the library takes";
      ok = false;
      break;
    }
    data->insert(data->end(), buffer, buffer + n);
  }
  if (fd != STDIN_FILENO) close(fd);
  return ok;
}

// Returns "" when the output may be written. A path that cannot be examined also passes, since it
// usually does not exist yet; other causes show up when the write is attempted.
std::string refuse_output(const std::string& output, const std::string& input) {
  if (is_stdio(output)) return "";
  struct stat out {};
  if (stat(output.c_str(), &out) != 0) return "";
  if (!input.empty() && !is_stdio(input)) {
    struct stat in {};
    // Comparing device and inode finds the same file behind different spellings, hard links and
    // symbolic links, which comparing path strings would miss.
    if (stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
      return "the output " + output + " is the input itself; choose another -o";
  }
  if (!S_ISREG(out.st_mode))
    return "the output " + output + " exists and is " + kind_of(out.st_mode) +
           ", not a regular file; not replacing it (use -o - for standard output)";
  return "";
}

// Writes a temporary in the target's own directory, syncs it and renames it over the name, so that
// a reader finds either the old file or the complete new one. The same directory matters because a
// rename cannot cross file systems. The caller keeps ownership of dir_fd; the name must be a
// single component, since the temporary's name is built from it.
bool write_file_in(int dir_fd, const std::string& name, const std::string& shown, const void* data,
                   size_t size, std::string* error) {
  struct stat existing {};
  bool exists = fstatat(dir_fd, name.c_str(), &existing, 0) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    *error = shown + " exists and is " + kind_of(existing.st_mode) + ", not a regular file; not replacing it";
    return false;
  }
  std::string temp;
  int fd = -1;
  {
    SignalsHeld held;
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temp = temp_name_for(name, attempt);
      fd = openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      // Only a name collision is worth another attempt; errors such as a missing permission would
      // repeat. After 100 collisions errno is still EEXIST and is reported below.
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      *error = "cannot write " + shown + ": " + reason(errno);
      return false;
    }
    std::snprintf(g_temp_name, sizeof g_temp_name, "%s", temp.c_str());
    g_temp_dir = dir_fd;
    // The flag goes up last, when name and directory are in place, and still within the block that
    // created the file. Otherwise a signal could leave the temporary behind.
    g_temp_registered = 1;
  }
  // Takes the error number as an argument because the calls made here may overwrite errno before
  // the message is built.
  auto discard = [&](int err) {
    SignalsHeld held;
    unlinkat(dir_fd, temp.c_str(), 0);
    g_temp_registered = 0;
    *error = "cannot write " + shown + ": " + reason(err);
    return false;
  };
  bool ok = write_all(fd, data, size);
  // A replaced file hands its permission bits to the new one; the mask drops the file type bits. A
  // new file keeps 0666 less the umask.
  if (ok && exists) fchmod(fd, existing.st_mode & 07777);
  ok = ok && fsync(fd) == 0;
  // Saved before close can change it, and used only when a step has failed. A failing close counts
  // as a failed write too, because some file systems report delayed write errors there.
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) return discard(err);
  {
    // Rename and deregistration happen under one hold, so the handler never acts on a name that
    // has already become the output.
    SignalsHeld held;
    if (renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) {
      err = errno;
      unlinkat(dir_fd, temp.c_str(), 0);
      g_temp_registered = 0;
      *error = "cannot write " + shown + ": " + reason(err);
      return false;
    }
    g_temp_registered = 0;
  }
  fsync(dir_fd);  // the rename itself reaches the disk; some file systems refuse, which is harmless
  return true;
}

bool write_output(const std::string& path, const void* data, size_t size, std::string* error) {
  // Standard output gets the bytes directly, without a temporary, so a failure can leave a partial
  // result with the reader.
  if (is_stdio(path)) {
    if (!write_all(STDOUT_FILENO, data, size)) {
      *error = "cannot write to standard output: " + reason(errno);
      return false;
    }
    return true;
  }
  std::string dir, base;
  split_path(path, &dir, &base);
  // Such a path names a directory, so it is refused before anything is opened.
  if (base.empty() || base == "." || base == "..") {
    *error = "cannot write " + path + ": " + reason(EISDIR);
    return false;
  }
  int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    *error = "cannot write " + path + ": " + reason(errno);
    return false;
  }
  bool ok = write_file_in(dir_fd, base, path, data, size, error);
  close(dir_fd);
  return ok;
}

// Returns a note for the user both when the file was removed and when removal failed, and "" when
// there was nothing to remove. Links are not followed: a symbolic link is not a regular file here
// and stays in place, as do devices and FIFOs.
std::string remove_stale_in(int dir_fd, const std::string& name, const std::string& shown) {
  struct stat st {};
  if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return "";
  if (unlinkat(dir_fd, name.c_str(), 0) != 0)
    return "the output " + shown + " from an earlier run is still there (cannot remove it: " + reason(errno) +
           "); it does not hold this run's result";
  return "removed " + shown + ", the output of an earlier run, so it is not taken for this one's";
}

std::string remove_stale_output(const std::string& path) {
  if (is_stdio(path)) return "";
  std::string dir, base;
  split_path(path, &dir, &base);
  int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return "";
  std::string note = remove_stale_in(dir_fd, base, path);
  close(dir_fd);
  return note;
}

// Prints the failure before the note on the old output, and returns 1 so that a command can use
// the call as its exit status.
int fail_without_stale_output(const std::string& path, const std::string& message) {
  std::fprintf(stderr, "daxo: %s\n", message.c_str());
  const std::string note = remove_stale_output(path);
  if (!note.empty()) std::fprintf(stderr, "daxo: %s\n", note.c_str());
  return 1;
}

// Creates every prefix in turn: "a/b/c" makes "a", "a/b" and "a/b/c". The search starts at index
// 1, so the leading slash of an absolute path never yields an empty prefix. Directories made
// before a failure remain.
bool make_directories(const std::string& dir, std::string* error) {
  if (dir.empty()) return true;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = dir.find('/', pos + 1);
    std::string partial = dir.substr(0, pos);
    if (partial.empty()) continue;
    if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = "cannot create directory " + partial + ": " + reason(errno);
      return false;
    }
  }
  return true;
}

// Walks the relative path one component at a time, creating missing directories, and returns a
// descriptor the caller must close, or -1. The walk starts on a duplicate, so base_fd stays open.
// Empty and "." parts are skipped: "/a/./b" opens a and then b beneath the base.
int open_directory_beneath(int base_fd, const std::string& relative, const std::string& shown_base,
                           std::string* error) {
  int fd = dup(base_fd);
  if (fd < 0) {
    *error = "cannot open " + shown_base + ": " + reason(errno);
    return -1;
  }
  std::string shown = shown_base;
  size_t start = 0;
  while (start < relative.size()) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    std::string part = relative.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    shown += "/" + part;
    // Refused wherever it appears, even in "a/../b", which would stay beneath the base.
    if (part == "..") {
      close(fd);
      *error = "refusing to write outside " + shown_base + " (" + shown + ")";
      return -1;
    }
    // O_NOFOLLOW covers only the last component of a path, so each part gets an openat of its own;
    // opening the whole path at once would follow links in the middle.
    int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT) {
      // Another process may create the directory between the two calls, so EEXIST is accepted. The
      // second openat then applies the same link and directory checks to whatever is there.
      if (mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
        *error = "cannot create directory " + shown + ": " + reason(errno);
        close(fd);
        return -1;
      }
      next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      int err = errno;
      close(fd);
      *error = (err == ELOOP || err == ENOTDIR)
                   ? shown + " is a link or not a directory; not writing through it"
                   : "cannot open directory " + shown + ": " + reason(err);
      return -1;
    }
    // The parent is closed only once its child is open, so one descriptor of the walk remains
    // after each step.
    close(fd);
    fd = next;
  }
  return fd;
}

void install_cleanup_handlers() {
  // Over the file size limit a write then fails with EFBIG, which is
  // reported with the path and cleaned up like any failed write, instead of
  // the signal ending the process with a temporary on the disk.
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = on_fatal_signal;
  sigemptyset(&sa.sa_mask);
  // With the whole set masked while the handler runs, a second cleanup signal cannot interrupt the
  // removal of the temporary.
  for (int s : kCleanupSignals) sigaddset(&sa.sa_mask, s);
  for (int s : kCleanupSignals) {
    struct sigaction old {};
    // Queries without changing anything. Under nohup, for example, SIGHUP arrives ignored and must
    // not start ending the process.
    sigaction(s, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // a signal ignored by the caller stays ignored
    sigaction(s, &sa, nullptr);
  }
}

// Replaces the list of processes that on_fatal_signal passes its signal to; an empty vector clears
// it. A worker that has been waited for should be dropped from the list, because the system may
// give its id to another process. The table holds 256 entries, and ids beyond that are not
// recorded.
void set_workers(const std::vector<pid_t>& workers) {
  SignalsHeld held;
  g_worker_count = 0;
  size_t n = workers.size() < sizeof g_workers / sizeof g_workers[0] ? workers.size()
                                                                    : sizeof g_workers / sizeof g_workers[0];
  for (size_t i = 0; i < n; ++i) g_workers[i] = workers[i];
  g_worker_count = sig_atomic_t(n);
}

}  // namespace daxo_tool
