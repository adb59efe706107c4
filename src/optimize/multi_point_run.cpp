// SPDX-License-Identifier: GPL-3.0-or-later
#include "optimize/multi_point_run.h"

#include <algorithm>

#include "align/alignment_feature.h"
#include "common/form_settings.h"
#include "common/session.h"
#include "input/read_frame.h"

namespace kalvinor {

namespace {

using Clock = std::chrono::steady_clock;

std::string TimeLeft(Clock::time_point started, int done, int remaining) {
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  // The time per point is the elapsed milliseconds divided by the points done. With none done, it
  // is 0, and the estimate follows from that.
  return "Time left: " + TimeLeftText(done > 0 ? ms / done : 0, remaining);
}

// Makes point p the feature: its box, its centre.
void SelectPoint(Session& s, FormSettings& f, AlignState& align, UiPort& ui,
                 const AlignPoint& point) {
  align.FeatureChosen = false;  // no "changed alignment area" notice between points
  ChooseBoxSize(s, f, align, ui, point.PointBoxIndex);
  s.Geometry.AlignCentreX = point.PointX;
  s.Geometry.AlignCentreY = point.PointY;
}

}  // namespace

MultiPointRun::MultiPointRun(Session& session, FormSettings& settings, AlignState& align,
                             RankingState& ranking, AlignPointSet& points, UiPort& ui,
                             MultiPointHooks hooks)
    : s_(session),
      f_(settings),
      align_(align),
      ranking_(ranking),
      points_(points),
      ui_(ui),
      hooks_(std::move(hooks)) {}

void MultiPointRun::Report(const std::string& caption, int done) {
  if (!hooks_.pointStarted) return;
  const int total = points_.Count();
  // Reports the points still to go as total minus done, together with the point now being worked
  // on.
  hooks_.pointStarted({caption, done, total, TimeLeft(started_, done, total - done), point_});
}

MultiPointStatus MultiPointRun::AlignAllPoints() {
  const int n = points_.Count();
  // Refuses when there are no points, no open source, a running job, or when the workflow has not
  // yet reached the reference step.
  if (n < 1 || !s_.Source.SourceOpen || s_.Run.Busy() ||
      s_.Progress.Step < WorkflowStep::MakingReference)
    return MultiPointStatus::NotReady;
  s_.Run.CancelRequested = false;
  // Saved here; Finish puts it back whichever way the run ends.
  autoprocess_ = f_.Autoprocess_Checked;
  f_.Autoprocess_Checked = false;  // the limit and the optimizer follow after the last point
  started_ = Clock::now();
  // Starts at the last point, not resumed. The status passed in is only read for a resumed start.
  return RunFrom(n, false, AlignRunStatus::Completed);
}

MultiPointStatus MultiPointRun::ResumeAfterClick(const ClickPoint* click) {
  // Only valid while the align run waits for a click. The loop re-enters at the current point with
  // resumed set, so that point is not started again and the click's outcome is handled first.
  if (!run_ || run_->WaitingFrame() < 0) return MultiPointStatus::NotReady;
  return RunFrom(point_, true, run_->ResumeAfterClick(click));
}

bool MultiPointRun::StartPoint(int p) {
  ranking_.PointLabel = "point #" + std::to_string(p);
  // Points are taken from Count down to 1, so point n reports 0 done.
  Report("Aligning point #" + std::to_string(p), points_.Count() - p);
  SelectPoint(s_, f_, align_, ui_, points_.Point(p));
  // As a feature click does: the first reference sets the automatic filter radius, the
  // second is made with it.
  s_.Progress.Step = WorkflowStep::MakingReference;
  // Both reference builds must succeed; either one returning NotReady stops the run as failed.
  if (RecalcReference(s_, f_, align_, ui_).status == RegisterStatus::NotReady) return false;
  s_.Progress.Step = WorkflowStep::FeatureSet;
  if (RecalcReference(s_, f_, align_, ui_).status == RegisterStatus::NotReady) return false;
  align_.FeatureChosen = true;
  // Each point gets a new align run, which replaces the previous point's run.
  run_ = std::make_unique<AlignAllRun>(s_, f_, align_, ranking_, ui_, hooks_.align);
  return true;
}

void MultiPointRun::StorePoint(int p) {
  // Starts from 0, so frames whose grades are all zero or negative leave the point's best at 0.
  float best = 0;
  for (int f = 0; f < s_.Source.FrameCount; ++f) {
    // The align run writes into entry 0. Its result is copied into entry p, and the aligned shift
    // also becomes the point's registered shift.
    const AlignEntry& e = s_.Tables.Frames[f].Entries[0];
    AlignEntry& out = s_.Tables.Frames[f].Entries[p];
    out = e;
    out.RegX = e.X;
    out.RegY = e.Y;
    best = std::max(best, e.Q);
  }
  points_.Point(p).PointBestQuality = best;
}

MultiPointStatus MultiPointRun::RunFrom(int p, bool resumed, AlignRunStatus status) {
  const bool several = points_.MultiAlign_ItemIndex == kSeveralPoints;
  for (; p >= 1; --p) {
    point_ = p;
    // In quick mode the loop still counts down but skips every point above 1.
    if (!several && p != 1) continue;
    if (!resumed) {
      if (!StartPoint(p)) return Finish(MultiPointStatus::Failed);
      status = run_->Alignallframes();
    }
    // The resumed flag covers only the point being re-entered. Later points are started afresh.
    resumed = false;
    // Returns without Finish, so run_, point_ and the saved autoprocess setting stay in place for
    // ResumeAfterClick.
    if (status == AlignRunStatus::WaitingForClick) return MultiPointStatus::WaitingForClick;
    if (status == AlignRunStatus::Cancelled) return Finish(MultiPointStatus::Cancelled);
    if (status != AlignRunStatus::Completed) return Finish(MultiPointStatus::Failed);
    StorePoint(p);
  }
  if (!several) CopyFirstPointToAll(s_, points_);
  // Measured only once every point has stored its shifts, or in quick mode once point 1 has been
  // copied to the others.
  distances_ = MeasureFrameAngles(s_, points_, align_.FeatureFrame);
  return Finish(MultiPointStatus::Completed);
}

MultiPointStatus MultiPointRun::Finish(MultiPointStatus status) {
  // Drops the align run and restores autoprocess and the label on every ending except a wait for a
  // click. It then sends an empty report with all points done.
  run_.reset();
  f_.Autoprocess_Checked = autoprocess_;
  ranking_.PointLabel.clear();
  if (hooks_.pointStarted) hooks_.pointStarted({"", points_.Count(), points_.Count(), ""});
  return status;
}

OptimizeStatus Optimize_AllAlignpoints(Session& s, FormSettings& f, AlignState& align,
                                       RankingState& ranking, OptimizerControls& controls,
                                       OptimizerState& state, AlignPointSet& points,
                                       StackOptions& stack, UiPort& ui,
                                       const MultiPointHooks& hooks) {
  const int n = points.Count();
  // Needs points, no running job, and an alignment that has already been done.
  if (n < 1 || s.Run.Busy() || s.Progress.Status < ProgStatus::Aligned)
    return OptimizeStatus::NotReady;
  s.Run.CancelRequested = false;
  s.Progress.Status = ProgStatus::Optimized;
  const bool several = points.MultiAlign_ItemIndex == kSeveralPoints;
  // What each point's pass changes and the run must give back.
  const int boxSize = s.Geometry.FFTSize, centreX = s.Geometry.AlignCentreX,
            centreY = s.Geometry.AlignCentreY;
  const float ratio = ranking.LimitQualityRatio;
  const int last = std::min(ranking.SliderMaximum, s.Source.FrameCount - 1);
  // Saves rank values 0..last, because in several-point mode each point's grades overwrite them.
  // They are restored after the loop.
  std::vector<float> values(last + 1);
  for (int r = 0; r <= last; ++r) values[r] = s.Tables.Ranks[r].Value;
  const Clock::time_point started = Clock::now();

  OptimizeStatus status = OptimizeStatus::Completed;
  // The loop stops at the first point whose optimizer does not complete. A frame-read failure
  // breaks out with Failed.
  for (int p = n; p >= 1 && status == OptimizeStatus::Completed; --p) {
    AlignPoint& point = points.Point(p);
    PointCut& cuts = stack.Points[p];
    if (hooks.pointStarted)
      hooks.pointStarted({"optimizing " + std::to_string(n) + " alignmentpoints", n - p, n,
                          TimeLeft(started, n - p, p)});
    s.Geometry.FFTSize = point.PointBoxSize;
    s.Geometry.AlignCentreX = point.PointX;
    s.Geometry.AlignCentreY = point.PointY;
    cuts.QualityPos = ranking.SliderMaximum;
    // The difference position is in thousandths. Since DifferenceCut is largest × position ×
    // 0.001, a position of 1000 makes the cut equal to the largest measured difference.
    cuts.DifferencePos = 1000;
    // A zero best grade (see StorePoint) becomes 1, so the ratio below never divides by zero.
    if (point.PointBestQuality == 0) point.PointBestQuality = 1;
    // For example, a quality cut of 40 with a best grade of 80 gives a ratio of 0.5.
    if (several) ranking.LimitQualityRatio = cuts.QualityCut / point.PointBestQuality;
    // The feature frame is read again and becomes the reference image for this point.
    if (!ReadFrame(s, ui, align.FeatureFrame).ok()) {
      status = OptimizeStatus::Failed;
      break;
    }
    align.Image1 = s.Frame.WorkingBitmap;
    double sum = 0;
    for (int fr = 0; fr < s.Source.FrameCount; ++fr) {
      // Loads this point's registered shifts and differences into entry 0 and the record. These
      // are what the optimizer starts from. The total difference is their sum × 0.001.
      FrameRecord& rec = s.Tables.Frames[fr];
      const AlignEntry& e = rec.Entries[p];
      rec.Entries[0].RegX = e.RegX;
      rec.Entries[0].RegY = e.RegY;
      rec.RegD = e.D;
      sum += e.D;
    }
    ranking.DiffTotal = 0.001 * sum;
    if (several) {
      for (int r = 0; r <= last; ++r)
        s.Tables.Ranks[r].Value = s.Tables.Frames[s.Tables.Ranks[r].Frame].Entries[p].Q;
      // Rank 0 holds the point's best grade, because the quality test scales the ratio by rank 0's
      // value.
      s.Tables.Ranks[0].Value = point.PointBestQuality;
    }
    if (points.MultiFullOptim_Checked) {
      // Every frame takes part: the smallest grade of the kept frames becomes the cut.
      float smallest = s.Tables.Ranks[0].Value;
      for (int r = 0; r <= last; ++r)
        if (!s.Tables.Frames[s.Tables.Ranks[r].Frame].Ex)
          smallest = std::min(smallest, s.Tables.Ranks[r].Value);
      s.Tables.Ranks[0].Value = smallest;
      ranking.LimitQualityRatio = smallest / point.PointBestQuality;
    }
    ranking.PointLabel = "Alignmentpoint " + std::to_string(p);
    Optimizer optimizer(s, f, align, ranking, controls, state, ui, hooks.optimize);
    status = optimizer.Optimize_Alignpoint();
    float largest = 0;
    // Copies the optimizer's result from entry 0 back into entry p. The largest difference ignores
    // frames still at kDReset.
    for (int fr = 0; fr < s.Source.FrameCount; ++fr) {
      FrameRecord& rec = s.Tables.Frames[fr];
      AlignEntry& e = rec.Entries[p];
      e.X = rec.Entries[0].X;
      e.Y = rec.Entries[0].Y;
      e.D = rec.Entries[0].D;
      e.Peak = rec.Entries[0].Peak;
      if (e.D < kDReset) largest = std::max(largest, e.D);
    }
    cuts.DifferenceCut = largest * cuts.DifferencePos * 0.001f;
  }
  // Restores the rank values, box size, centre, ratio and label changed for the points, even after
  // a failure.
  for (int r = 0; r <= last; ++r) s.Tables.Ranks[r].Value = values[r];
  s.Geometry.FFTSize = boxSize;
  s.Geometry.AlignCentreX = centreX;
  s.Geometry.AlignCentreY = centreY;
  ranking.LimitQualityRatio = ratio;
  ranking.PointLabel.clear();
  if (hooks.pointStarted) hooks.pointStarted({"", n, n, ""});
  return status;
}

}  // namespace kalvinor
