// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/point_stack_graph.h"

#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QSlider>
#include <QSpinBox>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "app/image_view.h"
#include "app/stack_graph.h"
#include "common/session.h"
#include "chain/processing_chain.h"

namespace kalvinor {

// Lays out the spin box row, the chart with its cut sliders beside and below it, and the frame
// label in a grid. `parent` must already have a layout, because the panel is added to it at the
// end of the constructor.
PointStackGraph::PointStackGraph(Workbench& bench, ImageView* stackImage, QWidget* parent)
    : bench_(bench), options_(bench.stack), stackImage_(stackImage) {
  auto* box = new QGroupBox("Show additional alignment graphs");
  box->setObjectName("gbRollup1");
  panel_ = box;
  auto* grid = new QGridLayout(box);

  auto* top = new QHBoxLayout;
  pointSpin_ = new QSpinBox;
  pointSpin_->setObjectName("Alignmentpointstackgraph");
  pointSpin_->setRange(1, 100);
  pointSpin_->setPrefix("Alignmentpoint ");
  top->addWidget(pointSpin_);
  disabledLabel_ = new QLabel("Alignmentpoint Disabled");
  disabledLabel_->setObjectName("DisabledApoint");
  disabledLabel_->setStyleSheet("color: red; font-weight: bold");
  disabledLabel_->hide();
  top->addWidget(disabledLabel_);
  top->addStretch();
  grid->addLayout(top, 0, 0, 1, 2);

  chart_ = new QChart;
  chart_->setObjectName("Chart10");
  quality_ = AddChartLine(chart_, "Quality", QColor(30, 90, 200), 1);
  difference_ = AddChartLine(chart_, "Difference", QColor(230, 140, 0), 1);
  // The two marker series draw the cut lines. Their legend entries are hidden below, so the legend
  // lists only Quality and Difference.
  qualityMarker_ = AddChartLine(chart_, "StackAPquality", Qt::red, 2);
  differenceMarker_ = AddChartLine(chart_, "StackAPDifference", QColor(0, 170, 0), 2);
  for (QAbstractSeries* marker : {qualityMarker_, differenceMarker_})
    for (QLegendMarker* legend : chart_->legend()->markers(marker)) legend->setVisible(false);
  rankAxis_ = new QValueAxis;
  rankAxis_->setLabelFormat("%d");
  chart_->addAxis(rankAxis_, Qt::AlignBottom);
  qualityAxis_ = new QValueAxis;
  qualityAxis_->setLabelFormat("%.3g");
  chart_->addAxis(qualityAxis_, Qt::AlignLeft);
  differenceAxis_ = new QValueAxis;
  differenceAxis_->setLabelFormat("%.3g");
  chart_->addAxis(differenceAxis_, Qt::AlignRight);
  // All four series share the bottom rank axis. Each series then gets its own vertical axis, which
  // lets quality and difference values of very different sizes each fill the chart's height.
  for (QAbstractSeries* s : chart_->series()) s->attachAxis(rankAxis_);
  quality_->attachAxis(qualityAxis_);
  qualityMarker_->attachAxis(qualityAxis_);
  difference_->attachAxis(differenceAxis_);
  differenceMarker_->attachAxis(differenceAxis_);
  auto* view = new QChartView(chart_);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumHeight(240);
  grid->addWidget(view, 1, 0);

  differenceSlider_ = new QSlider(Qt::Vertical);
  differenceSlider_->setObjectName("DifSliderMalign");
  // The difference slider keeps this range for every point. Only the quality slider's range is
  // narrowed to a point's series.
  differenceSlider_->setRange(0, 1001);
  differenceSlider_->setValue(1001);
  differenceSlider_->setToolTip("Срез различий точки");
  grid->addWidget(differenceSlider_, 1, 1);
  qualitySlider_ = new QSlider(Qt::Horizontal);
  qualitySlider_->setObjectName("QUALSliderMalign");
  qualitySlider_->setRange(0, 1000);
  qualitySlider_->setValue(1000);
  qualitySlider_->setToolTip("Срез качества точки");
  grid->addWidget(qualitySlider_, 2, 0);
  frameLabel_ = new QLabel;
  frameLabel_->setObjectName("Stackframelabel");
  grid->addWidget(frameLabel_, 3, 0, 1, 2);
  parent->layout()->addWidget(panel_);

  // The spin box and both sliders are wired last, so building the widgets above fires none of the
  // handlers.
  connect(pointSpin_, &QSpinBox::valueChanged, this,
          &PointStackGraph::AlignmentpointstackgraphChange);
  connect(qualitySlider_, &QSlider::valueChanged, this, &PointStackGraph::QUALSliderMalignChange);
  connect(differenceSlider_, &QSlider::valueChanged, this, &PointStackGraph::DifSliderMalignChange);
}

int PointStackGraph::CurrentPoint() const {
  const int p = pointSpin_->value();
  // A spin value beyond the current point count yields 0, which every caller treats as "no point".
  return p >= 1 && p <= bench_.points.Count() ? p : 0;
}

double PointStackGraph::QualityMarkerX() const {
  // Both markers read 0 until ApplyCuts has drawn them for a valid point.
  return qualityMarker_->count() ? qualityMarker_->at(0).x() : 0;
}

double PointStackGraph::DifferenceMarkerY() const {
  return differenceMarker_->count() ? differenceMarker_->at(0).y() : 0;
}

void PointStackGraph::ShowPoints(int points) {
  // The spin box's signal is blocked, so the handler is called once per point by hand rather than
  // again through valueChanged. A `points` above the workbench's count leaves those extra values
  // without effect, since CurrentPoint turns them into 0.
  const QSignalBlocker block(pointSpin_);
  pointSpin_->setRange(1, std::max(1, points));
  for (int p = 1; p <= points; ++p) {
    pointSpin_->setValue(p);
    AlignmentpointstackgraphChange();
  }
}

void PointStackGraph::AlignmentpointstackgraphChange() {
  const int p = CurrentPoint();
  if (p == 0) return;
  // The box on the stacked image is moved only while this panel is on screen.
  if (panel_->isVisible()) MarkPoint(p);
  disabledLabel_->setVisible(!bench_.points.Point(p).PointEnabled);

  series_ = BuildPointSeries(bench_.session, options_, p);
  const int n = static_cast<int>(series_.quality.size());
  QList<QPointF> quality, difference;
  double maxQ = 0, maxD = 0;
  for (int i = 0; i < n; ++i) {
    quality.append(QPointF(i, series_.quality[i]));
    difference.append(QPointF(i, series_.difference[i]));
    maxQ = std::max(maxQ, series_.quality[i]);
    maxD = std::max(maxD, series_.difference[i]);
  }
  quality_->replace(quality);
  difference_->replace(difference);
  // The axis ends at the last rank, never below 1. For n = 51 frames it ends at 50 with a spacing
  // of round(5.0) = 5. For 10 frames or fewer the spacing is 1, and an empty series still gets an
  // axis up to 1.
  const double last = std::max(1, n - 1);
  SetChartAxis(rankAxis_, last, n <= 10 ? 1.0 : std::max(1.0, std::round(last * 0.1)));
  // An all-zero or empty series would give a zero-height axis, so 1 is used instead.
  maxQ = maxQ > 0 ? maxQ : 1.0;
  maxD = maxD > 0 ? maxD : 1.0;
  // Quarters: the chart is short, and tenths would crowd out the labels.
  SetChartAxis(qualityAxis_, maxQ, maxQ * 0.25);
  SetChartAxis(differenceAxis_, maxD, maxD * 0.25);

  // The sliders return to where the point left them, within its own series.
  const PointCut& cut = options_.Points[p];
  {
    // The sliders are moved with their signals blocked, which keeps them from firing ApplyCuts
    // twice. QualityPos is clamped by the new range 0..n-1, and the single ApplyCuts call below
    // then turns the restored positions into the point's cuts.
    const QSignalBlocker blockQuality(qualitySlider_);
    const QSignalBlocker blockDifference(differenceSlider_);
    qualitySlider_->setRange(0, std::max(1, n - 1));
    qualitySlider_->setValue(cut.QualityPos);
    differenceSlider_->setValue(cut.DifferencePos);
  }
  ApplyCuts();
}

void PointStackGraph::QUALSliderMalignChange(int) {
  ApplyCuts();
}

void PointStackGraph::DifSliderMalignChange(int) {
  ApplyCuts();
}

void PointStackGraph::ApplyCuts() {
  const int p = CurrentPoint();
  if (p == 0) return;
  PointCut& cut = options_.Points[p];
  std::string label;
  // ApplyPointCuts writes the point's cut from the two slider positions and fills the frame label.
  // The carriage returns in that text are removed before it is shown.
  ApplyPointCuts(series_, cut, qualitySlider_->value(), differenceSlider_->value(), &label);
  frameLabel_->setText(QString::fromStdString(label).remove('\r'));
  const double last = std::max(1.0, rankAxis_->max());
  // The quality marker is a vertical line at the slider's rank, clamped to the axis end, and it
  // spans the whole quality axis.
  const double at = std::min<double>(qualitySlider_->value(), last);
  qualityMarker_->replace({QPointF(at, 0), QPointF(at, qualityAxis_->max())});
  // The difference marker is a horizontal line at the cut's DifferenceCut, capped at the axis top
  // so that it stays inside the chart.
  const double limit = std::min<double>(cut.DifferenceCut, differenceAxis_->max());
  differenceMarker_->replace({QPointF(0, limit), QPointF(last, limit)});
}

std::string PointStackGraph::FollowStackSlider(int position) {
  const Session& s = bench_.session;
  const int points = bench_.points.Count();
  std::vector<PointSeries> series;
  std::vector<int> maxima;
  for (int p = 1; p <= points; ++p) {
    series.push_back(BuildPointSeries(s, options_, p));
    // Each point's limit is the last index of its own series, never below 1. A point with 30
    // frames therefore caps its quality position at 29.
    maxima.push_back(std::max(1, static_cast<int>(series.back().quality.size()) - 1));
  }
  options_.StackSlider_Value = position;
  std::string status;
  // StackSliderChanged works out each point's positions from the stored StackSlider_Value and the
  // per-point maxima, and fills the status text.
  kalvinor::StackSliderChanged(options_, maxima, &status);
  for (int p = 1; p <= points; ++p) {
    PointCut& cut = options_.Points[p];
    // Every point's cut is recomputed from its new positions, not only the one on screen. Series
    // are 0-based while points count from 1.
    ApplyPointCuts(series[p - 1], cut, cut.QualityPos, cut.DifferencePos);
  }
  // The shown point is rebuilt last, so its chart and sliders pick up the new positions.
  AlignmentpointstackgraphChange();
  return status;
}

void PointStackGraph::MarkPoint(int p) {
  ImageMarks marks = stackImage_->Marks();
  marks.pointBox = {};
  marks.pointBoxCrossed = false;
  const AlignPointSet& points = bench_.points;
  if (p >= 1 && p <= points.Count()) {
    const Session& s = bench_.session;
    const AlignPoint& point = points.Point(p);
    const int half = point.PointBoxSize / 2;
    // The box is centred on the point in stacked-image coordinates, which are the frame's shifted
    // by ShiftMaxX/ShiftMaxY. For example, PointX 100, ShiftMaxX 8 and a box of 64 give a left
    // edge of 100 + 8 - 32 = 76.
    marks.pointBox =
        QRect(point.PointX + s.Stack.ShiftMaxX - half, point.PointY + s.Stack.ShiftMaxY - half,
              point.PointBoxSize, point.PointBoxSize);
    marks.pointBoxCrossed = !point.PointEnabled;
  }
  stackImage_->SetMarks(marks);
}

}  // namespace kalvinor
