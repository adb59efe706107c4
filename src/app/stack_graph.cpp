// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/stack_graph.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace kalvinor {

namespace {

// Hides only the legend markers of this series. The series itself stays drawn.
void HideFromLegend(QChart* chart, QAbstractSeries* series) {
  for (QLegendMarker* marker : chart->legend()->markers(series)) marker->setVisible(false);
}

}  // namespace

// The new series is added to the chart, but no axis is attached to it. The caller attaches its
// axes.
QLineSeries* AddChartLine(QChart* chart, const QString& name, const QColor& colour, int width) {
  auto* series = new QLineSeries;
  series->setName(name);
  series->setPen(QPen(colour, width));
  chart->addSeries(series);
  return series;
}

// Range and step change together: a new range laid out with the old step could ask for
// millions of ticks.
void SetChartAxis(QValueAxis* axis, double top, double step) {
  axis->setTickType(QValueAxis::TicksFixed);
  axis->setRange(0, top);
  axis->setTickAnchor(0);
  axis->setTickInterval(step);
  // Once dynamic, ticks fall at multiples of the step counted from 0.
  axis->setTickType(QValueAxis::TicksDynamic);
}

StackGraph::StackGraph(QWidget* parent) : QObject(parent) {
  chart_ = new QChart;
  chart_->setObjectName("Chart9");
  shadeTop_ = new QLineSeries(this);
  shadeBottom_ = new QLineSeries(this);
  // The grey area between the two shade lines marks the ranks beyond the quality cut, which are
  // left out.
  selectOff_ = new QAreaSeries(shadeTop_, shadeBottom_);
  selectOff_->setName("Selectoff");
  selectOff_->setColor(QColor(128, 128, 128, 70));
  selectOff_->setBorderColor(Qt::transparent);
  chart_->addSeries(selectOff_);
  quality_ = AddChartLine(chart_, "Quality", QColor(30, 90, 200), 1);
  difference_ = AddChartLine(chart_, "Difference", QColor(230, 140, 0), 1);
  qualityMarker_ = AddChartLine(chart_, "StackQuality", Qt::red, 2);
  differenceMarker_ = AddChartLine(chart_, "Stackdifference", QColor(0, 170, 0), 2);

  rankAxis_ = new QValueAxis;
  rankAxis_->setTitleText("Rank");
  rankAxis_->setLabelFormat("%d");
  chart_->addAxis(rankAxis_, Qt::AlignBottom);
  auto* unit = new QValueAxis;
  unit->setRange(0, 1);
  chart_->addAxis(unit, Qt::AlignLeft);
  unitAxis_ = unit;
  differenceAxis_ = new QValueAxis;
  chart_->addAxis(differenceAxis_, Qt::AlignRight);
  // Every series added so far uses the shared rank axis along the bottom.
  for (QAbstractSeries* s : chart_->series()) s->attachAxis(rankAxis_);
  // The shade, the quality curve and its marker use the 0..1 axis on the left. The difference
  // series use their own axis on the right.
  for (QAbstractSeries* s :
       {static_cast<QAbstractSeries*>(selectOff_), static_cast<QAbstractSeries*>(quality_),
        static_cast<QAbstractSeries*>(qualityMarker_)})
    s->attachAxis(unit);
  difference_->attachAxis(differenceAxis_);
  differenceMarker_->attachAxis(differenceAxis_);
  // Only Quality and Difference keep legend entries.
  for (QAbstractSeries* s :
       {static_cast<QAbstractSeries*>(selectOff_), static_cast<QAbstractSeries*>(qualityMarker_),
        static_cast<QAbstractSeries*>(differenceMarker_)})
    HideFromLegend(chart_, s);

  // A tool window owned by the parent, with the chart filling it edge to edge.
  window_ = new QWidget(parent, Qt::Tool);
  window_->setObjectName("Stackgraphpanel");
  window_->setWindowTitle("График сложения");
  auto* layout = new QVBoxLayout(window_);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new QChartView(chart_);
  view->setRenderHint(QPainter::Antialiasing);
  layout->addWidget(view);
  window_->resize(480, 328);
  // Lets eventFilter report when the window is closed.
  window_->installEventFilter(this);
  // Starts empty: with no points, both axes run from 0 to 1.
  Show({});
}

