// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "app/image_view.h"
#include "app/main_window.h"
#include "app/source_controller.h"
#include "common/paths.h"
#include "support/temp_dir.h"

namespace kalvinor {

// Answers the next modal message with the named button and keeps its title and text. It
// polls, since a slow machine may pump events before the message opens.
struct NextMessage {
  QString title, text;
  QTimer poll;
  void Answer(const char* button) {
    QObject::connect(&poll, &QTimer::timeout, [this, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      poll.stop();
      title = box->windowTitle();
      text = box->text();
      box->findChild<QAbstractButton*>(button)->click();
    });
    poll.start(20);
  }
};

// Where window pictures go: "screenshots" in the cache folder the tests were started with
// (each test process has a cache of its own).
inline std::string ScreenshotDir() {
  const QByteArray shared = qgetenv("KALVINOR_SCREENSHOT_DIR");
  const std::string dir = shared.isEmpty() ? CacheDir() + "/screenshots" : shared.toStdString();
  EnsureDir(dir);
  return dir;
}

// Grabs the widget, once it has painted, to NAME (PNG) in ScreenshotDir().
inline bool Screenshot(QWidget* widget, const std::string& name) {
  const std::string dir = ScreenshotDir();
  QCoreApplication::processEvents();
  return widget->grab().save(QString::fromStdString(dir + "/" + name));
}

// A fresh window with a lunar PNG series (kalvinor-samples png16, `frames` frames of 320x240 and
// `options`, made in dir/lunar) opened with a 64 box. Null when a step failed (the test has
// been told).
inline std::unique_ptr<MainWindow> OpenLunarSeries(const TempDir& dir, int frames,
                                                   const std::string& options) {
  if (RunCommand(std::string(KALVINOR_SAMPLE_MAKER) + " png16 " + dir.File("lunar") + " --frames " +
                 std::to_string(frames) + " --size 320x240 --scene lunar " + options) != 0) {
    ADD_FAILURE() << "the sample maker failed";
    return nullptr;
  }
  QStringList files;
  for (int n = 0; n < frames; ++n)
    files << QString::fromStdString(
        dir.File("lunar/frame_" + std::string(n < 10 ? "000" : "00") + std::to_string(n) + ".png"));
  auto window = std::make_unique<MainWindow>(QStringList{});
  window->FormCreate();
  window->show();
  window->findChild<QAbstractButton*>("FFTsizeGroup_1")->click();  // a 64 box
  if (!window->sources()->OpenFiles(files, false)) {
    ADD_FAILURE() << "the sample series did not open";
    return nullptr;
  }
  return window;
}

// A fresh window with a sample SER (kalvinor-samples ser `options`, made in dir/ser) opened,
// the feature clicked at `feature` with a 128 box, aligned and limited. `afterOpen` runs once
// the source is open, before the feature is chosen. Null when a step failed (the test has
// been told).
inline std::unique_ptr<MainWindow> OpenAlignedWindow(
    const TempDir& dir, const std::string& options, QPoint feature,
    const std::function<void(MainWindow&)>& afterOpen = {}) {
  if (RunCommand(std::string(KALVINOR_SAMPLE_MAKER) + " ser " + dir.File("ser") + " " + options) !=
      0) {
    ADD_FAILURE() << "the sample maker failed";
    return nullptr;
  }
  auto window = std::make_unique<MainWindow>(QStringList{});
  window->FormCreate();
  window->show();
  window->findChild<QAbstractButton*>("FFTsizeGroup_2")->click();  // a 128 box
  if (!window->sources()->OpenFiles({QString::fromStdString(dir.File("ser/sequence.ser"))},
                                    false)) {
    ADD_FAILURE() << "the sample SER did not open";
    return nullptr;
  }
  if (afterOpen) afterOpen(*window);
  auto* preview = window->findChild<ImageView*>("PreviewImage");
  const QPoint centre = preview->ToWidget(feature);
  QTest::mouseMove(preview, centre);
  QTest::mouseClick(preview, Qt::LeftButton, {}, centre);
  window->findChild<QAbstractButton*>("Alignbutton")->click();
  if (window->session().Progress.Status != ProgStatus::Aligned) {
    ADD_FAILURE() << "the alignment did not complete";
    return nullptr;
  }
  window->findChild<QAbstractButton*>("Setlimitbutton")->click();
  return window;
}

}  // namespace kalvinor
