// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/calibration_controller.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QPushButton>

#include "app/pages.h"
#include "app/run_lock.h"
#include "app/sigma_events_window.h"
#include "app/stack_controller.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "input/frame_reader.h"
#include "stack/master_run.h"

namespace kalvinor {

namespace {

// The open dialog's filters in CalibrationFileType order.
const char* const kCalibrationFilters =
    "bitmap 24bits (*.bmp);;special kalvinor fits (*.fitk);;fits (*.fit *.fits);;PNG  (*.png)";

// A message with an empty title counts as nothing to say and shows no dialog.
void Show(UiPort& ui, const CalibrationMessage& message, MsgKind kind) {
  if (!message.title.empty()) NewMessagedlg(ui, message.title, message.text, "", false, mbOK, kind);
}

}  // namespace

// Connects the speed bar's load and create actions, the Stack page's use switches, the Align
// page's Rawdark box and the statistical stack and recording buttons. The sigma events window is
// built with this controller and the stacker, and SyncSwitches finally fits the switches to the
// masters already held.
CalibrationController::CalibrationController(const WindowContext& context, StackController& stacker)
    : context_(context), stacker_(stacker) {
  const SpeedBar& bar = context_.pages.speedBar;
  connect(bar.LoadDarkframe, &QAction::triggered, this, &CalibrationController::LoadDarkframeClick);
  connect(bar.CreateDarkframe, &QAction::triggered, this,
          &CalibrationController::CreateDarkframeClick);
  connect(bar.Flatfieldbutton, &QAction::triggered, this,
          &CalibrationController::FlatfieldbuttonClick);
  connect(bar.CreateFlatfield, &QAction::triggered, this,
          &CalibrationController::CreateFlatfieldClick);
  const StackPage& page = context_.pages.stack;
  connect(page.Usedarkframe, &QAbstractButton::clicked, this,
          &CalibrationController::UsedarkframeClick);
  connect(page.UseFlatfield, &QAbstractButton::clicked, this,
          &CalibrationController::UseFlatfieldClick);
  connect(context_.pages.align.Rawdark, &QAbstractButton::clicked, this,
          &CalibrationController::RawdarkChanged);
  connect(page.Statisticalstackbutton, &QAbstractButton::clicked, this,
          &CalibrationController::StatisticalstackbuttonClick);
  events_ = std::make_unique<SigmaEventsWindow>(context_, *this, stacker_);
  connect(page.Recordingbutton, &QAbstractButton::clicked, this,
          &CalibrationController::RecordingbuttonClick);
  SyncSwitches();
}

CalibrationController::~CalibrationController() = default;

// A switch is enabled only while a master sits at index 1 of its planes, and checked only if its
// option is also on. The stored options are left alone, so a switch turned off here comes back
// checked once a master is loaded again.
void CalibrationController::SyncSwitches() {
  const Session& s = context_.bench.session;
  const StackOptions& o = context_.bench.stack;
  const StackPage& page = context_.pages.stack;
  const bool dark = !s.Calibration.dark[1].Empty(), flat = !s.Calibration.flat[1].Empty();
  page.Usedarkframe->setEnabled(dark);
  page.Usedarkframe->setChecked(dark && o.Usedarkframe_Checked);
  page.UseFlatfield->setEnabled(flat);
  page.UseFlatfield->setChecked(flat && o.UseFlatfield_Checked);
  context_.pages.align.Rawdark->setEnabled(dark);
  context_.pages.align.Rawdark->setChecked(dark && s.Calibration.Rawdark_Checked);
}

// A usable load still shows its message, as a warning; an unusable one shows an error and returns
// before the registry or any option is touched. On success a dark turns on the use-dark flag of
// both the stack and the align controls and clears Rawdark, while a flat turns on only the
// flatfield option.
void CalibrationController::LoadFile(CalibrationRole role, const std::string& path,
                                     CalibrationFileType type) {
  Session& s = context_.bench.session;
  const CalibrationLoad load = LoadCalibration(s.Calibration, path, type, role);
  Show(context_.ui, LoadMessage(load, role), load.Usable() ? MsgKind::Warning : MsgKind::Error);
  if (!load.Usable()) return;
  if (RegistryStore* registry = context_.shell.registry()) {
    registry->Write("Files", "LastDarkFlattype", LastDarkFlattype(type));
    ReportUnstoredSetting(context_.ui, registry->Save());
  }
  if (role == CalibrationRole::Dark) {
    context_.bench.stack.Usedarkframe_Checked = context_.bench.align.Controls.Usedarkframe_Checked =
        true;
    s.Calibration.Rawdark_Checked = false;
  } else {
    context_.bench.stack.UseFlatfield_Checked = true;
  }
  SyncSwitches();
}

void CalibrationController::Load(CalibrationRole role) {
  QString filter;
  const QString path = QFileDialog::getOpenFileName(context_.window,
                                                    role == CalibrationRole::Dark
                                                        ? "Загрузить темновой кадр"
                                                        : "Загрузить кадр \"светлого поля\"",
                                                    QString(), kCalibrationFilters, &filter);
  if (path.isEmpty()) return;
  // The chosen filter's position in the list, counted from 1: the plain fits filter gives 3. A
  // filter not found gives -1 + 1 = 0, and then the type comes from the file name. If neither
  // gives a type, the dialog's choice is dropped silently.
  const int number = QString(kCalibrationFilters).split(";;").indexOf(filter) + 1;
  CalibrationFileType type;
  if (!CalibrationFileTypeFrom(number, type) &&
      !CalibrationFileTypeForName(path.toStdString(), type))
    return;
  LoadFile(role, path.toStdString(), type);
}

Status CalibrationController::CreateMaster(CalibrationRole role, const std::string& path) {
  Session& s = context_.bench.session;
  // Both refusals here return a reason without showing a dialog; only the size mismatch below and
  // the failures after the run are shown.
  if (!s.Source.SourceOpen || s.Run.Busy()) return "no series is open";
  CalibrationFileType type;
  if (!CalibrationFileTypeForName(path, type) ||
      (type != CalibrationFileType::Fits && type != CalibrationFileType::Fitk))
    return path + ": a master is written as .fit, .fits or .fitk";
  // A flat made while a dark is in use loses that dark, as the stack of the flat series would
  // take it off; a dark never loses one (it would come out empty), a flat never a flat.
  const bool darkInUse = role == CalibrationRole::Flat &&
                         context_.bench.stack.Usedarkframe_Checked &&
                         !s.Calibration.dark[1].Empty();
  // An in-use dark whose planes do not fit the current frame size stops the flat before any frames
  // are read; the warning is shown and its text becomes the failure.
  if (darkInUse &&
      !PlanesMatch(s.Calibration.dark, s.Geometry.FrameWidth, s.Geometry.FrameHeight)) {
    const CalibrationMessage refused = SizeMismatchMessage(CalibrationRole::Dark);
    Show(context_.ui, refused, MsgKind::Warning);
    return refused.text;
  }
  ColourPlanes master;
  Status made;
  {
    // The run is locked and status field 3 carries the task name only while the master is made;
    // the field is cleared afterwards whether the run or the write failed.
    RunLock lock(context_.window, context_.pages.speedBar, {});
    QApplication::setOverrideCursor(Qt::WaitCursor);
    context_.ui.SetStatus(
        3, role == CalibrationRole::Dark ? "Creating dark frame" : "Creating flat field");
    made = MakeMasterFrame(s, context_.ui, role, std::nullopt,
                           darkInUse ? &s.Calibration.dark : nullptr, master);
    QApplication::restoreOverrideCursor();
  }
  // With no reader the master is written as a single monochrome file.
  const bool colour = s.Source.Reader && s.Source.Reader->Info().colour;
  const MasterFormat format =
      type == CalibrationFileType::Fitk ? MasterFormat::Fitk : MasterFormat::Float;
  if (made.ok()) made = WriteMaster(path, master, colour, format);
  context_.ui.SetStatus(3, "");
  if (!made.ok()) {
    NewMessagedlg(context_.ui,
                  role == CalibrationRole::Dark ? "Darkframe error" : "Flatfield error",
                  made.reason(), "", false, mbOK, MsgKind::Error);
    return made;
  }
  // A colour master is read back from its _R, _G and _B files through the green one's name.
  const std::vector<std::string> names = MasterFileNames(path, colour, format);
  // LoadFile then shows its message and switches the new master on, as a loaded file would be.
  LoadFile(role, names[colour ? 1 : 0], type);
  return Status();
}

// The filter chosen in this dialog is not read: CreateMaster takes the format from the path's
// extension alone, and a cancelled dialog does nothing.
void CalibrationController::Create(CalibrationRole role) {
  const QString path = QFileDialog::getSaveFileName(
      context_.window,
      role == CalibrationRole::Dark ? "Создать темновой кадр" : "Создать кадр \"светлого поля\"",
      QString(), "fits (*.fit);;special kalvinor fits (*.fitk)");
  if (!path.isEmpty()) (void)CreateMaster(role, path.toStdString());  // the message is shown
}

void CalibrationController::LoadDarkframeClick() {
  Load(CalibrationRole::Dark);
}
void CalibrationController::FlatfieldbuttonClick() {
  Load(CalibrationRole::Flat);
}
void CalibrationController::CreateDarkframeClick() {
  Create(CalibrationRole::Dark);
}
void CalibrationController::CreateFlatfieldClick() {
  Create(CalibrationRole::Flat);
}

// The stack and align use-dark flags always move together here; SyncSwitches then redraws the
// Rawdark box, unchecked when the dark was turned on.
void CalibrationController::UsedarkframeClick() {
  const bool on = context_.pages.stack.Usedarkframe->isChecked();
  context_.bench.stack.Usedarkframe_Checked = context_.bench.align.Controls.Usedarkframe_Checked =
      on;
  // Either the raw mosaic or the later stages lose the dark, never both.
  if (on) context_.bench.session.Calibration.Rawdark_Checked = false;
  SyncSwitches();
}

// Only the stack option changes; no other switch depends on the flatfield one, so nothing is
// re-synced.
void CalibrationController::UseFlatfieldClick() {
  context_.bench.stack.UseFlatfield_Checked = context_.pages.stack.UseFlatfield->isChecked();
}

// Copies the align controls' use-dark flag into the stack option and checks the Stack page box
// only if that box is enabled, that is, only while a dark is loaded.
void CalibrationController::RawdarkChanged() {
  const bool use = context_.bench.align.Controls.Usedarkframe_Checked;
  context_.bench.stack.Usedarkframe_Checked = use;
  QCheckBox* box = context_.pages.stack.Usedarkframe;
  box->setChecked(use && box->isEnabled());
}

// Statistical_Checked is on only for the one StackFromButton call, and the recording rule is
// cleared afterwards, so a later plain stack neither rejects by sigma nor records events. The
// result is true only for a Completed stack.
bool CalibrationController::SigmaStack(double k, const EventRules& rules) {
  StackOptions& o = context_.bench.stack;
  const StackPage& page = context_.pages.stack;
  o.Sigma.k = k;
  o.Sigma.low = page.Sigmalo->isChecked();
  o.Sigma.high = page.sigmahi->isChecked();
  o.Sigma.rejectMax = page.RejectMax->isChecked();
  o.SigmaEvents = rules;
  o.Statistical_Checked = true;
  const StackStatus status = stacker_.StackFromButton();
  o.Statistical_Checked = false;
  o.SigmaEvents.record = false;
  return status == StackStatus::Completed;
}

void CalibrationController::StatisticalstackbuttonClick() {
  (void)SigmaStack(context_.pages.stack.Statisticspin->value(), {});  // a failure has been shown
}

// The events window is created once in the constructor and only reopened here.
void CalibrationController::RecordingbuttonClick() {
  events_->Open();
}

}  // namespace kalvinor
