// daxo tool - the elapsed-time line of a long conversion.
//
// The thread sleeps on a condition variable, so stop() ends it at once
// however long the delay; every write to the stream happens under the
// mutex, and the erasing one after the thread has ended, so nothing of the
// line is left behind once stop() returns.
#include "tools/elapsed_line.h"

#include <unistd.h>

namespace daxo_tool {

ElapsedLine::ElapsedLine(std::FILE* out, bool terminal, std::string label, std::chrono::milliseconds delay)
    : out_(out), label_(std::move(label)), delay_(delay), start_(std::chrono::steady_clock::now()) {
  if (!terminal) return;
  running_ = true;
  thread_ = std::thread([this] { run(); });
}

ElapsedLine::~ElapsedLine() { stop(); }

void ElapsedLine::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  auto next = start_ + delay_;
  while (!wake_.wait_until(lock, next, [this] { return stopping_; })) {
    const long seconds = long(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                               start_).count());
    std::fprintf(out_, "\r\033[Kdaxo: %s, %ld s", label_.c_str(), seconds);
    std::fflush(out_);
    shown_ = true;
    wake_.notify_all();
    next += std::chrono::seconds(1);
  }
}

void ElapsedLine::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (!thread_.joinable()) return;
  thread_.join();
  if (shown_) {
    std::fprintf(out_, "\r\033[K");
    std::fflush(out_);
  }
}

bool ElapsedLine::wait_shown() {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] { return !running_ || shown_ || stopping_; });
  return shown_;
}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace daxo_tool
