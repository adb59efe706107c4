// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <vector>

class QAreaSeries;
class QChart;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;
class QWidget;

namespace kalvinor {

struct BandMarker;

// What the per-frame graph shows of one registered frame.
struct RegisteredPoint {
  int frame = 0;
  float q = 0;
  float peak = 0;
  float d = 0;
};

// The two registration graph windows: `Registrationgraphwindow` with the radial spectrum
// profile of the last registered window and the quality band, and `Registration2` with
// quality, correlation and difference per registered frame.
class RegistrationGraphs : public QObject {
  Q_OBJECT
 public:
  explicit RegistrationGraphs(QWidget* parent);

  // The first 51 rings of the profile, each as a fraction of the profile's maximum.
  void ShowProfile(const std::array<float, 256>& profile, float profileMax, const QString& title);
  // The band of the spectrum methods, in graph pixels (8 per ring).
  void SetBandMarker(bool visible, const BandMarker& marker);
  void SetOffscreen(bool offscreen);
  void ShowFrames(const std::vector<RegisteredPoint>& points);
  void Clear();
  void SetVisible(bool visible);

  QWidget* ProfileWindow() const { return profileWindow_; }
  QWidget* FramesWindow() const { return framesWindow_; }
  QChart* ProfileChart() const { return profileChart_; }
  QChart* FramesChart() const { return framesChart_; }
  bool BandVisible() const;
  // The band's first and last ring on the graph's axis.
  std::pair<double, double> BandRange() const { return band_; }

 signals:
  // The user closed one of the windows.
  void Closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* MakeWindow(QWidget* parent, const char* name, QChart* chart);

  QWidget* profileWindow_;
  QWidget* framesWindow_;
  QChart* profileChart_;
  QChart* framesChart_;
  QLineSeries* profile_;
  QLineSeries* bandTop_;
  QLineSeries* bandBottom_;
  QAreaSeries* bandArea_;
  QLineSeries* quality_;
  QLineSeries* correlation_;
  QLineSeries* difference_;
  QValueAxis* frameAxis_;
  QValueAxis* differenceAxis_;
  std::array<QGraphicsSimpleTextItem*, 2> offscreenTexts_{};
  std::pair<double, double> band_{0, 0};
};

// Caption of the per-frame window from the differences of the frames (sentinels skipped).
QString DifferenceCaption(const std::vector<RegisteredPoint>& points);

}  // namespace kalvinor
