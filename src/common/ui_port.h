// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "common/status.h"

namespace kalvinor {

// Modal results of a message, as the dialogs return them.
enum ModalResult : int {
  mrNone = 0,
  mrOK = 1,
  mrCancel = 2,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8
};

// Button set of a message (any combination).
enum MsgButton : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbIgnore = 1u << 4,
  mbAll = 1u << 5,
};

enum class MsgKind { Warning, Error, Information, Confirmation };

struct Message {
  std::string title;
  std::string text;
  std::string checkText;  // caption of the don't-ask-again box
  bool showCheck = false;
  unsigned buttons = mbOK;
  MsgKind kind = MsgKind::Information;
};

struct MessageAnswer {
  int result = mrNone;
  bool dontAskAgain = false;
};

// The only way processing reaches the user. The Qt window, the unattended runner and the
// tests each implement it.
class UiPort {
 public:
  virtual ~UiPort() = default;

  // Shows the message modally and returns the modal result.
  virtual MessageAnswer Ask(const Message& message) = 0;

  virtual void SetStatus(int panel, const std::string& text) = 0;  // panels 2 and 3
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetProgress(int position, int maximum) = 0;
  virtual void ShowMemoryUsed(long megabytes) { (void)megabytes; }

  // Lets the window breathe between frames; returns true once the user confirmed cancelling.
  virtual bool ProcessMessages() = 0;
};

// The message routine: asks through the port and records the check box in dontAskAgain.
int NewMessagedlg(UiPort& ui, const std::string& title, const std::string& text,
                  const std::string& checkText, bool showCheck, unsigned buttons, MsgKind kind,
                  bool* dontAskAgain = nullptr);

// A plain information notice with an OK button.
void ShowInformation(UiPort& ui, const std::string& title, const std::string& text);

// A remembered setting that could not be stored: said on the status line, never in a box that
// would come back with every slider step.
void ReportUnstoredSetting(UiPort& ui, const Status& stored);

}  // namespace kalvinor
