// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QWidget>

#include <array>
#include <vector>

namespace kalvinor {

// A chart of display histograms over bins 1..255: an area or line per series, a linear or
// logarithmic count axis (zero counts stay off a logarithmic axis), optionally the peak of the
// first series, and the two markers of the stretch.
class HistogramChart : public QWidget {
  Q_OBJECT
 public:
  struct Series {
    QColor colour;
    bool area = false;
    std::array<double, 256> values{};  // entry 0 unused
  };

  explicit HistogramChart(const char* name, QWidget* parent = nullptr);

  void SetSeries(std::vector<Series> series);
  void SetLogScale(bool on);
  void SetShowPeak(bool on);
  // Marker positions in chart pixels from the left; negative hides a marker.
  void SetMarkers(double low, double high);
  int ChartWidth() const { return width(); }
  // The bin the first series peaks at (0 when empty).
  int PeakBin() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<Series> series_;
  bool log_ = false;
  bool peak_ = false;
  double low_ = -1, high_ = -1;
};

}  // namespace kalvinor
