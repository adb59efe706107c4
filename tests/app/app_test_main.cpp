// SPDX-License-Identifier: GPL-3.0-or-later
// The window tests share one QApplication that lives exactly as long as main(), so Qt is torn
// down before the process's exit handlers run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  // Window tests never need a display, test discovery included.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Each test process keeps its settings to itself: tests that run side by side must not read
  // each other's stored box size or window choices.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
