// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "common/ui_port.h"

namespace kalvinor {

// How an unattended run shows its progress. Terminal: one line per stage, rewritten in place.
// Plain: "stage: n of m" lines, at most one per tenth of a stage and the last one. Json: one
// object per line, {"stage":"align","done":40,"total":119,"elapsed":1.23}, at most one per
// hundredth; other lines (warnings, results) stay plain and never start with '{'. Quiet: no
// progress and no warnings. Auto is Terminal or Plain as the stream is a terminal or not.
enum class ProgressStyle { Auto, Terminal, Plain, Json, Quiet };

ProgressStyle ResolveProgressStyle(ProgressStyle style, bool terminal);

// The UiPort of unattended runs: nothing ever waits. Each question gets the answer an
// unattended run takes: OK where offered, otherwise Yes, otherwise the first button. Warnings
// are one line each, prefixed with the program's name. The last error or warning is kept so
// the run can give it as its reason.
class HeadlessUi : public UiPort {
 public:
  explicit HeadlessUi(std::string name, std::string stage = "",
                      ProgressStyle style = ProgressStyle::Auto, std::FILE* out = stderr);
  ~HeadlessUi() override;
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;

  MessageAnswer Ask(const Message& message) override;
  void SetStatus(int, const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void SetProgress(int position, int maximum) override;
  bool ProcessMessages() override { return false; }

  // What the progress lines say is running: "align", "optimize", "stack" ...
  void SetStage(std::string stage);
  // A line of its own for the user, such as where the result went; nothing when quiet.
  void Note(const std::string& line);
  const std::string& LastError() const { return lastError_; }
  // The last error or warning on one line, or `fallback` when there was none.
  std::string Reason(const std::string& fallback) const;

 private:
  void EndLine();
  void WriteProgress(int position, int maximum);

  std::string name_;
  std::string stage_;
  std::FILE* out_;
  ProgressStyle style_;
  std::chrono::steady_clock::time_point start_;
  int last_ = -1;  // position and total of the last report of this stage
  int total_ = 0;
  int shownStep_ = -1;    // the last step (tenth or hundredth) written
  size_t lineWidth_ = 0;  // the open terminal line, 0 when none is open
  std::string lastError_;
};

// Line breaks of a message become blanks, so a reason fits on one line.
std::string OneLine(std::string text);

}  // namespace kalvinor
