// The convert command's elapsed-time line: written only on a terminal, only
// once its delay has passed, and erased when the conversion ends, so that
// the tool's status line starts on a clean line and a log or pipe gets
// nothing of it. Each case waits for the line itself, never for a time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tools/elapsed_line.h"

namespace {

std::string contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(char(c));
  return s;
}

TEST(ElapsedLine, OnATerminalTheLineIsShownThenErased) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    daxo_tool::ElapsedLine line(f, true, "in.png: making the smallest container", std::chrono::milliseconds(0));
    ASSERT_TRUE(line.wait_shown());
    line.stop();
    line.stop();  // a second stop (and the destructor's) writes nothing more
  }
  const std::string s = contents(f);
  const std::string first = "\r\033[Kdaxo: in.png: making the smallest container, ";
  const std::string erase = "\r\033[K";
  EXPECT_EQ(s.compare(0, first.size(), first), 0) << s;
  EXPECT_EQ(s.find('\n'), std::string::npos) << "the line never moves the cursor down";
  ASSERT_GE(s.size(), first.size() + erase.size());
  EXPECT_EQ(s.substr(s.size() - erase.size()), erase) << "the last write erases the line";
  std::fclose(f);
}

TEST(ElapsedLine, NothingIsWrittenOffATerminalOrBeforeTheDelay) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal, stopped before the delay" : "not a terminal");
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
      const auto delay = terminal ? std::chrono::milliseconds(3600 * 1000) : std::chrono::milliseconds(0);
      daxo_tool::ElapsedLine line(f, terminal, "in.png: converting", delay);
      if (!terminal) {
        EXPECT_FALSE(line.wait_shown());
      }
      line.stop();
      EXPECT_FALSE(line.wait_shown());
    }
    EXPECT_EQ(contents(f), "");
    std::fclose(f);
  }
}

}  // namespace
