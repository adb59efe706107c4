// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chain/workbench.h"
#include "stack/stack_engine.h"

namespace kalvinor {

enum class ChainStatus {
  Completed,
  Cancelled,
  Failed,  // the user has been told why
  NotReady,
  WaitingForContinue,  // the reference stack is shown: ContinuebuttonClick or Cancel next
};

struct ChainHooks {
  OptimizerHooks optimize;
  StackHooks stack;
};

// StackButtonClick with the variants the session's alignment asks for: interlaced fields and
// per-point shifts of several alignment points; with Keep: automatic the frames kept chosen
// first (ChooseStackSize).
StackResult StackSession(ChainParts& c, const StackHooks& hooks = {});

// StackSession, and a completed stack handed to the wavelet stage as its input: what the Stack
// button, the chain and the command line all do.
StackResult StackToWavelets(ChainParts& c, const StackHooks& hooks = {});

// The kept frames stacked (ranks 0 .. ranking.SliderMaximum through the stack's cuts) and the
// stack processed with the wavelet settings; WorkflowStep and PageLimit then open every page.
ChainStatus StackAndProcess(ChainParts& c, const ChainHooks& hooks = {});

// The kept frames' shifts refined until settled. With several points: in the zones mode every
// point's by the optimizer; in the smooth warp the whole frame's, then MeasureKeptPoints.
ChainStatus OptimizeKeptFrames(ChainParts& c, const OptimizerHooks& hooks = {});

// Several points, smooth warp: every point measured in one pass over the ranked frames, each
// keeping as many of its own sharpest frames as the per-point limit gave it, or without one as
// the whole-frame limit keeps (MeasurePoints).
ChainStatus MeasureKeptPoints(ChainParts& c);

// AlignStackButtonClick: optimise until settled (all points with several), stack, process.
ChainStatus AlignStackButtonClick(ChainParts& c, const ChainHooks& hooks = {});

// RestartAlignClick: the processed stack becomes the optimizer's reference (Image1 and
// ReferenceImage) and the registration's reference spectrum is computed from it.
void RestartAlignClick(ChainParts& c);
// UseProcessedClick: the processed stack becomes the working image and the reference.
void UseProcessedClick(ChainParts& c);

// MakerefClick: the best Refframes frames are optimised, stacked and processed into a
// reference. Interactive runs then wait (WaitingForContinue) while the user tunes the
// processing; an unattended run goes straight on. Whatever way the run ends, the settings it
// overrode come back.
class ReferenceRun {
 public:
  explicit ReferenceRun(ChainParts& parts) : c_(parts) {}
  ~ReferenceRun();
  ReferenceRun(const ReferenceRun&) = delete;
  ReferenceRun& operator=(const ReferenceRun&) = delete;

  ChainStatus MakerefClick(const ChainHooks& hooks = {});
  ChainStatus ContinuebuttonClick();
  void Cancel();
  bool Waiting() const { return waiting_; }

 private:
  struct Saved {
    bool Histostretch = false, Drizzling = false, Expandstack = false, Resampled = false;
    bool MultiPointMode = false;
    bool AutoStackSize = false;
    int Alignmethod = 0;
  };
  void Override();
  void Restore();

  ChainParts& c_;
  Saved saved_;
  bool overridden_ = false;
  bool waiting_ = false;
};

// Texts of the reference run's questions.
inline constexpr const char* kReferenceTitle = "Reference frame";
inline constexpr const char* kReferenceText = "Enhance image and press continue";
inline constexpr const char* kReferenceCheck = "Do not show this message again";
inline constexpr const char* kDoAllTitle = "Do All was not used";
inline constexpr const char* kDoAllText = "Continue with Do All action ?";

}  // namespace kalvinor
