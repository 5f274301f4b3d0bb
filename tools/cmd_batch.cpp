// daxo batch - every PNG under a folder through the conversion service.
//
// The library keeps its settings in process-wide variables and runs one
// conversion at a time per process, so parallel jobs are worker processes,
// each converting every N-th file and reporting one line per file on a pipe.
// Outputs go through a handle on OUTDIR and are created one path component
// at a time without following links, so nothing lands outside OUTDIR;
// inputs whose outputs would have the same name are all reported and none
// is converted, so no output silently replaces another.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "tools/batch_walk.h"
#include "tools/c_source.h"
#include "tools/commands.h"
#include "tools/conversion.h"
#include "tools/file_io.h"
#include "tools/options.h"

namespace daxo_tool {
namespace {

// Turns a folder of PNG files into a folder of converted ones, with the parent process planning
// and reporting while forked workers convert. run_batch fixes each output name and array name
// first, so the workers inherit finished tables and never have to agree on anything. A worker runs
// convert_one for its share and sends each Result as a line of text from encode_result; the parent
// polls the pipes, restores the line with decode_result and passes it to Progress. The vectors
// outputs, symbols, results and seen share the index of files, and that index is what travels on
// the pipe.
const char kHelp[] =
    "usage: daxo batch INDIR OUTDIR -f FORMAT [--raw] [--force] [--emit bin|c [--descriptor]]\n"
    "                  [--jobs N]\n"
    "                  [PIXEL OPTIONS]\n"
    "\n"
    "Converts every .png file under INDIR (recursively, following links for\n"
    "reading) and writes it to OUTDIR under the same relative path with the\n"
    "extension .daxo (or .raw with --raw; with --emit c a C source file, .daxo.c\n"
    "or .raw.c, and its header, .daxo.h or .raw.h). OUTDIR is created when\n"
    "missing. Nothing is written outside it.\n"
    "With --emit c each array is named after the input's path below INDIR\n"
    "(icons/ok-big.png -> icons_ok_big; a name that would be refused, or would\n"
    "meet another, gets a hash suffix), and OUTDIR/daxo_assets.h includes the\n"
    "header of every file converted. --descriptor adds a daxo_asset SYM_asset to\n"
    "each, its type in daxo_asset.h in each folder of outputs.\n"
    "  --jobs N   N worker processes (default: the number of cores)\n"
    "Progress shows the rate and the time left; failures are listed as they\n"
    "happen and again at the end, with what could not be looked at (dangling\n"
    "links, link loops, unreadable folders) and inputs whose outputs would\n"
    "collide. Exit status 1 when any of these happened, 2 on a usage error.\n"
    "The pixel options work as for convert:\n";

// Starts out as a failure, so a file that no worker reports on is counted as failed without
// further handling. A warning can accompany a success; the reason is printed only for a failure.
struct Result {
  bool ok = false;
  uint64_t in_bytes = 0, out_bytes = 0;
  double seconds = 0;  // the conversion's own time, for the rate
  std::string note, warning, reason;
};

std::string output_name(const std::string& relative, const ConversionRequest& request) {
  // Cuts exactly four characters, the length of ".png", so "icons/ok-big.png" becomes
  // "icons/ok-big.daxo", or "icons/ok-big.raw.c" with --raw and --emit c. A shorter name must not
  // get here.
  std::string stem = relative.substr(0, relative.size() - 4);  // has_png_extension holds
  return stem + (request.raw ? ".raw" : ".daxo") + (request.emit_c ? ".c" : "");
}

// Cuts at the last slash: "icons/ok.daxo" gives "icons" and "ok.daxo". A name without a slash
// gives an empty dir, which stands for OUTDIR itself when paths are opened beneath it.
void split(const std::string& relative, std::string* dir, std::string* base) {
  size_t slash = relative.find_last_of('/');
  *dir = slash == std::string::npos ? "" : relative.substr(0, slash);
  *base = slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// Removes a stale output beneath OUTDIR after a failure; "" or the note.
std::string remove_stale(int out_fd, const std::string& outdir, const std::string& out_rel) {
  std::string dir, base, error;
  split(out_rel, &dir, &base);
  int dir_fd = open_directory_beneath(out_fd, dir, outdir, &error);
  // A folder that cannot be opened is not worth a note here: the failure that led to this call
  // already has its own reason.
  if (dir_fd < 0) return "";
  std::string note = remove_stale_in(dir_fd, base, outdir + "/" + out_rel);
  close(dir_fd);
  return note;
}

// Reads, converts and writes one file, and puts whatever goes wrong into the Result instead of
// ending the worker. The clock runs from before the read until after the last write, so the
// seconds include file access as well as the conversion.
Result convert_one(const FoundFile& in, int out_fd, const std::string& outdir, const std::string& out_rel,
                   const ConversionRequest& request) {
  Result r;
  std::string error, dir, base;
  split(out_rel, &dir, &base);
  const std::string shown_out = outdir + "/" + out_rel;
  const auto start = std::chrono::steady_clock::now();
  // Running out of memory on one image is turned into a failure of that file, so the worker can go
  // on with the rest of its share.
  try {
    std::vector<unsigned char> input;
    if (!read_input(in.path, &input, &error)) {
      r.reason = error;
    } else {
      r.in_bytes = input.size();
      Conversion c = convert_image(input, request);
      if (!c.ok) {
        r.reason = c.failure;
      } else {
        r.note = format_note(c);
        r.warning = c.warning;
        // The paths of the files beside the output are built from shown_out and so begin with
        // OUTDIR. They serve only for messages; the writes use the base name under dir_fd.
        StoredFiles stored = stored_bytes(c, request, shown_out);
        int dir_fd = open_directory_beneath(out_fd, dir, outdir, &error);
        // The flag chains the steps: after the first one that fails, the && skips all later
        // writes, and error still holds the message of the step that failed. The output itself
        // comes last, so it is written only once everything beside it is in place.
        bool written = dir_fd >= 0;
        // Every file beside the output is in its folder: one more component.
        for (const StoredFile& beside : stored.beside) {
          std::string beside_dir, beside_base;
          split(beside.path, &beside_dir, &beside_base);
          written = written &&
                    write_file_in(dir_fd, beside_base, beside.path, beside.bytes.data(), beside.bytes.size(), &error);
        }
        written = written && write_file_in(dir_fd, base, shown_out, stored.bytes.data(), stored.bytes.size(), &error);
        if (!written) {
          r.reason = error;
        } else {
          r.ok = true;
          // Counts the bytes of the stored file, so with --emit c this is the length of the C
          // text, not of the converted data inside it.
          r.out_bytes = stored.bytes.size();
        }
        if (dir_fd >= 0) close(dir_fd);
      }
    }
  } catch (const std::bad_alloc&) {
    r.ok = false;
    r.reason = "out of memory";
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!r.ok) {
    // Runs for every kind of failure, including a write that stopped halfway through the set, so
    // that no file from this or an earlier run passes for a result. The paths here are relative to
    // OUTDIR because remove_stale opens them beneath out_fd.
    std::string note = remove_stale(out_fd, outdir, out_rel);
    if (!note.empty()) r.reason += "; " + note;
    for (const std::string& beside : companion_paths(request, out_rel)) {
      note = remove_stale(out_fd, outdir, beside);
      if (!note.empty()) r.reason += "; " + note;
    }
  }
  return r;
}

// Tab and newline separate the fields and lines on the pipe. A message may quote a file name that
// contains either, and one left in place would shift the fields or split the line.
std::string clean(std::string s) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  std::replace(s.begin(), s.end(), '\t', ' ');
  return s;
}

// One line per file: index, ok flag, bytes in, bytes out, microseconds,
// note, warning, reason.
std::string encode_result(size_t index, const Result& r) {
  // The time travels as whole microseconds, so 0.25 s is sent as 250000. The order of the fields
  // must match decode_result, which reads them by position.
  return std::to_string(index) + "\t" + (r.ok ? "1" : "0") + "\t" + std::to_string(r.in_bytes) + "\t" +
         std::to_string(r.out_bytes) + "\t" + std::to_string(uint64_t(r.seconds * 1e6)) + "\t" + clean(r.note) +
         "\t" + clean(r.warning) + "\t" + clean(r.reason) + "\n";
}

// Splits off seven fields at the first seven tabs and takes the rest of the line as the reason. A
// line with fewer tabs is refused, as is one with text after the digits of the index; the caller
// must then ignore both outputs, which may be partly filled.
bool decode_result(const std::string& line, size_t* index, Result* r) {
  std::vector<std::string> f;
  size_t start = 0;
  for (int i = 0; i < 7; ++i) {
    size_t tab = line.find('\t', start);
    if (tab == std::string::npos) return false;
    f.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  char* end = nullptr;
  *index = std::strtoull(f[0].c_str(), &end, 10);
  r->ok = f[1] == "1";
  r->in_bytes = std::strtoull(f[2].c_str(), nullptr, 10);
  r->out_bytes = std::strtoull(f[3].c_str(), nullptr, 10);
  r->seconds = double(std::strtoull(f[4].c_str(), nullptr, 10)) / 1e6;
  r->note = f[5];
  r->warning = f[6];
  r->reason = line.substr(start);
  return end && *end == '\0';
}

std::string duration(double seconds) {
  // Adding a half rounds to the nearest second. 3725.4 becomes 3725 and prints as 1:02:05; 65
  // prints as 1:05, without an hours part.
  long s = long(seconds + 0.5);
  char buf[32];
  if (s >= 3600) std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

// The rate counts the files converted since the workers started. Until
// every worker has finished a file, the time since the start says little
// (the first file is done while the other workers are still on theirs), so
// the rate is then the workers over the mean time of the files done.
class Progress {
 public:
  Progress(size_t total, bool tty) : total_(total), tty_(tty), start_(std::chrono::steady_clock::now()) {}

  // Reports made before this call count as done but not as converted, since timed_ is still false.
  // That keeps the colliding inputs, which take no time, from inflating the rate.
  void start(size_t workers) {
    workers_ = workers;
    start_ = std::chrono::steady_clock::now();
    timed_ = true;
  }

  void report(const std::string& name, const Result& r) {
    ++done_;
    double rate = 0;
    if (timed_) {
      ++converted_;
      busy_ += r.seconds;
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
      // With 4 workers and two files done in 1 s and 3 s, busy_ is 4 and the rate is 4 * 2 / 4 = 2
      // files/s. From the fourth file on, it is simply files over elapsed time.
      if (converted_ < workers_ && busy_ > 0) rate = double(workers_) * double(converted_) / busy_;
      else if (elapsed > 0) rate = double(converted_) / elapsed;
    }
    // The time left covers every file not yet reported: with 20 files, 8 done and 2 files/s, 12 /
    // 2 gives 0:06. Without a rate the text stays empty, which also avoids a division by zero.
    std::string pace = rate > 0 ? format_rate(rate) + ", " + duration(double(total_ - done_) / rate) + " left"
                                : "";
    if (tty_) {
      // Returns to the start of the line and erases the old bar. Failures and warnings then print
      // with a newline and scroll up, and the bar is drawn again below them.
      std::printf("\r\033[K");
      if (!r.ok) std::printf("FAIL %s: %s\n", name.c_str(), r.reason.c_str());
      if (!r.warning.empty()) std::printf("warning: %s: %s\n", name.c_str(), r.warning.c_str());
      const int width = 30;
      // Integer division rounds down, so 7 of 20 files fill 10 of the 30 cells and the bar is full
      // only when all are done.
      int filled = total_ ? int(done_ * width / total_) : width;
      // Keeps the end of a long name, where the file name is: three dots and the last 27
      // characters make 30 again.
      std::string shown = name.size() > 30 ? "..." + name.substr(name.size() - 27) : name;
      std::printf("[%s%s] %zu/%zu %s  %s", std::string(size_t(filled), '#').c_str(),
                  std::string(size_t(width - filled), '.').c_str(), done_, total_, pace.c_str(), shown.c_str());
      if (done_ == total_) std::printf("\n");
    } else if (r.ok) {
      std::printf("ok   [%zu/%zu] %s: %s, %llu -> %llu bytes; %s\n", done_, total_, name.c_str(), r.note.c_str(),
                  (unsigned long long)r.in_bytes, (unsigned long long)r.out_bytes, pace.c_str());
      if (!r.warning.empty()) std::printf("warning: %s: %s\n", name.c_str(), r.warning.c_str());
    } else {
      std::printf("FAIL [%zu/%zu] %s: %s; %s\n", done_, total_, name.c_str(), r.reason.c_str(), pace.c_str());
    }
    // The bar has no newline at its end, so without a flush it could stay in the buffer.
    std::fflush(stdout);
  }

 private:
  static std::string format_rate(double rate) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f files/s", rate);
    return buf;
  }
  size_t total_, done_ = 0, converted_ = 0, workers_ = 1;
  double busy_ = 0;
  bool tty_, timed_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

int run_batch(const Args& args) {
  ConversionRequest request;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf can return -1 when the number is not known; the default is kept in the same range of 1
  // to 256 that --jobs accepts.
  long jobs = cores < 1 ? 1 : cores > 256 ? 256 : cores;
  std::vector<Option> options;
  add_conversion_options(&request, &options);
  Option jobs_option;
  jobs_option.names = {"--jobs", "-j"};
  jobs_option.value = Option::kRequired;
  jobs_option.value_name = "a number";
  jobs_option.apply = [&jobs](const std::string& v) {
    char* end = nullptr;
    jobs = std::strtol(v.c_str(), &end, 10);
    // The test of *end refuses trailing text such as "8x". A number too large for long comes back
    // from strtol as the largest long and fails the upper limit.
    if (v.empty() || !end || *end || jobs < 1 || jobs > 256) return std::string("--jobs takes a number from 1 to 256");
    return std::string();
  };
  options.push_back(jobs_option);
  std::vector<std::string> operands;
  const std::string help = std::string(kHelp) + kPixelOptionsHelp;
  int status = parse_options("batch", args, options, help.c_str(), &operands);
  // A status of zero or more ends the command with that exit code; only a negative one lets it go
  // on.
  if (status >= 0) return status;
  if (operands.size() != 2) return usage_error("batch", "expected INDIR and OUTDIR");
  if (request.format.empty()) return usage_error("batch", "missing -f FORMAT");
  std::string problem = check_request(request);
  if (!problem.empty()) return usage_error("batch", problem);
  const std::string indir = operands[0], outdir = operands[1];
  struct stat st {};
  if (stat(indir.c_str(), &st) != 0)
    return usage_error("batch", "INDIR " + indir + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return usage_error("batch", "INDIR " + indir + " is not a directory");
  if (stat(outdir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
    return usage_error("batch", "OUTDIR " + outdir + " exists and is not a directory");
  std::string error;
  if (!make_directories(outdir, &error)) return usage_error("batch", "OUTDIR: " + error);
  // Opened before the forks so that all workers inherit the same handle. O_CLOEXEC takes effect on
  // exec, not on fork, so it stays usable in them.
  int out_fd = open(outdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (out_fd < 0) return usage_error("batch", "cannot open OUTDIR " + outdir + ": " + std::strerror(errno));

  std::vector<FoundFile> files;
  std::vector<Unlooked> unlooked;
  find_pngs(indir, &files, &unlooked);
  for (const Unlooked& u : unlooked) {
    std::printf("NOT READ %s: %s\n", u.relative.c_str(), u.reason.c_str());
  }

  // Outputs that would collide: every input of such a group is reported.
  std::vector<std::string> outputs(files.size());
  std::map<std::string, std::vector<size_t>> by_output;
  for (size_t i = 0; i < files.size(); ++i) {
    outputs[i] = output_name(files[i].relative, request);
    by_output[outputs[i]].push_back(i);
  }
  // Array names from the relative paths; a name two inputs would share is
  // hashed for both.
  std::vector<std::string> symbols(files.size());
  if (request.emit_c) {
    // All names are counted before any is changed. If "a-b.png" and "a_b.png" both give "a_b", the
    // count is 2 and each gets its hashed form; hashing only the second would make the names
    // depend on the order of the files.
    std::map<std::string, size_t> uses;
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string& rel = files[i].relative;
      symbols[i] = c_identifier_for_relative(rel.substr(0, rel.size() - 4), false);
      ++uses[symbols[i]];
    }
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string& rel = files[i].relative;
      if (uses[symbols[i]] > 1) symbols[i] = c_identifier_for_relative(rel.substr(0, rel.size() - 4), true);
    }
  }
  std::vector<Result> results(files.size());
  std::vector<bool> seen(files.size(), false);
  std::vector<size_t> work;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::vector<size_t>& group = by_output[outputs[i]];
    // Only an input that is alone in its group becomes work. The others are marked seen here, so
    // they are reported at once and a worker's line could not overwrite their reason.
    if (group.size() == 1) {
      work.push_back(i);
      continue;
    }
    std::string others;
    for (size_t j : group)
      if (j != i) others += (others.empty() ? "" : ", ") + files[j].relative;
    results[i].reason = "its output " + outputs[i] + " would also be the output of " + others + "; none of them is converted";
    std::string note = remove_stale(out_fd, outdir, outputs[i]);
    if (!note.empty()) results[i].reason += "; " + note;
    seen[i] = true;
  }

  bool tty = isatty(STDOUT_FILENO);
  Progress progress(files.size(), tty);
  for (size_t i = 0; i < files.size(); ++i)
    if (seen[i]) progress.report(files[i].relative, results[i]);

  auto start = std::chrono::steady_clock::now();
  // There are never more workers than files to convert: 16 jobs and 3 files give 3 workers. With
  // no work there are none, and the pipe loop below ends at once.
  size_t workers = std::min<size_t>(size_t(jobs), std::max<size_t>(work.size(), 1));
  if (work.empty()) workers = 0;
  progress.start(std::max<size_t>(workers, 1));
  std::vector<int> pipes;
  std::vector<pid_t> children;
  // fork copies unwritten stdio buffers into the child, so they are emptied first to keep pending
  // text from being printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  for (size_t k = 0; k < workers; ++k) {
    int fd[2];
    if (pipe(fd) != 0) {
      std::perror("daxo: pipe");
      return 1;
    }
    pid_t pid = fork();
    if (pid < 0) {
      std::perror("daxo: fork");
      return 1;
    }
    if (pid == 0) {
      set_workers({});
      close(fd[0]);
      // The read ends of earlier workers' pipes were inherited through fork. Closing them leaves
      // the parent as their only reader among these processes.
      for (int p : pipes) close(p);
      // Worker k takes every workers-th entry from k on: with 3 workers and 8 files, worker 1
      // converts entries 1, 4 and 7. The shares never overlap and together cover all the work.
      for (size_t j = k; j < work.size(); j += workers) {
        size_t i = work[j];
        ConversionRequest one = request;
        one.c_name = symbols[i];
        std::string line = encode_result(i, convert_one(files[i], out_fd, outdir, outputs[i], one));
        const char* p = line.data();
        size_t left = line.size();
        // write may accept only part of the line, so the loop goes on from where it stopped. If
        // the pipe fails the worker gives up, and the parent notices by the files that remain
        // unseen.
        while (left > 0) {
          ssize_t n = write(fd[1], p, left);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) _exit(3);
          p += n;
          left -= size_t(n);
        }
      }
      close(fd[1]);
      // _exit leaves without running the exit handlers or flushing the stdio buffers copied from
      // the parent.
      _exit(0);
    }
    // The parent must drop its write end before the next fork. As long as any process holds one,
    // read does not report the end of the pipe and the loop below would not finish.
    close(fd[1]);
    pipes.push_back(fd[0]);
    children.push_back(pid);
    set_workers(children);
  }

  std::vector<std::string> pending(pipes.size());
  size_t open_pipes = pipes.size();
  while (open_pipes > 0) {
    std::vector<pollfd> fds;
    std::vector<size_t> which;
    for (size_t k = 0; k < pipes.size(); ++k)
      if (pipes[k] >= 0) {
        fds.push_back({pipes[k], POLLIN, 0});
        which.push_back(k);
      }
    // An interrupted poll just starts the round again; both lists are rebuilt from the pipes still
    // open.
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    for (size_t j = 0; j < fds.size(); ++j) {
      // A hang-up is handled by reading too, since lines may still be waiting in the pipe. It is
      // closed only when read returns nothing more.
      if (!(fds[j].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      size_t k = which[j];
      char buf[4096];
      ssize_t n = read(pipes[k], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(pipes[k]);
        pipes[k] = -1;
        --open_pipes;
        continue;
      }
      // One read can bring several lines or end in the middle of one. The unfinished rest stays in
      // this pipe's own buffer until its newline arrives.
      pending[k].append(buf, size_t(n));
      size_t nl;
      while ((nl = pending[k].find('\n')) != std::string::npos) {
        std::string line = pending[k].substr(0, nl);
        pending[k].erase(0, nl + 1);
        size_t index;
        Result r;
        // The range is tested before seen is indexed, so the order matters. A repeated index is
        // dropped, which keeps Progress at one report per file.
        if (!decode_result(line, &index, &r) || index >= files.size() || seen[index]) continue;
        results[index] = r;
        seen[index] = true;
        progress.report(files[index].relative, r);
      }
    }
  }
  // Every pipe has reached its end by now, so the workers are finishing. Waiting collects them,
  // and only then is the list of workers emptied.
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  set_workers({});
  std::string header_failure;
  if (request.emit_c) {
    std::vector<std::string> headers;
    // Goes by the order of files, not by which worker finished first, so the same set of successes
    // gives the same header text. Failed files are left out because their headers were removed.
    for (size_t i = 0; i < files.size(); ++i)
      if (results[i].ok) headers.push_back(c_header_path_for(outputs[i]));
    const std::string text = batch_header(headers);
    const std::string shown = outdir + "/" + kBatchHeader;
    if (!write_file_in(out_fd, kBatchHeader, shown, text.data(), text.size(), &header_failure))
      std::printf("FAIL %s: %s\n", shown.c_str(), header_failure.c_str());
  }
  close(out_fd);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  uint64_t in_total = 0, out_total = 0;
  size_t failed = 0;
  std::vector<std::string> failures;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!seen[i]) results[i].reason = "the worker process ended before converting it";
    in_total += results[i].in_bytes;
    out_total += results[i].out_bytes;
    if (!results[i].ok) {
      ++failed;
      failures.push_back(files[i].relative + ": " + results[i].reason);
    }
  }
  std::printf("\n%-12s %zu\n%-12s %zu\n%-12s %zu\n%-12s %zu\n%-12s %llu\n%-12s %llu\n%-12s %.2f s\n", "files",
              files.size(), "converted", files.size() - failed, "failed", failed, "not read", unlooked.size(),
              "bytes in", (unsigned long long)in_total, "bytes out", (unsigned long long)out_total, "time", seconds);
  if (!failures.empty()) {
    std::printf("failures:\n");
    for (const auto& f : failures) std::printf("  %s\n", f.c_str());
  }
  if (!unlooked.empty()) {
    std::printf("not read:\n");
    for (const Unlooked& u : unlooked) std::printf("  %s: %s\n", u.relative.c_str(), u.reason.c_str());
  }
  return failed || !unlooked.empty() || !header_failure.empty() ? 1 : 0;
}

}  // namespace daxo_tool
