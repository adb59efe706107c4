// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <QMainWindow>
#include <QStringList>

#include "app/pages.h"
#include "app/qt_ui.h"
#include "app/window_context.h"
#include "common/registry_store.h"
#include "chain/workbench.h"

class QLabel;
class QProgressBar;
class QStackedWidget;
class QTabBar;

namespace kalvinor {

class AlignController;
class FrameListWindow;
class GuideWindow;
class LanguageController;
class OptimizeController;
class PointsController;
class ProjectController;
class SourceController;
class StackController;
class CalibrationController;
class AviExportController;
class WaveletsController;
class FinalController;
class Shrinkview;
class ToolWindowPlaces;

// The main window: owns the workbench (session, settings and every stage's state), the pages and
// the controllers that work them, gates the page strip and reports through the status bar.
// Stage code reaches it only through Session and UiPort, controllers through WindowShell.
class MainWindow : public QMainWindow, public WindowShell {
  Q_OBJECT
 public:
  explicit MainWindow(const QStringList& arguments, QWidget* parent = nullptr);
  ~MainWindow() override;

  // All the state of the work in the window, in one place; the controllers borrow from it.
  Workbench& bench() { return bench_; }
  ChainParts parts() { return bench_.Parts(ui_); }
  Session& session() { return bench_.session; }
  FormSettings& settings() { return bench_.settings; }
  StackOptions& stackOptions() { return bench_.stack; }
  QtUi& ui() { return ui_; }

  // Start-up: restores settings and the remembered folders and shows the Align page.
  void FormCreate();
  void ColourTabs() override;
  void SetDeveloperMode(bool on);
  // Where "kalvinor.ini" and "registry.ini" live.
  static std::string SettingsPath();
  static std::string RegistryPath();
  RegistryStore* registry() override { return registry_.get(); }
  void ShowPage(int index) override;
  int CurrentPage() const override;
  void OpenPage(int index) override { TabpagesChange(index); }
  // The controllers, for the start-up and the tests; they never reach each other through here.
  SourceController* sources() { return sources_.get(); }
  CalibrationController* calibration() { return calibration_.get(); }
  AviExportController* aviExport() { return aviExport_.get(); }
  AlignController* aligner() { return aligner_.get(); }
  FrameListWindow* frameList() { return frameList_.get(); }
  OptimizeController* optimizer() { return optimizer_.get(); }
  PointsController* points() { return points_.get(); }
  StackController* stacker() { return stacker_.get(); }
  WaveletsController* wavelets() { return wavelets_.get(); }
  FinalController* finalPage() { return final_.get(); }
  ProjectController* projects() { return projects_.get(); }
  GuideWindow* guide() const { return guide_; }
  LanguageController* language() { return language_.get(); }

 signals:
  // The user asked to close the window: suspended work ends, as for another source.
  void Closing();

 public slots:
  void TabpagesChange(int index);
  void CancelButtonClick();
  void PauseButtonClick();
  void MailLabelClick();
  void ProcessareaChange(int item);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void BuildStatusBar();
  void ConnectControllers();
  void AddShortcuts();
  void RestorePlacement();
  void SaveSettings();
  void RefillEstimators(bool all);
  void ShowMemoryStatus();

  Workbench bench_;
  Session& session_ = bench_.session;
  FormSettings& settings_ = bench_.settings;
  // Writes into settings_, so it goes before the workbench.
  std::unique_ptr<ToolWindowPlaces> places_;
  QtUi ui_;
  std::unique_ptr<RegistryStore> registry_;
  QStringList arguments_;
  Pages pages_;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* pageStack_ = nullptr;
  QLabel* panels_[4] = {};
  QProgressBar* progress_ = nullptr;
  GuideWindow* guide_ = nullptr;
  bool closePending_ = false;
  std::string shownDir_;
  // After everything they borrow, so that they go first: a run still suspended when the window
  // goes ends while the workbench and the widgets exist. Each after those it asks.
  std::unique_ptr<SourceController> sources_;
  std::unique_ptr<PointsController> points_;
  std::unique_ptr<AlignController> aligner_;
  std::unique_ptr<FrameListWindow> frameList_;
  std::unique_ptr<OptimizeController> optimizer_;
  std::unique_ptr<StackController> stacker_;
  std::unique_ptr<CalibrationController> calibration_;
  std::unique_ptr<AviExportController> aviExport_;
  std::unique_ptr<WaveletsController> wavelets_;
  std::unique_ptr<FinalController> final_;
  std::unique_ptr<Shrinkview> shrinkview_;
  std::unique_ptr<ProjectController> projects_;
  std::unique_ptr<LanguageController> language_;
};

}  // namespace kalvinor
