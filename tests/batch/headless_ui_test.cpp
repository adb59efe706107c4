// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "batch/headless_ui.h"

namespace kalvinor {
namespace {

// What a HeadlessUi wrote, kept in memory; it must outlive the ui, which ends its line last.
class Capture {
 public:
  // open_memstream hands back a stream that writes into a buffer it grows itself, and it stores
  // that buffer's address and length in buffer_ and size_ on each flush and on close.
  Capture() : file_(::open_memstream(&buffer_, &size_)) {}
  // The stream is closed before the buffer is freed, because closing can still write the last
  // bytes and move buffer_; after fclose the buffer is the caller's to free.
  ~Capture() {
    std::fclose(file_);
    std::free(buffer_);
  }
  std::FILE* File() const { return file_; }
  // The flush brings buffer_ and size_ up to date with everything the ui has written so far;
  // exactly size_ bytes are copied.
  std::string Text() const {
    std::fflush(file_);
    return std::string(buffer_, size_);
  }

 private:
  // These two are declared before file_ so they are already nullptr and 0 when file_'s initializer
  // passes their addresses to open_memstream.
  char* buffer_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

// getline drops each '\n', so a trailing newline adds no empty last line, while any '\r' stays
// inside the line it was in.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

Message Warning(const std::string& text) {
  return {"Stack", text, "", false, mbOK, MsgKind::Warning};
}

// Only Auto is resolved by whether the stream is a terminal; a style asked for by name is kept
// either way.
TEST(HeadlessUi, AutoStyleFollowsWhetherTheStreamIsATerminal) {
  struct Case {
    ProgressStyle asked;
    bool terminal;
    ProgressStyle used;
  };
  for (const Case c : {Case{ProgressStyle::Auto, true, ProgressStyle::Terminal},
                       Case{ProgressStyle::Auto, false, ProgressStyle::Plain},
                       Case{ProgressStyle::Plain, true, ProgressStyle::Plain},
                       Case{ProgressStyle::Json, true, ProgressStyle::Json},
                       Case{ProgressStyle::Quiet, false, ProgressStyle::Quiet}})
    EXPECT_EQ(ResolveProgressStyle(c.asked, c.terminal), c.used)
        << static_cast<int>(c.asked) << c.terminal;
}

TEST(HeadlessUi, PlainLinesComeOncePerTenthAndAtTheEndOfEachPass) {
  Capture out;
  {
    HeadlessUi ui("kalvinor", "stack", ProgressStyle::Plain, out.File());
    // With a total of 119 a line is due every 12 steps, giving 0, 12, …, 108, and the final 119 is
    // always written; the repeated 119 on the next line adds nothing.
    for (int n = 0; n <= 119; ++n) ui.SetProgress(n, 119);
    ui.SetProgress(119, 119);
    ui.SetStage("optimize");
    // The second pass starting again at 1 is written in full, so a count that goes back down is
    // not taken as already shown.
    for (int pass = 0; pass < 2; ++pass)
      for (int n = 1; n <= 4; ++n) ui.SetProgress(n, 4);
  }
  const std::vector<std::string> want = {
      "stack: 0 of 119",  "stack: 12 of 119",  "stack: 24 of 119",  "stack: 36 of 119",
      "stack: 48 of 119", "stack: 60 of 119",  "stack: 72 of 119",  "stack: 84 of 119",
      "stack: 96 of 119", "stack: 108 of 119", "stack: 119 of 119", "optimize: 1 of 4",
      "optimize: 2 of 4", "optimize: 3 of 4",  "optimize: 4 of 4",  "optimize: 1 of 4",
      "optimize: 2 of 4", "optimize: 3 of 4",  "optimize: 4 of 4"};
  EXPECT_EQ(Lines(out.Text()), want);
  EXPECT_EQ(out.Text().find('\r'), std::string::npos);
}

TEST(HeadlessUi, TerminalRewritesOneLinePerStageAndEndsItBeforeOtherText) {
  Capture out;
  {
    HeadlessUi ui("kalvinor", "align", ProgressStyle::Terminal, out.File());
    for (int n = 1; n <= 3; ++n) ui.SetProgress(n, 3);
    ui.SetStage("optimize");
    ui.SetProgress(100, 120);
    ui.SetProgress(5, 9);  // a shorter line of the next pass covers the longer one
    ui.Ask(Warning("few frames"));
    ui.SetStage("stack");
    ui.SetProgress(1, 4);
    // The expected text shows that this error only ends the progress line: its own text is not
    // written in this style.
    ui.Ask({"Stack", "disk full", "", false, mbOK, MsgKind::Error});
    ui.SetProgress(2, 4);
    ui.Note("written to a.png");
    ui.SetProgress(3, 4);
  }
  // The second optimize line is padded with four spaces: "optimize: 100 of 120" has 20 characters
  // and "optimize: 5 of 9" has 16, so the padding blanks the rest of the longer line.
  EXPECT_EQ(out.Text(),
            "\ralign: 1 of 3\ralign: 2 of 3\ralign: 3 of 3\n"
            "\roptimize: 100 of 120\roptimize: 5 of 9    \n"
            "kalvinor: Stack: few frames\n"
            "\rstack: 1 of 4\n"
            "\rstack: 2 of 4\nwritten to a.png\n"
            "\rstack: 3 of 4\n");
}

TEST(HeadlessUi, JsonLinesCarryStageCountsAndSecondsWhileWarningsStayPlain) {
  Capture out;
  {
    HeadlessUi ui("kalvinor", "align", ProgressStyle::Json, out.File());
    for (int n = 0; n <= 500; ++n) ui.SetProgress(n, 500);
    ui.Ask(Warning("few frames"));
    ui.SetStage("say \"x\\y\"\n");
    ui.SetProgress(1, 2);
  }
  const std::vector<std::string> lines = Lines(out.Text());
  // 101 progress lines for 501 calls (one every 5 steps from 0 to 500), then the plain warning,
  // then the single line of the new stage.
  ASSERT_EQ(lines.size(), 103u) << out.Text();
  const std::regex progress(R"(\{"stage":"align","done":(\d+),"total":500,"elapsed":\d+\.\d{3}\})");
  int previous = -1;
  for (size_t k = 0; k < 101; ++k) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[k], m, progress)) << lines[k];
    const int done = std::stoi(m[1]);
    EXPECT_GT(done, previous) << lines[k];
    previous = done;
  }
  EXPECT_EQ(previous, 500);
  EXPECT_EQ(lines[101], "kalvinor: Stack: few frames");
  // elapsed changes from run to run, so only the beginning of the line is compared; rfind from
  // position 0 returning 0 means the line starts with this text.
  EXPECT_EQ(lines[102].rfind(R"({"stage":"say \"x\\y\"\u000a","done":1,"total":2,"elapsed":)", 0),
            0u)
      << lines[102];
}

TEST(HeadlessUi, QuietWritesNothingButKeepsTheReason) {
  Capture out;
  {
    HeadlessUi ui("kalvinor", "stack", ProgressStyle::Quiet, out.File());
    ui.SetProgress(1, 2);
    ui.Ask(Warning("few frames"));
    ui.Note("written to a.png");
    ui.SetProgress(2, 2);
    // Nothing is printed, yet the reason still carries the warning's title and text, not the
    // string passed in.
    EXPECT_EQ(ui.Reason("failed"), "Stack: few frames");
  }
  EXPECT_EQ(out.Text(), "");
}

}  // namespace
}  // namespace kalvinor
