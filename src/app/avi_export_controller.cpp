// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/avi_export_controller.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPushButton>
#include <QSpinBox>

#include <filesystem>

#include "app/image_view.h"
#include "app/pages.h"
#include "app/run_lock.h"
#include "app/settings_binding.h"
#include "app/stack_controller.h"
#include "app/widgets.h"
#include "common/ui_port.h"

namespace kalvinor {

// Connects the tab's two buttons and watches the Stack button's events, so the pair's enabled
// state follows it; the closing FollowStackbutton call sets that state once at the start.
AviExportController::AviExportController(const WindowContext& context, StackController& stacker)
    : context_(context), stacker_(stacker) {
  const StackPage& page = context_.pages.stack;
  connect(page.RegisterAVI, &QPushButton::clicked, this, &AviExportController::RegisterAVIClick);
  connect(page.Integrated, &QPushButton::clicked, this, &AviExportController::IntegratedClick);
  page.Stackbutton->installEventFilter(this);
  FollowStackbutton();
}

// Only an EnabledChange of the watched Stack button re-syncs the pair; every event is still handed
// to the base filter, so none is swallowed.
bool AviExportController::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::EnabledChange) FollowStackbutton();
  return QObject::eventFilter(watched, event);
}

void AviExportController::FollowStackbutton() {
  const StackPage& page = context_.pages.stack;
  for (QPushButton* button : {page.RegisterAVI, page.Integrated})
    button->setEnabled(page.Stackbutton->isEnabled());
}

// The dialog opens in the folder stored under Files/SaveDir, or with an empty folder when there is
// no registry; a cancelled dialog gives an empty string, which both click handlers treat as "do
// nothing".
std::string AviExportController::AskFile() {
  std::string folder;
  if (RegistryStore* registry = context_.shell.registry())
    folder = registry->Read("Files", "SaveDir", "");
  return AskSaveFile(context_.window, "Сохранить AVI", "SaveDialog6", "AVI (*.avi)", "avi",
                     QString::fromStdString(folder))
      .toStdString();
}

AviExportResult AviExportController::WriteTo(bool integrated, const std::string& path) {
  const StackPage& page = context_.pages.stack;
  Workbench& bench = context_.bench;
  UiPort& ui = context_.ui;
  // The folder is stored and saved before anything is written, so it is remembered even when the
  // export then fails; a save that could not be stored is only reported.
  if (RegistryStore* registry = context_.shell.registry()) {
    registry->Write("Files", "SaveDir", std::filesystem::path(path).parent_path().string());
    ReportUnstoredSetting(ui, registry->Save());
  }
  // The window's settings and the Stack page controls are read first, so the export uses what the
  // page shows now rather than what was read at the last stack.
  CollectSettingsFromControls(context_.window, bench.settings);
  stacker_.ReadControls();
  AviExportRequest request;
  request.path = path;
  request.area = page.Registeravichoice->currentIndex();
  request.groupSize = page.Integratestep->value();
  request.method = page.MethodIntegratedAVI->currentIndex();
  // The registered video takes every ranked frame, the integrated one the latest stack's.
  request.lastRank = integrated ? bench.stack.StackSlider_Tag : bench.stack.StackSlider_MaxValue;
  AviExportResult result;
  {
    // The lock covers the whole write, and the wait cursor is restored inside the same scope, so
    // both end together whatever the writer returns.
    RunLock lock(context_.window, context_.pages.speedBar, {});
    QApplication::setOverrideCursor(Qt::WaitCursor);
    result = integrated ? WriteIntegratedAvi(bench.session, bench.settings, bench.stack,
                                             bench.points.Points, ui, request)
                        : WriteRegisteredAvi(bench.session, ui, request);
    QApplication::restoreOverrideCursor();
  }
  // The stack view shows the last group's stack, which the session now holds.
  if (integrated && result.written > 0) page.Stackimage->SetBitmap(&bench.session.Stack.Stackimage);
  // Only a Failed status brings up a message; any other status returns to the caller without one.
  if (result.status == AviExportStatus::Failed)
    NewMessagedlg(ui, "Kalvinor", result.reason.reason(), "", false, mbOK, MsgKind::Error);
  return result;
}

void AviExportController::RegisterAVIClick() {
  const std::string path = AskFile();
  if (!path.empty()) WriteTo(false, path);
}

// Warns, but still goes on, when the stack list stops short of the last frame: with FrameCount 100
// and StackSlider_Tag 80 the warning shows, with Tag 99 it does not.
void AviExportController::IntegratedClick() {
  const Session& s = context_.bench.session;
  if (context_.bench.stack.StackSlider_Tag < s.Source.FrameCount - 1)
    ShowInformation(context_.ui, "Saving AVI warning",
                    "Not all frames are available in the stacklist, this option can only frames "
                    "from the stacklist");
  const std::string path = AskFile();
  if (!path.empty()) WriteTo(true, path);
}

}  // namespace kalvinor
