// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_lock.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QTabBar>
#include <QToolBar>

#include <algorithm>

#include "app/pages.h"

namespace kalvinor {

namespace {

// Only input widgets count as controls. Labels, views and containers are left as they are.
bool IsControl(QWidget* w) {
  return qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
         qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSlider*>(w) ||
         qobject_cast<QTabBar*>(w) || qobject_cast<QListWidget*>(w);
}

}  // namespace

// A control is spared when it is one of the kept widgets or lies inside one. The kept widgets are
// the open widgets plus the speed bar's cancel and pause buttons. Controls that are already
// disabled are skipped, so the destructor re-enables only what the lock turned off.
RunLock::RunLock(QWidget* window, const SpeedBar& bar, const std::vector<QWidget*>& open) {
  std::vector<QWidget*> keep = open;
  for (QAction* action : {bar.Cancelbutton, bar.PauseButton})
    keep.push_back(bar.bar->widgetForAction(action));
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!IsControl(w) || !w->isEnabled()) continue;
    const bool kept = std::any_of(keep.begin(), keep.end(),
                                  [w](QWidget* k) { return k && (k == w || k->isAncestorOf(w)); });
    if (kept) continue;
    w->setEnabled(false);
    disabled_.emplace_back(w);
  }
}

// A QPointer becomes null if its widget is destroyed while the lock is held, and such entries are
// skipped.
RunLock::~RunLock() {
  for (const QPointer<QWidget>& w : disabled_)
    if (w) w->setEnabled(true);
}

}  // namespace kalvinor
