// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "common/ui_port.h"

namespace kalvinor {

// The UiPort of unattended runs: nothing ever waits. Each question gets the answer an
// unattended run takes: OK where offered, otherwise Yes, otherwise the first button. Warnings
// go to stderr as one line each, prefixed with the program's name; progress as "stage: n of
// m". The last error or warning is kept so the run can give it as its reason.
class HeadlessUi : public UiPort {
 public:
  explicit HeadlessUi(std::string name, std::string stage = "") : name_(std::move(name)), stage_(std::move(stage)) {}
  MessageAnswer Ask(const Message& message) override;
  void SetStatus(int, const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void SetProgress(int position, int maximum) override;
  bool ProcessMessages() override { return false; }

  // What the progress lines say is running: "align", "optimize", "stack" ...
  void SetStage(std::string stage);
  const std::string& LastError() const { return lastError_; }
  // The last error or warning on one line, or `fallback` when there was none.
  std::string Reason(const std::string& fallback) const;

 private:
  std::string name_;
  std::string stage_;
  int last_ = -1;
  std::string lastError_;
};

// Line breaks of a message become blanks, so a reason fits on one line.
std::string OneLine(std::string text);

}  // namespace kalvinor
