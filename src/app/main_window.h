// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <memory>

#include "app/qt_ui.h"
#include "common/registry_store.h"
#include "optimize/processing_chain.h"

class QLabel;
class QProgressBar;
class QStackedWidget;
class QTabBar;
class QTimer;

namespace kalvinor {

class AlignController;
class FrameListWindow;
class OptimizeController;
class PointsController;
class ProjectController;
class SourceController;
class StackController;
class WaveletsController;

// The main window: owns the workbench (session, settings and every stage's state) and the
// pages, gates the page strip and reports through the status bar. Stage code reaches it only through Session and UiPort.
class MainWindow : public QMainWindow {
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
  // Page limit changed: recolour the strip.
  void ColourTabs();
  void SetDeveloperMode(bool on);
  // Where "kalvinor.ini" and "registry.ini" live.
  static std::string SettingsPath();
  static std::string RegistryPath();
  RegistryStore* registry() { return registry_.get(); }
  void ShowPage(int index);
  int CurrentPage() const;
  SourceController* sources() { return sources_; }
  AlignController* aligner() { return aligner_; }
  FrameListWindow* frameList() { return frameList_; }
  OptimizeController* optimizer() { return optimizer_; }
  PointsController* points() { return points_; }
  StackController* stacker() { return stacker_.get(); }
  WaveletsController* wavelets() { return wavelets_; }
  ProjectController* projects() { return projects_; }
  // Starts the multi-point countdown shown in "Multialigntimer" (stops it at 0).
  void SetMultiAlignCountdown(long remainingMs);

 public slots:
  void TabpagesChange(int index);
  void CancelButtonClick();
  void PauseButtonClick();
  void Timer1Timer();
  void MailLabelClick();
  void ProcessareaChange(int item);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void BuildSpeedBar();
  void BuildStatusBar();
  void RestorePlacement();
  void SaveSettings();
  void RefillEstimators(bool all);
  void ShowMemoryStatus();

  Workbench bench_;
  Session& session_ = bench_.session;
  FormSettings& settings_ = bench_.settings;
  QtUi ui_;
  std::unique_ptr<RegistryStore> registry_;
  std::unique_ptr<StackController> stacker_;  // goes before the workbench it borrows from
  QStringList arguments_;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QLabel* panels_[4] = {};
  QProgressBar* progress_ = nullptr;
  QTimer* timer1_ = nullptr;
  long multiAlignRemainingMs_ = 0;
  bool closePending_ = false;
  std::string shownDir_;
  SourceController* sources_ = nullptr;
  AlignController* aligner_ = nullptr;
  FrameListWindow* frameList_ = nullptr;
  PointsController* points_ = nullptr;
  OptimizeController* optimizer_ = nullptr;
  WaveletsController* wavelets_ = nullptr;
  ProjectController* projects_ = nullptr;
};

// "Time left: hh:mm:ss" of the multi-point countdown.
QString CountdownText(long remainingMs);

}  // namespace kalvinor
