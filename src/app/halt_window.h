// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QPushButton;

namespace kalvinor {

// The small window beside a running alignment ("Haltwindow") with one button, "Прервать"
// ("HaltRegister"): the run stops at the next frame, and a registration waiting for a click
// asks for the feature again.
class HaltWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HaltWindow(QWidget* parent);
  QPushButton* button() const { return button_; }

 signals:
  void Halted();

 private:
  QPushButton* button_;
};

}  // namespace kalvinor
