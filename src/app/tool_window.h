// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QAbstractButton;

namespace kalvinor {

// A floating tool window of the Wavelets page, shown and hidden by its checkable speed button:
// closing the window releases the button, and showing it pulls it back inside the main window
// when it would lie over or past the main window's right or bottom edge.
class ToolWindow : public QWidget {
  Q_OBJECT
 public:
  ToolWindow(QWidget* mainWindow, const char* name, const QString& title);

  // The speed button that shows and hides this window.
  void AttachButton(QAbstractButton* button);

 signals:
  // The window was just shown by its button; its contents should be brought up to date.
  void Opened();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Toggle(bool on);

  QWidget* main_;
  QAbstractButton* button_ = nullptr;
};

}  // namespace kalvinor
