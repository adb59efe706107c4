// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QAbstractButton;

namespace kalvinor {

struct FormSettings;
struct WindowPosition;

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
  // After its remembered place was given back (ToolWindowPlaces), so that is kept inside too.
  void showEvent(QShowEvent* event) override;

 private:
  void Toggle(bool on);

  QWidget* main_;
  QAbstractButton* button_ = nullptr;
};

// Where the user left each floating tool window, kept in the settings ("<name>_Left",
// "<name>_Top") so that the window opens there again, later in the session and in the next
// one. It watches every window of the application, so a tool window is remembered by its name
// wherever it is made; a place on no screen (a monitor since removed) is not given back.
class ToolWindowPlaces : public QObject {
  Q_OBJECT
 public:
  // The settings must outlive this.
  explicit ToolWindowPlaces(FormSettings& settings);
  ~ToolWindowPlaces() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WindowPosition* PlaceOf(const QString& window) const;

  FormSettings& settings_;
};

}  // namespace kalvinor
