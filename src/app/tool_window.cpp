// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/tool_window.h"

#include <QAbstractButton>
#include <QCloseEvent>

namespace kalvinor {

namespace {

constexpr int kInsideMargin = 20;

}  // namespace

ToolWindow::ToolWindow(QWidget* mainWindow, const char* name, const QString& title)
    : QWidget(mainWindow, Qt::Tool), main_(mainWindow) {
  setObjectName(name);
  setWindowTitle(title);
}

void ToolWindow::AttachButton(QAbstractButton* button) {
  button_ = button;
  connect(button, &QAbstractButton::toggled, this, &ToolWindow::Toggle);
}

void ToolWindow::Toggle(bool on) {
  if (!on) {
    hide();
    return;
  }
  const QRect frame = main_->frameGeometry();
  QPoint at = pos();
  if (at.x() >= frame.right() - kInsideMargin)
    at.setX(frame.left() + frame.width() - width() - kInsideMargin);
  if (at.y() >= frame.bottom() - kInsideMargin)
    at.setY(frame.top() + frame.height() - height() - kInsideMargin);
  move(at);
  show();
  raise();
  emit Opened();
}

void ToolWindow::closeEvent(QCloseEvent* event) {
  if (button_) button_->setChecked(false);
  QWidget::closeEvent(event);
}

}  // namespace kalvinor
