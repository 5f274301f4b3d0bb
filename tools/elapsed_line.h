// daxo tool - a line on standard error that shows a long conversion is still
// running: the library's conversion is one call with nothing to report while
// it works, so a thread of the tool shows the time it has taken so far.
#ifndef DAXO_TOOLS_ELAPSED_LINE_H
#define DAXO_TOOLS_ELAPSED_LINE_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace daxo_tool {

// From construction to stop() (or destruction): when `terminal`, once
// `delay` has passed, "daxo: LABEL, N s" on `out`, rewritten in place every
// second, and erased at the end, so that what the tool prints afterwards
// starts on a clean line. Not on a terminal it writes nothing and starts no
// thread: a log or a pipe gets exactly what it got without it.
class ElapsedLine {
 public:
  ElapsedLine(std::FILE* out, bool terminal, std::string label,
              std::chrono::milliseconds delay = std::chrono::milliseconds(1000));
  ~ElapsedLine();
  ElapsedLine(const ElapsedLine&) = delete;
  ElapsedLine& operator=(const ElapsedLine&) = delete;

  void stop();
  // Blocks until the line has been written once or stop() was called (at
  // once when not on a terminal); whether it was written.
  bool wait_shown();

 private:
  void run();

  std::FILE* out_;
  std::string label_;
  std::chrono::milliseconds delay_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = false, stopping_ = false, shown_ = false;
  std::thread thread_;
};

// Whether standard error is a terminal.
bool stderr_is_terminal();

}  // namespace daxo_tool

#endif
