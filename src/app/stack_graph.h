// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <vector>

class QAreaSeries;
class QChart;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
class QWidget;

namespace kalvinor {

// An axis from 0 to top with a tick every `step`.
void SetChartAxis(QValueAxis* axis, double top, double step);
// A line series named `name` drawn in `colour` at `width` pixels, added to the chart.
QLineSeries* AddChartLine(QChart* chart, const QString& name, const QColor& colour, int width);

// What the stack graph shows: one value per kept rank, best first, and the two cuts.
struct StackGraphData {
  std::vector<double> quality;     // share of the best quality
  std::vector<double> difference;  // 0 where no difference was measured
  double differenceMax = 0;        // top of the difference axis
  int qualityCut = 0;              // StackSlider: the last rank that may be stacked
  double differenceLimit = 0;      // frames above it are left out
  // Keep: automatic: the counts tried, what each scored (dB below the best) and the one taken.
  std::vector<int> sizeCounts;
  std::vector<double> sizeScores;
  int sizeChosen = -1;
};

// The "Stackgraphpanel" tool window: quality and difference per rank with the red quality cut
// (ranks after it shaded as left out) and the green difference cut; after an automatic stack
// size, a labelled dot per count tried, at its score (the top is the best, the bottom 10 dB
// below it), the one taken filled.
class StackGraph : public QObject {
  Q_OBJECT
 public:
  explicit StackGraph(QWidget* parent);

  void Show(const StackGraphData& data);
  // The difference series with its cut and axis; off while each point has its own.
  void ShowDifference(bool on);
  QWidget* Window() const { return window_; }
  QChart* Chart() const { return chart_; }
  QLineSeries* Quality() const { return quality_; }
  QLineSeries* Difference() const { return difference_; }
  // The dots of the automatic stack size, one series per count tried, labelled with its score.
  const std::vector<QScatterSeries*>& SizeDots() const { return sizeDots_; }
  // The quality cut marker's x (a rank) and the difference cut marker's y.
  double QualityMarkerX() const;
  double DifferenceMarkerY() const;

 signals:
  // The user closed the window.
  void Closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowSizes(const StackGraphData& data);
  QWidget* window_;
  QChart* chart_;
  QLineSeries* quality_;
  QLineSeries* difference_;
  QLineSeries* qualityMarker_;
  QLineSeries* differenceMarker_;
  QLineSeries* shadeTop_;
  QLineSeries* shadeBottom_;
  QAreaSeries* selectOff_;
  QValueAxis* rankAxis_;
  QValueAxis* differenceAxis_;
  QValueAxis* unitAxis_;
  std::vector<QScatterSeries*> sizeDots_;
};

}  // namespace kalvinor
