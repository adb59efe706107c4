// SPDX-License-Identifier: GPL-3.0-or-later
// kalvinor: the Qt window; with a source and switches the unattended sequence, and with "-EX"
// that sequence without any window.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <exception>

#include "app/guarded_application.h"
#include "app/main_window.h"
#include "app/project_controller.h"
#include "app/source_controller.h"
#include "batch/command_line.h"
#include "common/ini_file.h"
#include "common/parallel.h"

namespace {

// The sequence as an unattended run would do it, with the user's stored settings.
int RunSequence(const kalvinor::StartArguments& start) {
  kalvinor::Workbench bench;
  kalvinor::IniFile ini(kalvinor::MainWindow::SettingsPath());
  ini.Load();
  bench.settings.Read(ini);
  kalvinor::SetWorkerThreads(bench.settings.Threads_Value);
  kalvinor::HeadlessUi ui("kalvinor", "align");
  kalvinor::UnattendedResult result;
  if (const kalvinor::Status run = kalvinor::RunUnattended(start.plan, bench, ui, result);
      !run.ok()) {
    std::fprintf(stderr, "kalvinor: %s\n", run.reason().c_str());
    return 1;
  }
  for (const std::string& file : result.files)
    ui.Note("kalvinor: " + std::to_string(result.stacked) + " frames stacked, written to " + file);
  return 0;
}

// The arguments that are not Qt's or the window's own options.
std::vector<std::string> SequenceArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0) {
      ++i;
      continue;
    }
    args.emplace_back(argv[i]);
  }
  return args;
}

int Main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "usage: kalvinor [--screenshot FILE] [SOURCE... | PROJECT.ksp | LIST.kfl | "
          "COMMANDS.kco | SOURCE SWITCHES]\n\n%s",
          kalvinor::kSwitchHelp);
      return 0;
    }
  kalvinor::StartArguments start;
  if (const kalvinor::Status parsed =
          kalvinor::ParseStartArguments(SequenceArguments(argc, argv), start);
      !parsed.ok()) {
    std::fprintf(stderr, "kalvinor: %s\n", parsed.reason().c_str());
    return 2;
  }
  // An unattended run that exits at the end never needs a display.
  if (start.kind == kalvinor::StartArguments::Kind::Sequence && start.exitAtEnd)
    return RunSequence(start);

  kalvinor::GuardedApplication app(argc, argv);
  QApplication::setApplicationName("Kalvinor V4");
  QCommandLineParser parser;
  parser.setApplicationDescription("Kalvinor: align, grade, stack and sharpen planetary video.");
  QCommandLineOption screenshot("screenshot", "Start, grab the window to FILE (PNG) and exit.",
                                "FILE");
  parser.addOption(screenshot);
  parser.addPositionalArgument("source", "Files of a source to open (a video, or a frame series).");
  parser.parse(QApplication::arguments());

  // With switches but without "-EX" the sequence runs first and the window then shows its
  // result (or the source when nothing was saved).
  QStringList open;
  for (const std::string& file : start.files) open << QString::fromStdString(file);
  if (start.kind == kalvinor::StartArguments::Kind::Sequence) {
    if (RunSequence(start) != 0) return 1;
    open = {QString::fromStdString(start.plan.output.empty() ? start.plan.sources.front()
                                                             : start.plan.output)};
  }
  kalvinor::MainWindow window(open);
  window.FormCreate();
  window.show();
  if (!open.isEmpty()) window.sources()->OpenFiles(open, false);
  // A project or frame list given alone is loaded as the load button would; nothing runs.
  if (start.kind == kalvinor::StartArguments::Kind::Project) {
    const bool loaded = window.projects()->LoadProjectFrom(QString::fromStdString(start.project));
    std::fprintf(stderr, loaded ? "kalvinor: loaded %s\n" : "kalvinor: %s was not loaded\n",
                 start.project.c_str());
  }
  if (parser.isSet(screenshot)) {
    const QString path = parser.value(screenshot);
    QTimer::singleShot(300, &window, [&window, path] {
      const bool ok = window.grab().save(path, "PNG");
      std::fprintf(stderr, ok ? "kalvinor: window grabbed to %s\n" : "kalvinor: cannot write %s\n",
                   path.toLocal8Bit().constData());
      QApplication::exit(ok ? 0 : 1);
    });
  }
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  // What escapes an unattended run (memory for a huge frame) ends it with a reason, not an abort.
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kalvinor: %s\n", e.what());
    return 1;
  }
}
