// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/quality_chart.h"

#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>

#include "app/stack_graph.h"
#include "common/session.h"
#include "input/preview.h"

namespace kalvinor {

QualityChart::QualityChart() {
  setObjectName("Chart8");
  auto* chart = new QChart;
  chart->legend()->hide();
  chart->setMargins(QMargins(2, 2, 2, 2));
  // The grades line and the pointer line are added to the chart first and bound to the two axes
  // below.
  grades_ = AddChartLine(chart, "Quality", QColor(0, 90, 200), 2);
  pointer_ = AddChartLine(chart, "Showgraphpointer", Qt::red, 2);
  ranks_ = new QValueAxis;
  ranks_->setLabelFormat("%d");
  shares_ = new QValueAxis;
  SetChartAxis(shares_, 1.0, 0.5);
  chart->addAxis(ranks_, Qt::AlignBottom);
  chart->addAxis(shares_, Qt::AlignLeft);
  for (QLineSeries* series : {grades_, pointer_}) {
    series->attachAxis(ranks_);
    series->attachAxis(shares_);
  }
  setChart(chart);
  setRenderHint(QPainter::Antialiasing);
  setFixedHeight(150);
}

// Plots each rank's value divided by rank 0's value. For example, values 200 and 150 plot at 1 and
// 0.75. A best value of 0 or less divides by 1 instead.
void QualityChart::ShowGrades(const Session& session, int last) {
  const auto& ranks = session.Tables.Ranks;
  last = std::clamp(last, 0, static_cast<int>(ranks.size()) - 1);
  const double best = ranks[0].Value > 0 ? ranks[0].Value : 1.0;
  QList<QPointF> points;
  for (int r = 0; r <= last; ++r) points.append(QPointF(r, ranks[r].Value / best));
  grades_->replace(points);
  // Below 11 ranks the step passed is 1. Otherwise it is a tenth of the rank count, so last = 99
  // gives 10. The axis maximum is never below 1.
  SetChartAxis(ranks_, std::max(1, last), last < 11 ? 1.0 : std::max(1.0, (last + 1) * 0.1));
}

void QualityChart::MovePointer(const Session& session, int position) {
  // The pointer is a vertical line at x = position spanning the whole 0..1 share range.
  pointer_->replace({QPointF(position, 0), QPointF(position, 1)});
  chart()->setTitle(QString::fromStdString(PreviewSliderTexts(session, position).chartTitle));
}

// Returns -1 until MovePointer has placed the pointer.
double QualityChart::PointerRank() const {
  return pointer_->count() > 0 ? pointer_->at(0).x() : -1;
}

}  // namespace kalvinor
