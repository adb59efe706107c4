// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <map>

#include "app/registration_graphs.h"
#include "optimize/optimizer.h"

class QAbstractButton;
class QLabel;
class QSpinBox;
class QWidget;

namespace kalvinor {

class MainWindow;

// The Optimize page: the Optimize button runs the optimizer on the aligned frames (once per
// alignment point after a multi-point alignment), with the difference graph and the movement
// window following every optimised frame.
class OptimizeController : public QObject {
  Q_OBJECT
 public:
  explicit OptimizeController(MainWindow* window);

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

  MainWindow* window_;
  OptimizerControls& controls_;  // in the window's workbench
  OptimizerState& state_;        // in the window's workbench
  QSpinBox* searchArea_;
  QAbstractButton* showMovements_;
  QAbstractButton* graph_;
  QWidget* movements_;
  QLabel* plot_;
  QLabel* sumX_;
  QLabel* sumY_;
  std::map<int, RegisteredPoint> optimised_;
  QElapsedTimer redrawClock_;
  Bitmap24 comparison_;  // what AlignImage shows
};

}  // namespace kalvinor
