// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/tool_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>

#include "common/form_settings.h"

namespace kalvinor {

namespace {

// The margin, in pixels, kept between a shown tool window and the main window's right or bottom
// edge.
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

// Checking the button shows the window, brings it to the front and emits Opened. Unchecking it
// only hides the window.
void ToolWindow::Toggle(bool on) {
  if (!on) {
    hide();
    return;
  }
  show();
  raise();
  emit Opened();
}

// Each axis is corrected on its own, and only when the window starts within the margin of the main
// frame's right or bottom edge or past it. Example: a frame at left 100 with width 800 has right()
// = 899. A window at x 900 with width 300 passes 900 >= 879, so it moves to x = 100 + 800 - 300 -
// 20 = 580. Left and top edges are not checked.
void ToolWindow::showEvent(QShowEvent* event) {
  const QRect frame = main_->frameGeometry();
  QPoint at = pos();
  if (at.x() >= frame.right() - kInsideMargin)
    at.setX(frame.left() + frame.width() - width() - kInsideMargin);
  if (at.y() >= frame.bottom() - kInsideMargin)
    at.setY(frame.top() + frame.height() - height() - kInsideMargin);
  if (at != pos()) move(at);
  QWidget::showEvent(event);
}

void ToolWindow::closeEvent(QCloseEvent* event) {
  // Unchecks the button so it matches the window. The button's toggled(false) then reaches Toggle,
  // which hides the window.
  if (button_) button_->setChecked(false);
  QWidget::closeEvent(event);
}

// The filter is installed on the whole application, so it sees every widget's events. The
// destructor removes it again.
ToolWindowPlaces::ToolWindowPlaces(FormSettings& settings) : settings_(settings) {
  QApplication::instance()->installEventFilter(this);
}

ToolWindowPlaces::~ToolWindowPlaces() {
  QApplication::instance()->removeEventFilter(this);
}

// Linear search of kToolWindows; the index of the matching name is also the index into
// settings_.ToolWindows. Windows not in the list give nullptr and are ignored.
WindowPosition* ToolWindowPlaces::PlaceOf(const QString& window) const {
  for (size_t i = 0; i < kToolWindows.size(); ++i)
    if (window == QLatin1String(kToolWindows[i])) return &settings_.ToolWindows[i];
  return nullptr;
}

// Only Show and Move events of top-level widgets with a listed name matter. On Show, a stored
// place is restored unless it is still (-1, -1) or no screen contains that point. On Move, the
// place is recorded only while the window is visible. Returning false always lets the window
// handle the event too, and ToolWindow::showEvent then pulls the restored place inside.
bool ToolWindowPlaces::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::Show && type != QEvent::Move) || !watched->isWidgetType()) return false;
  auto* window = static_cast<QWidget*>(watched);
  if (!window->isWindow()) return false;
  WindowPosition* place = PlaceOf(window->objectName());
  if (!place) return false;
  if (type == QEvent::Show) {
    const QPoint stored(place->Left, place->Top);
    const bool never = place->Left == -1 && place->Top == -1;
    if (!never && QGuiApplication::screenAt(stored)) window->move(stored);
  } else if (window->isVisible()) {
    place->Left = window->x();
    place->Top = window->y();
  }
  return false;
}

}  // namespace kalvinor