void StackGraph::Show(const StackGraphData& d) {
  // Only the ranks present in both lists are drawn.
  const int n = static_cast<int>(std::min(d.quality.size(), d.difference.size()));
  QList<QPointF> quality, difference;
  for (int i = 0; i < n; ++i) {
    quality.append(QPointF(i, d.quality[i]));
    difference.append(QPointF(i, d.difference[i]));
  }
  quality_->replace(quality);
  difference_->replace(difference);

  // A tick every rank up to ten ranks, else every tenth of them; the differences in tenths.
  const double last = std::max(1, n - 1);
  // Example: with n = 25, the axis runs to 24 with a tick every 2.5. With n = 5, it runs to 4 with
  // a tick every rank.
  SetChartAxis(rankAxis_, last, n < 11 ? 1.0 : std::max(1.0, n * 0.1));
  // When no difference is above 0, the axis runs to 1, so the range is never empty.
  const double top = d.differenceMax > 0 ? d.differenceMax : 1.0;
  SetChartAxis(differenceAxis_, top, top * 0.1);

  const double cut = std::clamp<double>(d.qualityCut, 0, last);
  // A vertical line at the cut, spanning the whole 0..1 axis.
  qualityMarker_->replace({QPointF(cut, 0), QPointF(cut, 1)});
  // The limit may lie above the axis (a cut of 1001): the marker then sits at the top.
  const double limit = std::clamp(d.differenceLimit, 0.0, top);
  differenceMarker_->replace({QPointF(0, limit), QPointF(last, limit)});
  // The shade spans from the cut to the last rank, over the full height.
  shadeTop_->replace({QPointF(cut, 1), QPointF(last, 1)});
  shadeBottom_->replace({QPointF(cut, 0), QPointF(last, 0)});
  ShowSizes(d);
}

void StackGraph::ShowSizes(const StackGraphData& d) {
  // Dots from an earlier call are removed and deleted, so the dots shown are only those of the
  // latest data.
  for (QScatterSeries* dot : sizeDots_) {
    chart_->removeSeries(dot);
    delete dot;
  }
  sizeDots_.clear();
  const size_t n = std::min(d.sizeCounts.size(), d.sizeScores.size());
  for (size_t i = 0; i < n; ++i) {
    auto* dot = new QScatterSeries;
    const bool chosen = static_cast<int>(i) == d.sizeChosen;
    // The chosen size is drawn larger and filled. The others are white with the same border.
    dot->setMarkerSize(chosen ? 11 : 8);
    dot->setColor(chosen ? QColor(200, 0, 160) : Qt::white);
    dot->setBorderColor(QColor(200, 0, 160));
    // A literal format: the label is the count and its score, not the dot's position.
    dot->setPointLabelsFormat(
        QString("%1: %2 dB").arg(d.sizeCounts[i]).arg(d.sizeScores[i], 0, 'f', 1));
    dot->setPointLabelsVisible(true);
    dot->setPointLabelsClipping(false);
    chart_->addSeries(dot);
    dot->attachAxis(rankAxis_);
    dot->attachAxis(unitAxis_);
    // Rank 0 holds the first frame, so a count of 50 sits at rank 49. Height: a score of −3 dB
    // gives 0.7, and any score at or below −10 dB gives 0.
    dot->append(d.sizeCounts[i] - 1, std::clamp(1 + d.sizeScores[i] / 10, 0.0, 1.0));
    HideFromLegend(chart_, dot);
    sizeDots_.push_back(dot);
  }
}

// Hides or shows both difference series and their axis together.
void StackGraph::ShowDifference(bool on) {
  difference_->setVisible(on);
  differenceMarker_->setVisible(on);
  differenceAxis_->setVisible(on);
}

double StackGraph::QualityMarkerX() const {
  // Returns 0 while the marker has no points.
  return qualityMarker_->count() ? qualityMarker_->at(0).x() : 0;
}

double StackGraph::DifferenceMarkerY() const {
  return differenceMarker_->count() ? differenceMarker_->at(0).y() : 0;
}

bool StackGraph::eventFilter(QObject* watched, QEvent* event) {
  // Emits Closed and passes the event on, so the window still closes.
  if (watched == window_ && event->type() == QEvent::Close) emit Closed();
  return QObject::eventFilter(watched, event);
}

}  // namespace kalvinor
