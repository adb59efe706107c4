// SPDX-License-Identifier: GPL-3.0-or-later
// The window tests share one QApplication that lives exactly as long as main(), so Qt is torn
// down before the process's exit handlers run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  // Window tests never need a display, test discovery included.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Each test process keeps its settings to itself: tests that run side by side must not read
  // each other's stored box size or window choices.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  // Their caches too (the points kept between sessions live there); the screenshots stay in
  // the shared cache, where a person looks for them.
  const QByteArray shared = qEnvironmentVariableIsEmpty("XDG_CACHE_HOME")
                                ? QDir::homePath().toLocal8Bit() + "/.cache"
                                : qgetenv("XDG_CACHE_HOME");
  qputenv("KALVINOR_SCREENSHOT_DIR", shared + "/kalvinor/screenshots");
  QTemporaryDir cache;
  qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
  // The user's own language files and templates, likewise.
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  // The tests read the window's own (Russian) texts: no language is loaded unless a test
  // chooses one, and a first start (settings removed) keeps Russian.
  qputenv("LANGUAGE", "ru");
  QDir(config.path()).mkpath("kalvinor");
  QFile settings(config.path() + "/kalvinor/kalvinor.ini");
  if (settings.open(QIODevice::WriteOnly))
    settings.write("[Form]\nLanguagebox_Text=lang_ru\nAutolanguage_Checked=0\n");
  settings.close();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
