// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

namespace kalvinor {

// The window's application: an exception escaping an event handler (the transforms and planes
// of a huge frame can exhaust memory) is reported to the user and the event dropped, instead
// of ending the program with the user's work.
class GuardedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace kalvinor
