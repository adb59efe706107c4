// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "align/quality_step.h"
#include "align/rank_table.h"
#include "align/register_frame.h"
#include "common/bitmap24.h"
#include "common/ui_port.h"

namespace kalvinor {

struct Session;
struct FormSettings;

enum class AlignRunStatus {
  Completed,        // every frame registered and graded, ranked, threshold placed
  Cancelled,        // the user cancelled: ProgStatus and PageLimit are 0, the preview restored
  Failed,           // a frame or the estimator failed (the user has been told): as cancelled
  WaitingForClick,  // suspended until the user clicks the feature: call ResumeAfterClick
  NotReady,         // no source, no reference for the box, or a run is already busy
};

// What the window may hang on a run.
struct AlignAllHooks {
  std::function<void(int frame)> frameDone;  // after each registered frame (redraw marks, graph)
  std::function<void()> alignOptimizeStack;  // the chain run after the run with Autoprocess
};

// One press of the Align button: reads, registers and grades every included frame, then ranks
// them. The run never blocks for the user. When a registration needs a click (manual alignment,
// OK at the misalignment prompt) Alignallframes() returns WaitingForClick with the frame left in
// the working bitmap and AligningActive still raised; the window shows that frame with a cross
// cursor and passes the user's click in image pixels to ResumeAfterClick(), or null when the
// user cancels the wait; the run then goes on from where it stopped and may wait again.
// An unattended run (Session::CommandLineRun) never waits: manual alignment is off for it and
// the misalignment prompt is answered Ignore, which deselects the frame but keeps its shift.
class AlignAllRun {
 public:
  AlignAllRun(Session& session, FormSettings& settings, AlignState& align, RankingState& ranking,
              UiPort& ui, AlignAllHooks hooks = {});
  ~AlignAllRun();
  AlignAllRun(const AlignAllRun&) = delete;
  AlignAllRun& operator=(const AlignAllRun&) = delete;

  AlignRunStatus Alignallframes();
  AlignRunStatus ResumeAfterClick(const ClickPoint* click);

  // The frame a suspended run waits on (-1 when not waiting).
  int WaitingFrame() const { return waiting_ ? frame_ : -1; }

 private:
  enum class Step { Next, Wait, Stop, Fail };

  AlignRunStatus RunFrom(int frame, std::optional<RegisterOutcome> resumed);
  AlignRunStatus RunStills(int first);
  AlignRunStatus RunAvi(int first);
  // Registers the frame in the working bitmap, continuing a resumed registration.
  Step RegisterCurrent(std::optional<RegisterOutcome> resumed);
  Step AfterFrame();
  bool Pump(int frame);
  void Progress(int frame);
  void PrepareField(int field);
  AlignRunStatus Complete();
  // What a frame loop that ended on `step` means for the run: a wait, a stop, or completion.
  AlignRunStatus Conclude(Step step);
  AlignRunStatus Stop(AlignRunStatus status);
  UiPort& Port() { return port_ ? *port_ : window_; }

  Session& s_;
  FormSettings& f_;
  AlignState& align_;
  RankingState& ranking_;
  UiPort& window_;
  std::unique_ptr<UiPort> port_;  // what registration talks to (answers for unattended runs)
  AlignAllHooks hooks_;
  std::unique_ptr<QualityStep> quality_;

  int maximum_ = 0;  // last frame index
  int progressStep_ = 1;
  int frame_ = 0;    // frame being registered
  int field_ = 0;    // interlace field being registered
  int attempt_ = 0;  // 1 while registering a frame again after a hand realignment
  bool waiting_ = false;
  bool unattended_ = false;
  bool sizeWarned_ = false;
  bool readWarned_ = false;
  bool droppedFound_ = false;
  int section_ = -1;  // AVI file of the last frame
  Bitmap24 raw_;      // the frame as read, for the second interlace field
};

}  // namespace kalvinor
