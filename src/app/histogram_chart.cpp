// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/histogram_chart.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kalvinor {

// The minimum width of 256 pixels gives at least one pixel per bin.
HistogramChart::HistogramChart(const char* name, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  setMinimumSize(256, 140);
}

void HistogramChart::SetSeries(std::vector<Series> series) {
  series_ = std::move(series);
  update();
}

void HistogramChart::SetLogScale(bool on) {
  log_ = on;
  update();
}

void HistogramChart::SetShowPeak(bool on) {
  peak_ = on;
  update();
}

void HistogramChart::SetMarkers(double low, double high) {
  low_ = low;
  high_ = high;
  update();
}

// Only the first series counts for the peak. The search starts at bin 1, so bin 0 is never the
// peak; with no series the peak is 0.
int HistogramChart::PeakBin() const {
  if (series_.empty()) return 0;
  const auto& v = series_.front().values;
  return static_cast<int>(std::max_element(v.begin() + 1, v.end()) - v.begin());
}

void HistogramChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(QColor(192, 192, 192));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  double top = 0;
  // The vertical scale is the largest count over all series, skipping bin 0 just as the plot does.
  // If that is 0, only the border and markers are drawn.
  for (const Series& s : series_)
    top = std::max(top, *std::max_element(s.values.begin() + 1, s.values.end()));
  if (top > 0) {
    const double h = height() - 2;
    auto y = [&](double count) {
      if (log_)
        return count >= 1 ? h - std::log10(count) / std::log10(std::max(top, 10.0)) * h : h + 1;
      return h - count / top * h;
    };
    // Bins 1..255 span 254 intervals, so bin 1 sits at x 0 and bin 255 at the last pixel column.
    auto x = [&](int bin) { return (bin - 1) * (width() - 1) / 254.0; };
    for (const Series& s : series_) {
      QPainterPath path;
      path.moveTo(x(1), y(s.values[1]));
      for (int bin = 2; bin <= 255; ++bin) path.lineTo(x(bin), y(s.values[bin]));
      if (s.area) {
        QPainterPath area = path;
        // The area is closed down to the baseline below the last drawn row.
        area.lineTo(x(255), h + 1);
        area.lineTo(x(1), h + 1);
        area.closeSubpath();
        painter.fillPath(area, s.colour);
      } else {
        painter.setPen(QPen(s.colour, 1.5));
        painter.drawPath(path);
      }
    }
    if (peak_) {
      const int bin = PeakBin();
      painter.setPen(QPen(Qt::darkMagenta, 1, Qt::DashLine));
      painter.drawLine(QPointF(x(bin), 0), QPointF(x(bin), h));
      // The peak's label is kept at least 30 pixels from the right edge so the number stays inside
      // the widget.
      painter.drawText(QPointF(std::min(x(bin) + 3, width() - 30.0), 12), QString::number(bin));
    }
  }
  painter.setPen(QPen(Qt::red, 1));
  // Markers are pixel positions; a negative one is not drawn. Markers show even when there is no
  // data.
  for (double marker : {low_, high_})
    if (marker >= 0) painter.drawLine(QPointF(marker, 0), QPointF(marker, height()));
}

}  // namespace kalvinor
