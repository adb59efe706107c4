// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "common/ui_port.h"

namespace kalvinor {

// A UiPort for tests: answers messages from a queue (OK when the queue is empty), records every
// message, status text and caption, and can request cancelling after a number of pumps.
class ScriptedUi : public UiPort {
 public:
  MessageAnswer Ask(const Message& message) override;
  void SetStatus(int panel, const std::string& text) override;
  void SetCaption(const std::string& caption) override { caption_ = caption; }
  void SetProgress(int position, int maximum) override;
  bool ProcessMessages() override;

  void QueueAnswer(int result, bool dontAskAgain = false) {
    answers_.push_back({result, dontAskAgain});
  }
  void CancelAfterPumps(int pumps) { cancelAfter_ = pumps; }

  const std::vector<Message>& Messages() const { return messages_; }
  const std::string& Status(int panel) const { return status_[panel == 3 ? 1 : 0]; }
  const std::string& Caption() const { return caption_; }
  int ProgressPosition() const { return progress_; }
  int Pumps() const { return pumps_; }

 private:
  std::deque<MessageAnswer> answers_;
  std::vector<Message> messages_;
  std::string status_[2];
  std::string caption_;
  int progress_ = 0;
  int pumps_ = 0;
  int cancelAfter_ = -1;
};

}  // namespace kalvinor
