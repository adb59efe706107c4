// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <string>

#include "stack/stack_selection.h"

class QChart;
class QLabel;
class QLineSeries;
class QSlider;
class QSpinBox;
class QValueAxis;
class QWidget;

namespace kalvinor {

class ImageView;
struct Workbench;

// The per-point part of the stack graph ("gbRollup1", several alignment points): one point's
// quality and difference series in "Chart10", with its own quality and difference cut sliders,
// the frames they leave and whether the point takes part in the stack at all.
class PointStackGraph : public QObject {
  Q_OBJECT
 public:
  // The panel goes into `parent` (the stack graph's window); the marks onto `stackImage`.
  PointStackGraph(Workbench& bench, ImageView* stackImage, QWidget* parent);

  QWidget* Panel() const { return panel_; }
  QChart* Chart() const { return chart_; }
  QSpinBox* PointSpin() const { return pointSpin_; }
  QSlider* QualitySlider() const { return qualitySlider_; }
  QSlider* DifferenceSlider() const { return differenceSlider_; }
  const PointSeries& Series() const { return series_; }
  // The cut markers: the quality cut's position and the difference cut.
  double QualityMarkerX() const;
  double DifferenceMarkerY() const;

  // The panel opens for `points` points: every point's cuts are taken from its sliders once,
  // and the last one stays shown.
  void ShowPoints(int points);
  // Letting go of StackSlider at `position`: every point's quality slider follows, limited
  // to its own series. Returns the status text "Stacksize :" + frames + " Frames".
  std::string FollowStackSlider(int position);
  // The yellow box of point p on the stacked image, crossed out when the point is disabled;
  // 0 takes it away.
  void MarkPoint(int point);

 public slots:
  // Another point chosen (or its series changed): its series, sliders, cuts and box.
  void AlignmentpointstackgraphChange();
  void QUALSliderMalignChange(int position);
  void DifSliderMalignChange(int position);

 private:
  int CurrentPoint() const;
  // The sliders' positions become the point's cuts; the label and markers follow.
  void ApplyCuts();

  Workbench& bench_;
  StackOptions& options_;  // in the workbench
  ImageView* stackImage_;
  PointSeries series_;
  QWidget* panel_;
  QSpinBox* pointSpin_;
  QSlider* qualitySlider_;
  QSlider* differenceSlider_;
  QLabel* frameLabel_;
  QLabel* disabledLabel_;
  QChart* chart_;
  QLineSeries* quality_;
  QLineSeries* difference_;
  QLineSeries* qualityMarker_;
  QLineSeries* differenceMarker_;
  QValueAxis* rankAxis_;
  QValueAxis* qualityAxis_;
  QValueAxis* differenceAxis_;
};

}  // namespace kalvinor
