// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "align/align_all.h"
#include "optimize/align_points.h"
#include "optimize/optimizer.h"
#include "stack/stack_options.h"

namespace kalvinor {

// The multi-point progress window: point p of n has started, with the time left.
struct PointProgress {
  std::string caption;  // "Aligning point #p" or "optimizing n alignmentpoints"
  int done = 0, total = 0;
  std::string timeLeft;  // "Time left: hh:mm:ss"
  int point = 0;         // the point whose alignment starts, 0 for none
};

struct MultiPointHooks {
  std::function<void(const PointProgress&)> pointStarted;
  AlignAllHooks align;      // per frame of each point's align run
  OptimizerHooks optimize;  // per frame and pass of each point's optimizer
};

enum class MultiPointStatus { Completed, Cancelled, Failed, WaitingForClick, NotReady };

// Aligns every frame once per point, last point first so that entry 0 ends with point 1's
// results, and stores each point's shifts and grades in its own frame-table entry. In quick
// mode only point 1 is aligned and the others copy it. A run that needs a click suspends like
// the single-point run: call ResumeAfterClick with the click (or null to cancel).
class MultiPointRun {
 public:
  MultiPointRun(Session& session, FormSettings& settings, AlignState& align, RankingState& ranking,
                AlignPointSet& points, UiPort& ui, MultiPointHooks hooks = {});

  MultiPointStatus AlignAllPoints();
  MultiPointStatus ResumeAfterClick(const ClickPoint* click);
  int WaitingFrame() const { return run_ ? run_->WaitingFrame() : -1; }

  // Distances from point 1 to point 2 per frame, for the "Angle & Distance" graph.
  const std::vector<double>& Distances() const { return distances_; }

 private:
  MultiPointStatus RunFrom(int point, bool resumed, AlignRunStatus resumedStatus);
  bool StartPoint(int p);
  void StorePoint(int p);
  MultiPointStatus Finish(MultiPointStatus status);
  void Report(const std::string& caption, int done);

  Session& s_;
  FormSettings& f_;
  AlignState& align_;
  RankingState& ranking_;
  AlignPointSet& points_;
  UiPort& ui_;
  MultiPointHooks hooks_;
  std::unique_ptr<AlignAllRun> run_;
  int point_ = 0;
  bool autoprocess_ = false;
  std::chrono::steady_clock::time_point started_;
  std::vector<double> distances_;
};

// Runs the optimizer once per point (last point first) with that point's shifts, grades and
// cut, and stores the refined shifts back into the point's entry.
// Each point's cut comes from stack.Points, where its difference cut and slider positions go.
OptimizeStatus Optimize_AllAlignpoints(Session& session, FormSettings& settings, AlignState& align,
                                       RankingState& ranking, OptimizerControls& controls,
                                       OptimizerState& state, AlignPointSet& points,
                                       StackOptions& stack, UiPort& ui,
                                       const MultiPointHooks& hooks = {});

}  // namespace kalvinor
