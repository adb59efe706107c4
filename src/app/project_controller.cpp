// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/project_controller.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include <algorithm>
#include <filesystem>

#include "app/pages.h"
#include "app/settings_binding.h"
#include "app/widgets.h"
#include "common/source_caption.h"
#include "common/ui_port.h"
#include "project/project_file.h"

namespace kalvinor {

namespace {

const char* const kProjectFilter = "Kalvinor Projectfile (*.ksp)";
// The open dialog offers both kinds; LoadProjectFrom tells them apart only by extension.
const char* const kOpenFilters[] = {"Kalvinor Project File (*.ksp)", "Kalvinor Frame List (*.kfl)"};

// The check ignores case, so "night.KFL" is a frame list. Any other name goes to the project
// loader.
bool IsFrameList(const QString& path) {
  return path.endsWith(".kfl", Qt::CaseInsensitive);
}

// What tells one loaded session from another.
struct SessionMark {
  // Four values are compared before and after a load. If they are still equal, the load changed
  // nothing that needs showing.
  int frames;
  ProgStatus status;
  std::string first, avi;
  bool operator==(const SessionMark&) const = default;
};

// Takes the first frame file name when there is one, so a source without frame files still gets a
// mark.
SessionMark MarkOf(const Session& s) {
  return {s.Source.FrameCount, s.Progress.Status,
          s.Source.FrameFileNames.empty() ? "" : s.Source.FrameFileNames[0], s.Source.AviFileName};
}

}  // namespace

ProjectController::ProjectController(const WindowContext& context) : context_(context) {
  const SpeedBar& bar = context.pages.speedBar;
  connect(bar.Projectsave, &QAction::triggered, this, &ProjectController::SaveProjectClick);
  connect(bar.ProjectSaveas, &QAction::triggered, this, &ProjectController::ProjectSaveAsClick);
  connect(bar.projectload, &QAction::triggered, this, &ProjectController::LoadProjectClick);
}

// Maps the shell's pages kAlignPage..kFinalPage to page + 1 and any other page to 0. ShowLoaded
// undoes this with activePage - 1.
int ProjectController::ActivePage() const {
  const int page = context_.shell.CurrentPage();
  return page >= kAlignPage && page <= kFinalPage ? page + 1 : 0;
}

// Bound settings are read first. Then the signal lets listeners write unbound widgets into the
// workbench, before any part of it is read for saving.
void ProjectController::CollectControls() {
  CollectSettingsFromControls(context_.window, context_.bench.settings);
  emit CollectingControls();
}

bool ProjectController::SaveProjectTo(const QString& path) {
  CollectControls();
  // The parts are taken only after collecting, so the file gets the settings as the controls show
  // them.
  ChainParts parts = context_.Parts();
  return kalvinor::SaveProjectClick(parts, path.toStdString(), ActivePage()).ok();
}

bool ProjectController::SaveProjectAsTo(const QString& path) {
  CollectControls();
  ChainParts parts = context_.Parts();
  return kalvinor::ProjectSaveAsClick(parts, path.toStdString(), ActivePage()).ok();
}

bool ProjectController::LoadProjectFrom(const QString& path) {
  Session& s = context_.bench.session;
  CollectControls();
  // The mark is taken after collecting controls but before loading, so a partial load can be told
  // apart from a refused one.
  const SessionMark before = MarkOf(s);
  int activePage = 0;
  ChainParts parts = context_.Parts();
  // A wait cursor is shown for the load alone. It is restored before any signal, so the slots that
  // react to the load run with the normal cursor.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const Status loaded = kalvinor::LoadProjectClick(parts, path.toStdString(), &activePage);
  QApplication::restoreOverrideCursor();
  // A frame list only replaces the source. It neither emits Loaded nor switches page.
  if (IsFrameList(path)) {
    emit SourceReplaced(loaded.ok());
    return loaded.ok();
  }
  // A refused project left the session as it was; one whose stack failed was loaded so far.
  if (loaded.ok() || !(MarkOf(s) == before)) ShowLoaded(activePage);
  return loaded.ok();
}

// Re-enables the step buttons and picks a page. For example, a project saved on page 4 (activePage
// 4) with PageLimit 1 opens page min(3, 1) = 1. An activePage outside 1..4 opens the Align page.
void ProjectController::ShowLoaded(int activePage) {
  Session& s = context_.bench.session;
  emit SourceReplaced(s.Source.SourceOpen);
  emit Loaded();
  // The buttons of the steps the project has reached.
  const Pages& pages = context_.pages;
  // Align, Set limit and Optimize are enabled exactly when the loaded status is at least Aligned;
  // otherwise they are disabled.
  const bool aligned = s.Progress.Status >= ProgStatus::Aligned;
  for (QWidget* button : std::initializer_list<QWidget*>{
           pages.align.Alignbutton, pages.align.Setlimitbutton, pages.optimize.Optimizebutton})
    button->setEnabled(aligned);
  QWidget* stack = pages.stack.Stackbutton;
  // The Stack button is enabled past Optimized but is never disabled here if it was already
  // enabled.
  stack->setEnabled(s.Progress.Status > ProgStatus::Optimized || stack->isEnabled());
  int page = kAlignPage;
  if (activePage >= 1 && activePage <= 4)
    page = std::min(activePage - 1, static_cast<int>(s.Progress.PageLimit));
  // A single image with a page limit reaching the wavelets opens on the wavelets page instead of
  // Align or Optimize.
  if (s.Source.SingleImage && page <= kOptimizePage && s.Progress.PageLimit >= kWaveletsPage)
    page = kWaveletsPage;
  // The workflow step is set as if the user had opened that page.
  if (page == kStackPage) s.Progress.AdvanceTo(WorkflowStep::StackPageSeen);
  if (page == kWaveletsPage) s.Progress.Step = WorkflowStep::WaveletsPageSeen;
  context_.shell.ShowPage(page);
  context_.shell.ColourTabs();
}

// Shows a modal message and returns once it is dismissed, whatever the user answers.
void ProjectController::WarnAboutProjects() {
  QCheckBox* warn = context_.pages.about.Projectmessages;
  if (!warn->isChecked()) return;
  bool dontAsk = false;
  NewMessagedlg(context_.ui, "Ахтунг!",
                "Некоторые функции проектов в этой версии еще не доведены до ума, сообщите нам о "
                "неполадках   ",
                "Не показывать больше          ", true, mbOK, MsgKind::Warning, &dontAsk);
  if (dontAsk) warn->setChecked(false);
}

void ProjectController::SaveProjectClick() {
  WarnAboutProjects();
  ChainParts parts = context_.Parts();
  // Refused before any dialog: nothing aligned yet.
  if (context_.bench.session.Progress.Status < ProgStatus::Aligned) {
    static_cast<void>(
        kalvinor::SaveProjectClick(parts, "", ActivePage()));  // it reports a failure itself
    return;
  }
  // An empty path means the dialog was cancelled, and nothing is written.
  const QString path =
      AskSaveFile(context_.window, "Сохранить проект", "SaveDialog3", kProjectFilter, "ksp");
  if (!path.isEmpty()) SaveProjectTo(path);
}

void ProjectController::ProjectSaveAsClick() {
  WarnAboutProjects();
  // An empty proposal sends an empty path to the save-as call, which reports the refusal itself.
  const std::string proposed = ProposedProjectName(context_.bench.session);
  if (proposed.empty()) {  // not a video source: the refusal is all there is
    ChainParts parts = context_.Parts();
    static_cast<void>(
        kalvinor::ProjectSaveAsClick(parts, "", ActivePage()));  // it reports a failure itself
    return;
  }
  const QString path = AskSaveFile(context_.window, "Сохранить проект как", "SaveDialog3",
                                   kProjectFilter, "ksp", QString::fromStdString(proposed));
  if (!path.isEmpty()) SaveProjectAsTo(path);
}

void ProjectController::LoadProjectClick() {
  WarnAboutProjects();
  // The dialog lists project files first and frame lists second; "KSP" is passed as its default
  // extension.
  const QString path = AskOpenFile(context_.window, "Открыть проект", "OpenDialog2",
                                   {kOpenFilters[0], kOpenFilters[1]}, "KSP");
  if (!path.isEmpty()) LoadProjectFrom(path);
}

}  // namespace kalvinor
