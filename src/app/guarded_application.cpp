// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/guarded_application.h"

#include <QMessageBox>

#include <exception>
#include <new>
#include <string>

namespace kalvinor {

namespace {

void Report(const std::string& reason) {
  // Another handler's failure while the box is open must not stack boxes.
  static bool showing = false;
  if (showing) return;
  showing = true;
  QMessageBox::critical(QApplication::activeWindow(), "Kalvinor", QString::fromStdString(reason));
  showing = false;
}

}  // namespace

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc&) {
    Report("Not enough memory for this step; the last action was not completed.");
  } catch (const std::exception& e) {
    Report(std::string("The last action was not completed: ") + e.what());
  }
  return false;
}

}  // namespace kalvinor
