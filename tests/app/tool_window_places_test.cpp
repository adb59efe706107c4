// SPDX-License-Identifier: GPL-3.0-or-later
// Tool windows open where the user left them, later in the session and in the next one, through
// the settings file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "app_test_support.h"
#include "common/ini_file.h"

namespace kalvinor {
namespace {

WindowPosition& Place(MainWindow& window, const char* name) {
  const auto at = std::find_if(kToolWindows.begin(), kToolWindows.end(),
                               [name](const char* w) { return std::string(w) == name; });
  return window.settings().ToolWindows[at - kToolWindows.begin()];
}

// The screen as it looks, every window where it is.
bool ScreenShot(const std::string& name) {
  QCoreApplication::processEvents();
  return QGuiApplication::primaryScreen()->grabWindow(0).save(
      QString::fromStdString(ScreenshotDir() + "/" + name));
}

TEST(ToolWindowPlaces, AWindowOpensWhereItWasLeftAndTheNextSessionKnowsIt) {
  QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  {
    MainWindow window(QStringList{});
    window.FormCreate();
    window.show();
    auto* button = window.findChild<QAbstractButton*>("Gammaspeedbutton");
    button->click();
    auto* gamma = window.findChild<QWidget*>("Gammawindow");
    gamma->move(120, 90);
    QCoreApplication::processEvents();
    EXPECT_EQ(Place(window, "Gammawindow").Left, 120);
    EXPECT_EQ(Place(window, "Gammawindow").Top, 90);
    button->click();
    button->click();
    EXPECT_EQ(gamma->pos(), QPoint(120, 90));
    // A tool window of another page, made elsewhere, is remembered by its name alike.
    auto* fft = window.findChild<QWidget*>("FFTWindow");
    fft->show();
    fft->move(300, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(Place(window, "FFTWindow").Left, 300);
  }
  IniFile ini(MainWindow::SettingsPath());
  ASSERT_TRUE(ini.Load());
  EXPECT_EQ(ini.ReadInteger(kFormSection, "Gammawindow_Left", -1), 120);
  EXPECT_EQ(ini.ReadInteger(kFormSection, "Gammawindow_Top", -1), 90);
  EXPECT_EQ(ini.ReadInteger(kFormSection, "FFTWindow_Top", -1), 200);

  MainWindow window(QStringList{});
  window.FormCreate();
  window.show();
  window.findChild<QAbstractButton*>("Gammaspeedbutton")->click();
  EXPECT_EQ(window.findChild<QWidget*>("Gammawindow")->pos(), QPoint(120, 90));
  auto* fft = window.findChild<QWidget*>("FFTWindow");
  fft->show();
  EXPECT_EQ(fft->pos(), QPoint(300, 200));
  EXPECT_TRUE(ScreenShot("tool_window_places.png"));
}

TEST(ToolWindowPlaces, APlaceOffTheScreensOrPastTheMainWindowIsNotKept) {
  QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  MainWindow window(QStringList{});
  window.FormCreate();
  window.show();
  // The main window's right edge at x = 500, on the screen.
  window.move(500 - window.frameGeometry().width(), 0);
  // A monitor that has gone: the window stays where it would have opened.
  Place(window, "HistoWindow") = {5000, 4000};
  window.findChild<QAbstractButton*>("Histogramspeedbutton")->click();
  auto* histo = window.findChild<QWidget*>("HistoWindow");
  EXPECT_LT(histo->x(), 800);
  EXPECT_LT(histo->y(), 600);
  // Over the main window's right edge: pulled back inside it.
  Place(window, "Filterwindow") = {490, 100};
  window.findChild<QAbstractButton*>("Waveletfilterspeedbutton")->click();
  auto* filter = window.findChild<QWidget*>("Filterwindow");
  EXPECT_EQ(filter->x(), 500 - filter->width() - 20);
  EXPECT_EQ(filter->y(), 100);
}

TEST(ToolWindowPlaces, EveryRememberedWindowTheProgramMakesKeepsItsPlace) {
  QDir(QString::fromStdString(ConfigDir())).removeRecursively();
  MainWindow window(QStringList{});
  window.FormCreate();
  window.show();
  int made = 0;
  for (size_t i = 0; i < kToolWindows.size(); ++i) {
    auto* tool = window.findChild<QWidget*>(kToolWindows[i]);
    if (!tool) continue;  // a window this version does not have
    SCOPED_TRACE(kToolWindows[i]);
    ++made;
    ASSERT_TRUE(tool->isWindow());
    const QPoint at(30 + 7 * static_cast<int>(i), 20 + 5 * static_cast<int>(i));
    tool->show();
    tool->move(at);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.settings().ToolWindows[i].Left, at.x());
    EXPECT_EQ(window.settings().ToolWindows[i].Top, at.y());
    tool->hide();
    tool->move(at + QPoint(40, 40));  // moved while hidden: not the user's doing
    tool->show();
    EXPECT_EQ(tool->pos(), at);
    tool->hide();
  }
  EXPECT_GE(made, 14);
}

}  // namespace
}  // namespace kalvinor
