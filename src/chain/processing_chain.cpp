// SPDX-License-Identifier: GPL-3.0-or-later
#include "chain/processing_chain.h"

#include <algorithm>
#include <cmath>

#include "align/alignment_feature.h"
#include "common/form_settings.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "chain/auto_stack_size.h"
#include "optimize/multi_point_run.h"
#include "optimize/point_measure.h"
#include "stack/stack_selection.h"

namespace kalvinor {

namespace {

// Completed, Cancelled and Failed map one to one; NotReady breaks out of the switch, so it and any
// value not listed end as ChainStatus::NotReady.
ChainStatus FromOptimizer(OptimizeStatus status) {
  switch (status) {
    case OptimizeStatus::Completed:
      return ChainStatus::Completed;
    case OptimizeStatus::Cancelled:
      return ChainStatus::Cancelled;
    case OptimizeStatus::Failed:
      return ChainStatus::Failed;
    case OptimizeStatus::NotReady:
      break;
  }
  return ChainStatus::NotReady;
}

// The processed stack as the registration's and the optimizer's reference: the spectrum is
// taken from the processed image itself, so both references show the same thing.
void InstallProcessedReference(ChainParts& c) {
  // The steps run in this order: tracking is zeroed, the working bitmap becomes the processed
  // image, and the align box is centred on AlignCentre as an FFTSize square (centre 400 with
  // FFTSize 128 gives left 336). Only then is the reference spectrum computed.
  Session& s = c.session;
  AlignState& a = c.align;
  a.ZeroTracking();
  a.Controls.ShowFFTbox_Checked = true;
  a.Controls.ShowGraphbox_Checked = true;
  s.Frame.WorkingBitmap = s.Wavelets.ProcessImage;
  a.AlignBoxLeft = s.Geometry.AlignCentreX - s.Geometry.FFTSize / 2;
  a.AlignBoxTop = s.Geometry.AlignCentreY - s.Geometry.FFTSize / 2;
  CalculateReferenceFFT(s, c.settings, a);  // also makes Image1 the processed image
}

}  // namespace

StackResult StackSession(ChainParts& c, const StackHooks& hooks) {
  c.stack.interlaced_Checked = c.align.Controls.interlaced_Checked;
  // MultiPointMode is recomputed on every stack: it needs the several-points method and at least
  // two points. One point always stacks as the whole frame.
  c.stack.MultiPointMode =
      c.ranking.Alignmethod_ItemIndex == kSeveralPointsMethod && c.points.Count() >= 2;
  // With Keep: automatic the size is chosen before stacking. For the whole frame, ChooseStackSize
  // moves StackSlider_Value itself. Cancelled returns a result marked Cancelled, and any status
  // other than Completed returns a default StackResult without stacking.
  if (c.stack.AutoStackSize) {
    if (hooks.label) hooks.label("Choosing the stack size");
    StackResult unchosen;
    switch (ChooseStackSize(c)) {
      case ChainStatus::Completed:
        break;
      case ChainStatus::Cancelled:
        unchosen.status = StackStatus::Cancelled;
        return unchosen;
      default:
        return unchosen;  // NotReady
    }
  }
  // Points that were never limited or measured (a loaded project) keep as many of their own
  // sharpest frames as the whole-frame cut keeps, rather than none.
  const bool cut = std::any_of(c.stack.Points.begin() + 1, c.stack.Points.end(),
                               [](const PointCut& p) { return p.StackSize > 0; });
  // Each point then keeps StackSlider_Value + 1 of its sharpest frames, drawn from every frame
  // through the difference cut. A slider at 15 gives each point 16. The check starts at index 1
  // because entry 0 is not a point.
  if (c.stack.MultiPointMode && !cut)
    KeepSharpestPerPoint(c.session, c.points.Points, c.stack,
                         BuildStackList(c.session, c.session.Source.FrameCount - 1,
                                        c.stack.differencecutslider_Value),
                         c.stack.StackSlider_Value + 1);
  return StackButtonClick(c.session, c.settings, c.stack, c.ui, hooks, c.points.Points);
}

StackResult StackToWavelets(ChainParts& c, const StackHooks& hooks) {
  const StackResult stacked = StackSession(c, hooks);
  const Session& s = c.session;
  // Only a completed stack reaches the wavelet stage, with its size, range and peak. The status is
  // returned unchanged either way.
  if (stacked.status == StackStatus::Completed)
    c.wavelets.NewStack({stacked.width, stacked.height, s.Stack.StackRangeMin,
                         s.Stack.StackRangeMax, false, s.Stack.StackPeak});
  return stacked;
}

ChainStatus StackAndProcess(ChainParts& c, const ChainHooks& hooks) {
  Session& s = c.session;
  // The stack is first set to ranks 0 .. SliderMaximum. ChooseStackSize, run inside StackSession,
  // may still move it when the size is automatic.
  c.stack.StackSlider_Value = c.ranking.SliderMaximum;
  const StackResult stacked = StackToWavelets(c, hooks.stack);
  // Any stack status other than the three named counts as Failed.
  switch (stacked.status) {
    case StackStatus::Completed:
      break;
    case StackStatus::Cancelled:
      return ChainStatus::Cancelled;
    case StackStatus::NotReady:
      return ChainStatus::NotReady;
    default:
      return ChainStatus::Failed;
  }
  // A processing failure is shown in a dialog before Failed is returned, as ChainStatus::Failed
  // requires.
  if (const Status status = c.wavelets.ProcessButtonClick(s, c.waveletControls, &c.ui);
      !status.ok()) {
    NewMessagedlg(c.ui, "Wavelets", status.reason(), "", false, mbOK, MsgKind::Error);
    return ChainStatus::Failed;
  }
  // WorkflowStep and PageLimit advance only after both the stack and its processing succeeded.
  s.Progress.Step = WorkflowStep::LimitSet;
  s.Progress.PageLimit = kAboutPage;
  return ChainStatus::Completed;
}

ChainStatus OptimizeKeptFrames(ChainParts& c, const OptimizerHooks& hooks) {
  Session& s = c.session;
  const bool severalPoints = c.points.Count() >= 2;
  // In the zones mode all points are optimised together and that result is final. Otherwise the
  // whole frame is optimised first, and only a completed run with several points goes on to
  // MeasureKeptPoints.
  if (severalPoints && c.stack.Multistackmode_ItemIndex == kNearestZones)
    return FromOptimizer(Optimize_AllAlignpoints(s, c.settings, c.align, c.ranking, c.optimizer,
                                                 c.optimizerState, c.points, c.stack, c.ui,
                                                 {{}, {}, hooks}));
  const ChainStatus whole = FromOptimizer(
      Optimizer(s, c.settings, c.align, c.ranking, c.optimizer, c.optimizerState, c.ui, hooks)
          .OptimizeBeforeStack());
  if (whole != ChainStatus::Completed || !severalPoints) return whole;
  return MeasureKeptPoints(c);
}

ChainStatus MeasureKeptPoints(ChainParts& c) {
  // As many frames per point as the per-point limit gave each, else as the whole-frame limit.
  int keep = 0;
  // keep is the largest per-point StackSize: points keeping 12, 20 and 0 give 20. If every point
  // has 0, it is SliderMaximum + 1, the count of ranks 0 .. SliderMaximum.
  for (int p = 1; p <= c.points.Count(); ++p) keep = std::max(keep, c.stack.Points[p].StackSize);
  if (keep == 0) keep = c.ranking.SliderMaximum + 1;
  switch (MeasurePoints(c.session, c.points, c.stack, keep, c.ui)) {
    case MeasureStatus::Completed:
      return ChainStatus::Completed;
    case MeasureStatus::Cancelled:
      return ChainStatus::Cancelled;
    case MeasureStatus::NotReady:
      return ChainStatus::NotReady;
    default:
      return ChainStatus::Failed;
  }
}

ChainStatus AlignStackButtonClick(ChainParts& c, const ChainHooks& hooks) {
  // Stacking starts only after the optimisation completed. Any other status is passed back
  // untouched.
  if (const ChainStatus optimized = OptimizeKeptFrames(c, hooks.optimize);
      optimized != ChainStatus::Completed)
    return optimized;
  return StackAndProcess(c, hooks);
}

void RestartAlignClick(ChainParts& c) {
  // The processed image is recorded as the optimizer's reference before InstallProcessedReference
  // also makes it the working image.
  c.optimizerState.ReferenceMade = true;
  c.optimizerState.ReferenceImage = c.session.Wavelets.ProcessImage;
  InstallProcessedReference(c);
}

void UseProcessedClick(ChainParts& c) {
  InstallProcessedReference(c);
}

ReferenceRun::~ReferenceRun() {
  // Restoring here brings the overridden settings back even when a run is dropped while waiting or
  // after an error.
  Restore();
}

void ReferenceRun::Override() {
  FormSettings& f = c_.settings;
  // The current values are saved before any are changed, in the field order of Saved. overridden_
  // lets Restore undo them once only.
  saved_ = {f.Histostretch_Checked,          c_.stack.Drizzling_Checked,
            c_.stack.Expandstack_Checked,    c_.stack.Resampled_Checked,
            c_.stack.MultiPointMode,         c_.stack.AutoStackSize,
            c_.ranking.Alignmethod_ItemIndex};
  overridden_ = true;
  // The histogram stretch is turned off only for sources without FitsStretch; otherwise the user's
  // setting stays.
  if (!c_.session.Source.FitsStretch) f.Histostretch_Checked = false;
  c_.stack.Drizzling_Checked = c_.stack.Expandstack_Checked = c_.stack.Resampled_Checked = false;
  c_.stack.MultiPointMode = false;
  c_.stack.AutoStackSize = false;  // the reference takes exactly its Refframes best frames
  c_.ranking.Alignmethod_ItemIndex = kOnePointMethod;
}

void ReferenceRun::Restore() {
  // waiting_ is cleared on every call. The early return keeps a second call, such as Cancel
  // followed by the destructor, from writing saved values over later changes. StackLabelPrefix is
  // also cleared only on the first call.
  waiting_ = false;
  if (!overridden_) return;
  overridden_ = false;
  c_.settings.Histostretch_Checked = saved_.Histostretch;
  c_.stack.Drizzling_Checked = saved_.Drizzling;
  c_.stack.Expandstack_Checked = saved_.Expandstack;
  c_.stack.Resampled_Checked = saved_.Resampled;
  c_.stack.MultiPointMode = saved_.MultiPointMode;
  c_.stack.AutoStackSize = saved_.AutoStackSize;
  c_.ranking.Alignmethod_ItemIndex = saved_.Alignmethod;
  c_.stack.StackLabelPrefix.clear();
}

ChainStatus ReferenceRun::MakerefClick(const ChainHooks& hooks) {
  Session& s = c_.session;
  RankingState& r = c_.ranking;
  // A second reference cannot start while one waits for Continue, while a run is busy, or before
  // the frames are aligned.
  if (waiting_ || s.Run.Busy() || s.Progress.Status < ProgStatus::Aligned)
    return ChainStatus::NotReady;
  c_.stack.StackLabelPrefix = "Reference";
  c_.stack.differencecutslider_Value = 1001;
  Override();

  // The best n of the kept frames; never more than are kept.
  const int kept = r.SliderMaximum;
  // Refframes is rounded and clamped to 1 .. kept + 1, the number of kept ranks. For example, 7.6
  // with SliderMaximum 5 gives 8, clamped to 6. Each of those best ranks copies its whole-frame D
  // into RefD.
  const int n = std::clamp(static_cast<int>(std::lround(r.Refframes_Value)), 1, kept + 1);
  for (int rank = 0; rank < n; ++rank) {
    FrameRecord& rec = s.Tables.Frames[s.Tables.Ranks[rank].Frame];
    rec.RefD = rec.Entries[0].D;
  }
  // With SliderMaximum at n - 1, StackAndProcess stacks exactly the n best ranks.
  r.SliderMaximum = n - 1;
  // The reference is made with one point; the points' own work comes after it.
  AlignPointSet onePoint;
  ChainParts single{
      s,        c_.settings, c_.align,           r,    c_.optimizer, c_.optimizerState, onePoint,
      c_.stack, c_.wavelets, c_.waveletControls, c_.ui};
  const ChainStatus status = AlignStackButtonClick(single, hooks);
  c_.stack.StackLabelPrefix.clear();
  // The kept range comes back whatever the outcome, and StackPosition points to its end.
  r.SliderMaximum = kept;
  r.StackPosition = kept;
  if (status != ChainStatus::Completed) {
    s.Run.CancelRequested = false;
    Restore();
    return status;
  }
  // On success every kept rank, not only the n stacked, gets the reference D and an Improvement of
  // 90.
  for (int rank = 0; rank <= kept; ++rank) {
    FrameRecord& rec = s.Tables.Frames[s.Tables.Ranks[rank].Frame];
    rec.Entries[0].D = kDReference;
    rec.Improvement = 90;
  }
  c_.align.OptimizerPasses = 0;
  // An unattended run does not wait: it goes straight to ContinuebuttonClick, which restores the
  // settings.
  if (s.Run.CommandLineRun) return ContinuebuttonClick();
  if (c_.settings.CreateRefMessage_Checked) {
    bool dontShow = false;
    NewMessagedlg(c_.ui, kReferenceTitle, kReferenceText, kReferenceCheck, true, mbOK,
                  MsgKind::Information, &dontShow);
    // Ticking the dialog's box turns the message off for later runs and also stops the Do All
    // question.
    if (dontShow) c_.settings.CreateRefMessage_Checked = false;
  }
  // The run now waits. ContinuebuttonClick or Cancel must follow, and until then MakerefClick
  // refuses.
  waiting_ = true;
  return ChainStatus::WaitingForContinue;
}

ChainStatus ReferenceRun::ContinuebuttonClick() {
  Session& s = c_.session;
  waiting_ = false;
  // Do All is offered only if several points were on before Override, since saved_ holds that
  // value. It is also skipped when the stack is smaller than the processing area in both width and
  // height.
  bool skipDoAll = !saved_.MultiPointMode;
  const StackedImage& stack = c_.wavelets.Stack();
  if (stack.Width < s.Geometry.ProcessingAreaSize && stack.Height < s.Geometry.ProcessingAreaSize)
    skipDoAll = true;
  // Interactive runs with the message on ask first, and answering No skips Do All.
  if (!skipDoAll && !s.Run.CommandLineRun && c_.settings.CreateRefMessage_Checked)
    skipDoAll = NewMessagedlg(c_.ui, kDoAllTitle, kDoAllText, "", false, mbYes | mbNo,
                              MsgKind::Confirmation) == mrNo;
  if (!skipDoAll) {
    // A Do All failure or cancellation restores the settings and ends the run without installing
    // the reference.
    if (const Status status = c_.wavelets.DoAllClick(s, c_.waveletControls, c_.ui); !status.ok()) {
      NewMessagedlg(c_.ui, "Wavelets", status.reason(), "", false, mbOK, MsgKind::Error);
      Restore();
      return ChainStatus::Failed;
    }
    if (s.Run.CancelRequested) {
      s.Run.CancelRequested = false;
      Restore();
      return ChainStatus::Cancelled;
    }
  }
  // The processed stack becomes the reference before the overridden settings come back.
  RestartAlignClick(c_);
  Restore();
  return ChainStatus::Completed;
}

void ReferenceRun::Cancel() {
  // Cancelling only restores. The reference stack already made stays in the wavelet stage.
  Restore();
}

}  // namespace kalvinor
