// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui_port.h"

namespace kalvinor {

int NewMessagedlg(UiPort& ui, const std::string& title, const std::string& text,
                  const std::string& checkText, bool showCheck, unsigned buttons, MsgKind kind,
                  bool* dontAskAgain) {
  Message message;
  message.title = title;
  message.text = text;
  // Only a visible check box gets two trailing spaces on its caption; a hidden one keeps the text
  // as passed.
  message.checkText = showCheck ? checkText + "  " : checkText;
  message.showCheck = showCheck;
  message.buttons = buttons;
  message.kind = kind;
  const MessageAnswer answer = ui.Ask(message);
  // The flag is written only when the caller supplies a place for it. It stays false whenever no
  // box was shown, whatever the port reports.
  if (dontAskAgain) *dontAskAgain = showCheck && answer.dontAskAgain;
  return answer.result;
}

void ShowInformation(UiPort& ui, const std::string& title, const std::string& text) {
  NewMessagedlg(ui, title, text, "", false, mbOK, MsgKind::Information);
}

void ReportUnstoredSetting(UiPort& ui, const Status& stored) {
  // An empty reason means success and leaves the status line alone; a failure goes to panel 2
  // only.
  if (!stored.ok()) ui.SetStatus(2, "settings not stored: " + stored.reason());
}

}  // namespace kalvinor
