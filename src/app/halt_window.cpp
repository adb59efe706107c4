// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/halt_window.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace kalvinor {

// The window stops nothing itself; the button's click is passed on as Halted to whoever connected
// to it.
HaltWindow::HaltWindow(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName("Haltwindow");
  setWindowTitle("Выравнивание");
  auto* layout = new QVBoxLayout(this);
  button_ = new QPushButton("Прервать");
  button_->setObjectName("HaltRegister");
  button_->setMinimumSize(120, 36);
  layout->addWidget(button_);
  connect(button_, &QPushButton::clicked, this, &HaltWindow::Halted);
}

}  // namespace kalvinor
