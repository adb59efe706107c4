// SPDX-License-Identifier: GPL-3.0-or-later
// kalvinor: the Qt window.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

#include "app/main_window.h"
#include "app/source_controller.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Kalvinor V4");
  QCommandLineParser parser;
  parser.setApplicationDescription("Kalvinor: align, grade, stack and sharpen planetary video.");
  parser.addHelpOption();
  QCommandLineOption screenshot("screenshot", "Start, grab the window to FILE (PNG) and exit.",
                                "FILE");
  parser.addOption(screenshot);
  parser.addPositionalArgument("source", "Files of a source to open (a video, or a frame series).");
  parser.process(app);

  kalvinor::MainWindow window(parser.positionalArguments());
  window.FormCreate();
  window.show();
  if (!parser.positionalArguments().isEmpty())
    window.sources()->OpenFiles(parser.positionalArguments(), false);
  if (parser.isSet(screenshot)) {
    const QString path = parser.value(screenshot);
    QTimer::singleShot(300, &window, [&window, path] {
      const bool ok = window.grab().save(path, "PNG");
      std::fprintf(stderr, ok ? "kalvinor: window grabbed to %s\n"
                              : "kalvinor: cannot write %s\n",
                   path.toLocal8Bit().constData());
      QApplication::exit(ok ? 0 : 1);
    });
  }
  return app.exec();
}
