// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>

#include "common/ui_port.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace kalvinor {

struct Session;

// The window's UiPort: one Qt dialog for every message, the status panels, the caption and the
// progress bar; ProcessMessages pumps the event loop between frames.
class QtUi : public UiPort {
 public:
  QtUi(QWidget* window, Session& session) : window_(window), session_(session) {}
  void Attach(QLabel* panel2, QLabel* panel3, QLabel* memory, QProgressBar* progress) {
    panel2_ = panel2;
    panel3_ = panel3;
    memory_ = memory;
    progress_ = progress;
  }
  void SetBringToFront(bool on) { bringToFront_ = on; }
  // Every message sounds while on; `play` makes the sound (the desktop's by default).
  void SetSound(bool on) { sound_ = on; }
  void SetSoundPlayer(std::function<void()> play) { play_ = std::move(play); }
  // Gives each message's title, text and check box caption in the interface language.
  void SetTranslator(std::function<std::string(const std::string&)> translate) {
    translate_ = std::move(translate);
  }
  // A text the program writes itself, in the interface language (as written where the
  // language file has no entry for it).
  QString Shown(const std::string& text) const {
    return QString::fromStdString(translate_ ? translate_(text) : text);
  }

  MessageAnswer Ask(const Message& message) override;
  void SetStatus(int panel, const std::string& text) override;
  // Adds to what the panel says.
  void AppendStatus(int panel, const std::string& text);
  void SetCaption(const std::string& caption) override;
  void SetProgress(int position, int maximum) override;
  void ShowMemoryUsed(long megabytes) override;
  bool ProcessMessages() override;

 private:
  QWidget* window_;
  Session& session_;
  QLabel* panel2_ = nullptr;
  QLabel* panel3_ = nullptr;
  QLabel* memory_ = nullptr;
  QProgressBar* progress_ = nullptr;
  bool bringToFront_ = false;
  bool sound_ = false;
  std::function<void()> play_;
  std::function<std::string(const std::string&)> translate_;
};

}  // namespace kalvinor
