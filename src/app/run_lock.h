// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

namespace kalvinor {

struct SpeedBar;

// Disables every control of a window and its tool windows while a long run pumps messages (or
// while the reference waits for the user), so that nothing can start on a session that is in
// the middle of a step. The speed bar's cancel and pause buttons and the widgets named as open
// stay usable; each control gets back its own state when the lock ends.
class RunLock {
 public:
  RunLock(QWidget* window, const SpeedBar& bar, const std::vector<QWidget*>& open);
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

 private:
  std::vector<QPointer<QWidget>> disabled_;
};

}  // namespace kalvinor
