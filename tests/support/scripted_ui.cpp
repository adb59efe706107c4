// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/scripted_ui.h"

namespace kalvinor {

MessageAnswer ScriptedUi::Ask(const Message& message) {
  // Recorded before answering, so Messages() holds every message whether or not an answer was
  // queued.
  messages_.push_back(message);
  if (answers_.empty()) return {mrOK, false};
  const MessageAnswer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void ScriptedUi::SetStatus(int panel, const std::string& text) {
  status_[panel == 3 ? 1 : 0] = text;
}

void ScriptedUi::SetProgress(int position, int) {
  progress_ = position;
}

bool ScriptedUi::ProcessMessages() {
  ++pumps_;
  // With CancelAfterPumps(2), the second pump and all later ones report cancel; −1 never does.
  return cancelAfter_ >= 0 && pumps_ >= cancelAfter_;
}

}  // namespace kalvinor
