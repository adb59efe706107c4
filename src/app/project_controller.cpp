// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/project_controller.h"

#include <QAction>
#include <QApplication>

#include <algorithm>
#include <filesystem>

#include "app/main_window.h"
#include "app/widgets.h"
#include "app/settings_binding.h"
#include "app/source_controller.h"
#include "app/wavelets_controller.h"
#include "common/page_gating.h"
#include "project/project_file.h"

namespace kalvinor {

namespace {

const char* const kProjectFilter = "Kalvinor Projectfile (*.ksp)";
const char* const kOpenFilters[] = {"Kalvinor Project File (*.ksp)", "Kalvinor Frame List (*.kfl)"};

bool IsFrameList(const QString& path) { return path.endsWith(".kfl", Qt::CaseInsensitive); }

// What tells one loaded session from another.
struct SessionMark {
  int frames, status;
  std::string first, avi;
  bool operator==(const SessionMark&) const = default;
};

SessionMark MarkOf(const Session& s) {
  return {s.FrameCount, s.ProgStatus, s.FrameFileNames.empty() ? "" : s.FrameFileNames[0],
          s.AviFileName};
}

}  // namespace

ProjectController::ProjectController(MainWindow* window) : QObject(window), window_(window) {
  auto hook = [&](const char* name, void (ProjectController::*slot)()) {
    if (QAction* action = window->findChild<QAction*>(name))
      connect(action, &QAction::triggered, this, slot);
  };
  hook("Projectsave", &ProjectController::SaveProjectClick);
  hook("ProjectSaveas", &ProjectController::ProjectSaveAsClick);
  hook("projectload", &ProjectController::LoadProjectClick);
}

int ProjectController::ActivePage() const {
  const int page = window_->CurrentPage();
  return page >= kAlignPage && page <= kFinalPage ? page + 1 : 0;
}

void ProjectController::CollectControls() {
  CollectSettingsFromControls(window_, window_->settings());
  window_->wavelets()->ReadControls();
}

bool ProjectController::SaveProjectTo(const QString& path) {
  CollectControls();
  ChainParts parts = window_->parts();
  return kalvinor::SaveProjectClick(parts, path.toStdString(), ActivePage()).empty();
}

bool ProjectController::SaveProjectAsTo(const QString& path) {
  CollectControls();
  ChainParts parts = window_->parts();
  return kalvinor::ProjectSaveAsClick(parts, path.toStdString(), ActivePage()).empty();
}

bool ProjectController::LoadProjectFrom(const QString& path) {
  Session& s = window_->session();
  CollectControls();
  const SessionMark before = MarkOf(s);
  int activePage = 0;
  ChainParts parts = window_->parts();
  std::string error;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    error = kalvinor::LoadProjectClick(parts, path.toStdString(), &activePage);
    QApplication::restoreOverrideCursor();
  }
  if (IsFrameList(path)) {
    window_->sources()->ShowOpenedSource(error.empty());
    return error.empty();
  }
  // A refused project left the session as it was; one whose stack failed was loaded so far.
  if (error.empty() || !(MarkOf(s) == before)) ShowLoaded(activePage);
  return error.empty();
}

void ProjectController::ShowLoaded(int activePage) {
  Session& s = window_->session();
  window_->sources()->ShowOpenedSource(s.SourceOpen);
  WaveletsController* wavelets = window_->wavelets();
  wavelets->ShowControls();
  wavelets->ShowProcessed();
  // The buttons of the steps the project has reached.
  const bool aligned = s.ProgStatus >= 2;
  for (const char* name : {"Alignbutton", "Setlimitbutton", "Optimizebutton"})
    if (QWidget* button = window_->findChild<QWidget*>(name)) button->setEnabled(aligned);
  if (QWidget* stack = window_->findChild<QWidget*>("Stackbutton"))
    stack->setEnabled(s.ProgStatus > 3 || stack->isEnabled());
  int page = kAlignPage;
  if (activePage >= 1 && activePage <= 4) page = std::min(activePage - 1, static_cast<int>(s.PageLimit));
  if (s.SingleImage && page <= kOptimizePage && s.PageLimit >= kWaveletsPage) page = kWaveletsPage;
  if (page == kStackPage) s.WorkflowStep = std::max<int>(s.WorkflowStep, 6);
  if (page == kWaveletsPage) s.WorkflowStep = 7;
  window_->ShowPage(page);
  window_->ColourTabs();
}

void ProjectController::SaveProjectClick() {
  ChainParts parts = window_->parts();
  // Refused before any dialog: nothing aligned yet.
  if (window_->session().ProgStatus < 2) {
    kalvinor::SaveProjectClick(parts, "", ActivePage());
    return;
  }
  const QString path = AskSaveFile(window_, "Сохранить проект", "SaveDialog3", kProjectFilter, "ksp");
  if (!path.isEmpty()) SaveProjectTo(path);
}

void ProjectController::ProjectSaveAsClick() {
  const std::string proposed = ProposedProjectName(window_->session());
  if (proposed.empty()) {  // not a video source: the refusal is all there is
    ChainParts parts = window_->parts();
    kalvinor::ProjectSaveAsClick(parts, "", ActivePage());
    return;
  }
  const QString path = AskSaveFile(window_, "Сохранить проект как", "SaveDialog3", kProjectFilter, "ksp",
                                   QString::fromStdString(proposed));
  if (!path.isEmpty()) SaveProjectAsTo(path);
}

void ProjectController::LoadProjectClick() {
  const QString path = AskOpenFile(window_, "Открыть проект", "OpenDialog2", {kOpenFilters[0], kOpenFilters[1]}, "KSP");
  if (!path.isEmpty()) LoadProjectFrom(path);
}

}  // namespace kalvinor
