// SPDX-License-Identifier: GPL-3.0-or-later
// Every button of the window and its tool windows can be reached by keyboard, and Tab walks a
// page in the order its controls are laid out.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QTabBar>
#include <QTest>

#include <algorithm>

#include "app_test_support.h"
#include "app/main_window.h"
#include "common/paths.h"

namespace kalvinor {
namespace {

TEST(KeyboardPath, NoButtonIsLeftOutOfTheTabChain) {
  QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  MainWindow window(QStringList{});
  window.FormCreate();
  window.show();
  const QList<QAbstractButton*> buttons = window.findChildren<QAbstractButton*>();
  ASSERT_GT(buttons.size(), 100);
  for (QAbstractButton* button : buttons) {
    // The scroll arrows of a tab strip are its own (the strip takes the arrow keys), and so are
    // a table's corner button and the tool bar's overflow arrow.
    QWidget* owner = button->parentWidget();
    if (qobject_cast<QTabBar*>(owner) || qobject_cast<QAbstractItemView*>(owner) ||
        button->objectName().startsWith("qt_"))
      continue;
    EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus)
        << button->metaObject()->className() << " " << button->objectName().toStdString() << " \""
        << button->text().toStdString() << "\" in "
        << button->parentWidget()->objectName().toStdString();
  }
}

TEST(KeyboardPath, TabWalksTheAlignPageInItsLayoutOrderAndReachesEveryButton) {
  QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  MainWindow window(QStringList{});
  window.FormCreate();
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* first = window.findChild<QWidget*>("FFTsizeGroup_0");
  first->setFocus();
  QStringList visited;
  QList<QWidget*> stops;
  for (int step = 0; step < 400; ++step) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    if (stops.contains(focus)) break;  // round once
    stops << focus;
    visited << focus->objectName();
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  // The option column top to bottom.
  const QStringList order = {"FFTsizeGroup_0", "Freebox", "Alignmethod_0", "QualityMethodCombo",
                             "Colourstack"};
  int last = -1;
  for (const QString& name : order) {
    const int at = static_cast<int>(visited.indexOf(name));
    EXPECT_GT(at, last) << name.toStdString();
    last = at;
  }
  // Every button the page shows and offers.
  auto* page = window.findChild<QWidget*>("AlignPage");
  for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(&window) || !button->isEnabled() || button->objectName().isEmpty())
      continue;
    if (!button->isVisible()) continue;  // on a tab not shown
    // Radio buttons of one group share a single stop: the arrow keys move within it.
    if (button->autoExclusive() || qobject_cast<QTabBar*>(button->parentWidget())) continue;
    EXPECT_TRUE(visited.contains(button->objectName())) << button->objectName().toStdString();
  }
}

}  // namespace
}  // namespace kalvinor
