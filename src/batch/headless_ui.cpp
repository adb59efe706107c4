// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/headless_ui.h"

#include <cstdio>

namespace kalvinor {

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

MessageAnswer HeadlessUi::Ask(const Message& message) {
  if (message.kind == MsgKind::Error || message.kind == MsgKind::Warning)
    lastError_ = message.title + ": " + message.text;
  // An error ends the run, which reports it as its one-line reason.
  if (message.kind == MsgKind::Warning)
    std::fprintf(stderr, "%s: %s\n", name_.c_str(), OneLine(lastError_).c_str());
  int result = mrOK;
  if (message.buttons & mbOK) result = mrOK;
  else if (message.buttons & mbYes) result = mrYes;
  else if (message.buttons & mbIgnore) result = mrIgnore;
  else if (message.buttons & mbNo) result = mrNo;
  else if (message.buttons & mbCancel) result = mrCancel;
  return {result, false};
}

void HeadlessUi::SetProgress(int position, int maximum) {
  if (position == last_ || maximum <= 0) return;
  last_ = position;
  std::fprintf(stderr, "\r%s: %d of %d", stage_.c_str(), position, maximum);
  if (position >= maximum) std::fputc('\n', stderr);
}

void HeadlessUi::SetStage(std::string stage) {
  stage_ = std::move(stage);
  last_ = -1;
}

std::string HeadlessUi::Reason(const std::string& fallback) const {
  return lastError_.empty() ? fallback : OneLine(lastError_);
}

}  // namespace kalvinor
