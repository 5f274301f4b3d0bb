// daxo batch - every PNG under a directory through the conversion service.
//
// The library keeps its settings in process-wide variables and runs one
// conversion at a time per process, so parallel jobs are worker processes,
// each converting every N-th file and reporting one line per file on a pipe.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/codec_calls.h"
#include "tools/commands.h"
#include "tools/file_io.h"
#include "tools/pixel_options.h"

namespace fs = std::filesystem;

namespace daxo_tool {
namespace {

const char kHelp[] =
    "usage: daxo batch INDIR OUTDIR -f FORMAT [--raw] [--force] [--jobs N] [PIXEL OPTIONS]\n"
    "\n"
    "Converts every .png file under INDIR (recursively) and writes it to OUTDIR\n"
    "under the same relative path with the extension .daxo (or .raw with --raw).\n"
    "  --jobs N   N worker processes (default 1)\n"
    "Exit status 1 when any file failed.\n";

struct Result {
  bool ok = false;
  uint64_t in_bytes = 0, out_bytes = 0;
  std::string reason;
};

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

Result convert_one(const fs::path& in, const fs::path& out, const std::string& format, bool force, bool raw,
                   const PixelOptions& pixel) {
  Result r;
  std::vector<unsigned char> input;
  std::string error;
  if (!read_file(in.string(), &input, &error)) {
    r.reason = error;
    return r;
  }
  r.in_bytes = input.size();
  std::vector<unsigned char> prepared;
  if (!prepare_pixels(input, format, pixel, &prepared, &r.reason)) return r;
  std::vector<unsigned char> output = convert(prepared, format, force, raw);
  if (pixel.swap) apply_swap(&output);
  if (output.empty()) {
    r.reason = explain_failure(prepared, format, force, raw) + pixel_failure_hint(prepared, format, pixel);
    return r;
  }
  std::vector<unsigned char> palette;
  if (raw && palette_for_raw(prepared, format, &palette) &&
      (!make_directories(out.parent_path().string(), &error) ||
       !write_file_atomic(out.string() + ".pal", palette.data(), palette.size(), &error))) {
    r.reason = error;
    return r;
  }
  if (!make_directories(out.parent_path().string(), &error) ||
      !write_file_atomic(out.string(), output.data(), output.size(), &error)) {
    r.reason = error;
    return r;
  }
  r.ok = true;
  r.out_bytes = output.size();
  return r;
}

// One line per file: index, ok flag, bytes in, bytes out, reason.
std::string encode_result(size_t index, const Result& r) {
  std::string reason = r.reason;
  std::replace(reason.begin(), reason.end(), '\n', ' ');
  std::replace(reason.begin(), reason.end(), '\t', ' ');
  return std::to_string(index) + "\t" + (r.ok ? "1" : "0") + "\t" + std::to_string(r.in_bytes) + "\t" +
         std::to_string(r.out_bytes) + "\t" + reason + "\n";
}

bool decode_result(const std::string& line, size_t* index, Result* r) {
  std::vector<std::string> f;
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t tab = line.find('\t', start);
    if (tab == std::string::npos) return false;
    f.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  *index = std::stoull(f[0]);
  r->ok = f[1] == "1";
  r->in_bytes = std::stoull(f[2]);
  r->out_bytes = std::stoull(f[3]);
  r->reason = line.substr(start);
  return true;
}

void show_progress(bool tty, size_t done, size_t total, const std::string& name, const Result& r) {
  if (!tty) {
    if (r.ok)
      std::printf("ok   %s (%llu -> %llu bytes)\n", name.c_str(), (unsigned long long)r.in_bytes,
                  (unsigned long long)r.out_bytes);
    else
      std::printf("FAIL %s: %s\n", name.c_str(), r.reason.c_str());
    std::fflush(stdout);
    return;
  }
  const int width = 30;
  int filled = total ? int(done * width / total) : width;
  std::string bar(filled, '#');
  bar += std::string(width - filled, '.');
  std::string shown = name.size() > 40 ? "..." + name.substr(name.size() - 37) : name;
  std::printf("\r[%s] %zu/%zu %-40s", bar.c_str(), done, total, shown.c_str());
  if (done == total) std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int run_batch(const Args& args) {
  if (wants_help(args)) {
    std::fputs(kHelp, stdout);
    std::fputs(kPixelOptionsHelp, stdout);
    return 0;
  }
  std::vector<std::string> positional;
  std::string format;
  bool force = false, raw = false;
  long jobs = 1;
  PixelOptions pixel;
  std::string pixel_error;
  for (size_t i = 0; i < args.size(); ++i) {
    const OptionParse pixel_option = parse_pixel_option(args, &i, &pixel, &pixel_error);
    if (pixel_option == OptionParse::kBad) return usage_error("batch", pixel_error);
    if (pixel_option == OptionParse::kTaken) continue;
    const std::string& a = args[i];
    if (a == "-f" || a == "--format") {
      if (i + 1 >= args.size()) return usage_error("batch", a + " needs a format name");
      format = args[++i];
    } else if (a == "--jobs" || a == "-j") {
      if (i + 1 >= args.size()) return usage_error("batch", a + " needs a number");
      char* end = nullptr;
      jobs = std::strtol(args[++i].c_str(), &end, 10);
      if (!end || *end || jobs < 1 || jobs > 256) return usage_error("batch", "--jobs takes a number from 1 to 256");
    } else if (a == "--raw") {
      raw = true;
    } else if (a == "--force") {
      force = true;
    } else if (!a.empty() && a[0] == '-') {
      return usage_error("batch", "unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return usage_error("batch", "expected INDIR and OUTDIR");
  if (format.empty()) return usage_error("batch", "missing -f FORMAT");
  if (!check_pixel_options(pixel, format, raw, &pixel_error)) return usage_error("batch", pixel_error);
  fs::path indir = positional[0], outdir = positional[1];
  std::error_code ec;
  if (!fs::is_directory(indir, ec)) {
    std::fprintf(stderr, "daxo: %s is not a directory\n", indir.string().c_str());
    return 1;
  }

  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(indir, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && lower(it->path().extension().string()) == ".png") files.push_back(it->path());
  }
  if (ec) {
    std::fprintf(stderr, "daxo: cannot list %s: %s\n", indir.string().c_str(), ec.message().c_str());
    return 1;
  }
  std::sort(files.begin(), files.end());
  auto output_for = [&](const fs::path& in) {
    fs::path rel = fs::relative(in, indir);
    rel.replace_extension(raw ? ".raw" : ".daxo");
    return outdir / rel;
  };

  auto start = std::chrono::steady_clock::now();
  size_t workers = std::min<size_t>(size_t(jobs), std::max<size_t>(files.size(), 1));
  std::vector<int> pipes;
  std::vector<pid_t> children;
  std::fflush(stdout);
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
      close(fd[0]);
      for (size_t i = k; i < files.size(); i += workers) {
        std::string line = encode_result(i, convert_one(files[i], output_for(files[i]), format, force, raw, pixel));
        if (write(fd[1], line.data(), line.size()) < 0) _exit(3);
      }
      close(fd[1]);
      _exit(0);
    }
    close(fd[1]);
    pipes.push_back(fd[0]);
    children.push_back(pid);
  }

  bool tty = isatty(STDOUT_FILENO);
  std::vector<Result> results(files.size());
  std::vector<bool> seen(files.size(), false);
  std::vector<std::string> pending(pipes.size());
  size_t done = 0, open = pipes.size();
  while (open > 0) {
    std::vector<pollfd> fds;
    std::vector<size_t> which;
    for (size_t k = 0; k < pipes.size(); ++k)
      if (pipes[k] >= 0) {
        fds.push_back({pipes[k], POLLIN, 0});
        which.push_back(k);
      }
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    for (size_t j = 0; j < fds.size(); ++j) {
      if (!(fds[j].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      size_t k = which[j];
      char buf[4096];
      ssize_t n = read(pipes[k], buf, sizeof buf);
      if (n <= 0) {
        close(pipes[k]);
        pipes[k] = -1;
        --open;
        continue;
      }
      pending[k].append(buf, size_t(n));
      size_t nl;
      while ((nl = pending[k].find('\n')) != std::string::npos) {
        std::string line = pending[k].substr(0, nl);
        pending[k].erase(0, nl + 1);
        size_t index;
        Result r;
        if (!decode_result(line, &index, &r) || index >= files.size()) continue;
        results[index] = r;
        seen[index] = true;
        ++done;
        show_progress(tty, done, files.size(), fs::relative(files[index], indir).string(), r);
      }
    }
  }
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  uint64_t in_total = 0, out_total = 0;
  size_t failed = 0;
  std::vector<std::string> failures;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!seen[i]) results[i].reason = "worker process ended before converting it";
    in_total += results[i].in_bytes;
    out_total += results[i].out_bytes;
    if (!results[i].ok) {
      ++failed;
      failures.push_back(fs::relative(files[i], indir).string() + ": " + results[i].reason);
    }
  }
  std::printf("\n%-12s %zu\n%-12s %zu\n%-12s %zu\n%-12s %llu\n%-12s %llu\n%-12s %.2f s\n", "files", files.size(),
              "converted", files.size() - failed, "failed", failed, "bytes in", (unsigned long long)in_total,
              "bytes out", (unsigned long long)out_total, "time", seconds);
  if (!failures.empty()) {
    std::printf("failures:\n");
    for (const auto& f : failures) std::printf("  %s\n", f.c_str());
  }
  return failed ? 1 : 0;
}

}  // namespace daxo_tool
