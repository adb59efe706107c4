// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "app/image_view.h"
#include "app/main_window.h"
#include "app/source_controller.h"
#include "chain/processing_chain.h"
#include "common/paths.h"
#include "support/temp_dir.h"

namespace kalvinor {

// A test that drives a window: its scratch folder, the window, and its controls by object name
// (a missing control fails the test and comes back null).
class WindowTest : public ::testing::Test {
 protected:
  template <class T = QWidget>
  T* Find(const char* name) {
    T* widget = window_->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QAbstractButton* Button(const char* name) { return Find<QAbstractButton>(name); }
  Session& session() { return window_->session(); }

  TempDir dir_;
  std::unique_ptr<MainWindow> window_;
};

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

// Accepts the next modal file dialog with `path` chosen. It polls, as NextMessage does.
struct NextFileDialog {
  QTimer poll;
  void Choose(const QString& path) {
    QObject::connect(&poll, &QTimer::timeout, [this, path] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      poll.stop();
      // selectFile leaves the name field alone while it has the focus, as a save dialog's has.
      if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
        name->setText(path);
      else
        dialog->selectFile(path);
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it; QDialog shows it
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

// A textured disc on black, 192 x 160, in colour: red lies 2 pixels right and 1 down of green
// and is dimmer, blue lies 1 pixel left.
inline QImage DispersedFrame() {
  auto grey = [](int x, int y) {
    const double r = std::hypot(x - 96.0, y - 80.0);
    if (r > 60) return 0.0;
    return 120 + 50 * std::sin(x * 0.21) * std::cos(y * 0.17) + 30 * std::sin((x + y) * 0.6);
  };
  QImage image(192, 160, QImage::Format_RGB888);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y,
                     qRgb(static_cast<int>(grey(x - 2, y + 1) * 0.8), static_cast<int>(grey(x, y)),
                          static_cast<int>(grey(x + 1, y))));
  return image;
}

// A fresh window with four DispersedFrame copies (written to `files` in dir) opened in colour,
// the feature at the disc's centre with a 64 box, aligned, all four kept, optimized and
// stacked as a batch run does, and the Wavelets page shown. Null when a step failed (the test
// has been told).
inline std::unique_ptr<MainWindow> OpenDispersedStack(const TempDir& dir, QStringList& files) {
  const QImage frame = DispersedFrame();
  for (int n = 0; n < 4; ++n) {
    files << QString::fromStdString(dir.File("frame_000" + std::to_string(n) + ".png"));
    if (!frame.save(files.back())) {
      ADD_FAILURE() << "cannot write " << files.back().toStdString();
      return nullptr;
    }
  }
  auto window = std::make_unique<MainWindow>(QStringList{});
  window->FormCreate();
  window->show();
  window->findChild<QAbstractButton*>("FFTsizeGroup_1")->click();  // a 64 box
  NextMessage colourQuestion;  // "Кадр кажется цветной, работать в цвете?"
  colourQuestion.Answer("Yes");
  if (!window->sources()->OpenFiles(files, false) ||
      !window->findChild<QAbstractButton*>("Colourstack")->isChecked()) {
    ADD_FAILURE() << "the frames did not open in colour";
    return nullptr;
  }
  auto* preview = window->findChild<ImageView*>("PreviewImage");
  const QPoint feature = preview->ToWidget(QPoint(96, 80));
  QTest::mouseMove(preview, feature);
  QTest::mouseClick(preview, Qt::LeftButton, {}, feature);
  window->findChild<QAbstractButton*>("Alignbutton")->click();
  window->findChild<QSlider*>("PreviewSlider")->setValue(3);  // keep all four
  window->findChild<QAbstractButton*>("Setlimitbutton")->click();
  ChainParts parts = window->parts();
  if (OptimizeKeptFrames(parts) != ChainStatus::Completed ||
      StackAndProcess(parts) != ChainStatus::Completed) {
    ADD_FAILURE() << "the frames did not stack";
    return nullptr;
  }
  window->findChild<QTabBar*>("Tabpages")->setCurrentIndex(kWaveletsPage);
  return window;
}

}  // namespace kalvinor
