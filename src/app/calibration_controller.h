// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <memory>
#include <string>

#include "app/window_context.h"
#include "calibrate/calibration_files.h"
#include "calibrate/sigma_clip.h"
#include "common/status.h"

namespace kalvinor {

class SigmaEventsWindow;
class StackController;

// The dark frame and flat field in the window: the Flatdarkbutton menu (load a dark or flat,
// or create one from the open series), the Usedarkframe and UseFlatfield switches with the
// Align page's Rawdark, and the sigma-clipping tab's two-pass stack. Constructed after the
// source controller, whose Rawdark handler runs first.
class CalibrationController : public QObject {
  Q_OBJECT
 public:
  CalibrationController(const WindowContext& context, StackController& stacker);
  ~CalibrationController() override;
  SigmaEventsWindow* events() const { return events_.get(); }

  // Loads a dark or flat as the open dialog's choice of `path` with filter `type` does: the
  // message of a refused or cut load, the switch on for a usable one.
  void LoadFile(CalibrationRole role, const std::string& path, CalibrationFileType type);
  // The create run (MakeMasterFrame): every frame of the open source combined into a master, a
  // flat less the dark in use, written to `path` (".fitk" 16-bit, else 32-bit float FITS) and
  // loaded as the dark or flat.
  Status CreateMaster(CalibrationRole role, const std::string& path);
  // The switches as the session's frames allow them (after a load, a new source or a project).
  void SyncSwitches();
  // The Stack button's run with sigma clipping by factor k and the page's limits, recording
  // events by `rules`; true when it completed.
  bool SigmaStack(double k, const EventRules& rules);

 public slots:
  void LoadDarkframeClick();
  void FlatfieldbuttonClick();
  void CreateDarkframeClick();
  void CreateFlatfieldClick();
  void UsedarkframeClick();
  void UseFlatfieldClick();
  // After the Align page's own handler: the stack follows its choice.
  void RawdarkChanged();
  // Statisticalstackbutton: the Stack button's run with sigma clipping.
  void StatisticalstackbuttonClick();
  // Recordingbutton: the event window.
  void RecordingbuttonClick();

 private:
  void Load(CalibrationRole role);
  void Create(CalibrationRole role);

  const WindowContext context_;
  StackController& stacker_;
  std::unique_ptr<SigmaEventsWindow> events_;
};

}  // namespace kalvinor
