// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/headless_ui.h"

#include <cstdio>

namespace kalvinor {

MessageAnswer HeadlessUi::Ask(const Message& message) {
  if (message.kind == MsgKind::Error || message.kind == MsgKind::Warning)
    lastError_ = message.title + ": " + message.text;
  if (!quiet_) std::fprintf(stderr, "%s: %s\n", message.title.c_str(), message.text.c_str());
  int result = mrOK;
  if (message.buttons & mbOK) result = mrOK;
  else if (message.buttons & mbYes) result = mrYes;
  else if (message.buttons & mbIgnore) result = mrIgnore;
  else if (message.buttons & mbNo) result = mrNo;
  else if (message.buttons & mbCancel) result = mrCancel;
  return {result, false};
}

void HeadlessUi::SetStatus(int panel, const std::string& text) {
  if (!quiet_ && panel == 2 && !text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
}

void HeadlessUi::SetProgress(int position, int maximum) {
  if (quiet_ || maximum <= 0) return;
  const int percent = static_cast<int>(100LL * position / maximum);
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  std::fprintf(stderr, "\r%3d%%", percent);
  if (percent >= 100) std::fputc('\n', stderr);
}

}  // namespace kalvinor
