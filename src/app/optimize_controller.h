// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <map>

#include "app/registration_graphs.h"
#include "app/window_context.h"
#include "optimize/optimizer.h"

class QLabel;
class QWidget;

namespace kalvinor {

class PointsController;
struct OptimizePage;

// Takes the Optimize page's settings from its controls (and the display gamma the optimizer
// compares through), as a run starting from that page does.
void ReadOptimizerControls(const WindowContext& context);

// The Optimize page: the Optimize button runs the optimizer on the aligned frames (once per
// alignment point after a multi-point alignment), with the difference graph and the movement
// window following every optimised frame. The difference graph is the registration graphs'
// per-frame window; `points` tells whether the frames were aligned per point.
class OptimizeController : public QObject {
  Q_OBJECT
 public:
  OptimizeController(const WindowContext& context, RegistrationGraphs& graphs,
                     PointsController& points);

  OptimizerState& state() { return state_; }
  QWidget* movementWindow() const { return movements_; }
  // Frames optimised by the last run, as the difference graph shows them.
  const std::map<int, RegisteredPoint>& optimised() const { return optimised_; }

 public slots:
  void OptimizebuttonClick();
  void SearchAreaChange(int value);
  void ShowMovementwindowClick();
  void OptimizegraphClick();

  // Takes the page's settings from its controls, as a run starting here would.
  void ReadControls();

 private:
  void SetPageEnabled(bool on);
  void FrameOptimised(int frame);
  void ShowDifferences();
  void ShowMovements();
  void ShowComparison(int frame);

  const WindowContext context_;
  const OptimizePage& page_;
  RegistrationGraphs& graphs_;
  PointsController& points_;
  OptimizerControls& controls_;  // in the window's workbench
  OptimizerState& state_;        // in the window's workbench
  QWidget* movements_;
  QLabel* plot_;
  QLabel* sumX_;
  QLabel* sumY_;
  std::map<int, RegisteredPoint> optimised_;
  QElapsedTimer redrawClock_;
  Bitmap24 comparison_;  // what AlignImage shows
};

}  // namespace kalvinor
