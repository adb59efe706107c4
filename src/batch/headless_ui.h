// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "common/ui_port.h"

namespace kalvinor {

// The UiPort of unattended runs: progress and messages go to stderr, nothing ever waits.
// Each question gets the answer an unattended run takes: OK where offered, otherwise Yes,
// otherwise the first button. The last error-kind message is kept so the run can report it.
class HeadlessUi : public UiPort {
 public:
  explicit HeadlessUi(bool quiet = false) : quiet_(quiet) {}

  MessageAnswer Ask(const Message& message) override;
  void SetStatus(int panel, const std::string& text) override;
  void SetCaption(const std::string&) override {}
  void SetProgress(int position, int maximum) override;
  bool ProcessMessages() override { return false; }

  const std::string& LastError() const { return lastError_; }

 private:
  bool quiet_;
  int lastPercent_ = -1;
  std::string lastError_;
};

}  // namespace kalvinor
