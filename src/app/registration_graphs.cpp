// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/registration_graphs.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "align/quality_estimator.h"
#include "align/quality_update.h"
#include "common/limits.h"

namespace kalvinor {

namespace {

// Only the first 51 of the profile's 256 entries are plotted, one per ring.
constexpr int kProfileRings = 51;
// The band marker's pixel positions are divided by this to give ring x values.
constexpr double kBandPixelsPerRing = 0.02 * 400;

// Binds only the given series to the new axis; other series must attach it themselves.
QValueAxis* AddAxis(QChart* chart, QAbstractSeries* series, Qt::Alignment side, double lo,
                    double hi) {
  auto* axis = new QValueAxis;
  axis->setRange(lo, hi);
  chart->addAxis(axis, side);
  series->attachAxis(axis);
  return axis;
}

QLineSeries* AddLine(QChart* chart, const QString& name) {
  auto* series = new QLineSeries;
  series->setName(name);
  chart->addSeries(series);
  return series;
}

}  // namespace

// Ignores differences at or above kDSkipThreshold and reports the square roots of their mean and
// maximum. For example, d values 4 and 16 give 3.162 and 4.000. If no usable or positive d
// remains, it gives the initial-run caption.
QString DifferenceCaption(const std::vector<RegisteredPoint>& points) {
  double sum = 0, most = 0;
  int count = 0;
  for (const RegisteredPoint& p : points) {
    if (p.d >= kDSkipThreshold) continue;
    sum += p.d;
    most = std::max(most, static_cast<double>(p.d));
    ++count;
  }
  if (count == 0 || most <= 0) return "Initial optimizing run ";
  return QString(" Average pixel difference :%1 max :%2")
      .arg(std::sqrt(sum / count), 0, 'f', 3)
      .arg(std::sqrt(most), 0, 'f', 3);
}

RegistrationGraphs::RegistrationGraphs(QWidget* parent) : QObject(parent) {
  profileChart_ = new QChart;
  profileChart_->setObjectName("Registrationgraph");
  // The two lines are owned by this object. The area series fills between them: top as upper edge,
  // bottom as lower edge.
  bandBottom_ = new QLineSeries(this);
  bandTop_ = new QLineSeries(this);
  bandArea_ = new QAreaSeries(bandTop_, bandBottom_);
  bandArea_->setName("Band");
  bandArea_->setColor(QColor(255, 200, 0, 90));
  bandArea_->setBorderColor(QColor(255, 160, 0));
  profileChart_->addSeries(bandArea_);
  profile_ = AddLine(profileChart_, "Энерг. спектр ");
  QValueAxis* rings = AddAxis(profileChart_, profile_, Qt::AlignBottom, 0, kProfileRings - 1);
  QValueAxis* level = AddAxis(profileChart_, profile_, Qt::AlignLeft, 0, 1);
  bandArea_->attachAxis(rings);
  bandArea_->attachAxis(level);
  // The band stays hidden until SetBandMarker asks for it.
  bandArea_->setVisible(false);
  // Two red warnings are stacked 15 pixels apart and start hidden. SetOffscreen shows or hides
  // both together.
  for (int i = 0; i < 2; ++i) {
    offscreenTexts_[i] = new QGraphicsSimpleTextItem(
        i == 0 ? "!! ALIGNMENTBOX OFFSCREEN !!" : "!! ESTIMATOR DISABLED     !!", profileChart_);
    offscreenTexts_[i]->setPos(180, 40 + 15 * i);
    offscreenTexts_[i]->setBrush(Qt::red);
    offscreenTexts_[i]->setZValue(10);
    offscreenTexts_[i]->hide();
  }
  profileWindow_ = MakeWindow(parent, "Registrationgraphwindow", profileChart_);
  profileWindow_->setWindowTitle("Registration graph");

  framesChart_ = new QChart;
  quality_ = AddLine(framesChart_, "Quality");
  correlation_ = AddLine(framesChart_, "Корреляция");
  difference_ = AddLine(framesChart_, "Difference");
  frameAxis_ = AddAxis(framesChart_, quality_, Qt::AlignBottom, 0, 1);
  QValueAxis* unit = AddAxis(framesChart_, quality_, Qt::AlignLeft, 0, 1);
  // Correlation shares the frame axis and the 0..1 axis with quality. Difference gets its own
  // right-hand axis, rescaled in ShowFrames.
  for (QLineSeries* s : {correlation_, difference_}) s->attachAxis(frameAxis_);
  correlation_->attachAxis(unit);
  differenceAxis_ = AddAxis(framesChart_, difference_, Qt::AlignRight, 0, 1);
  framesWindow_ = MakeWindow(parent, "Registration2", framesChart_);
  framesWindow_->setWindowTitle("Initial optimizing run ");
}

// Each graph lives in its own tool window, watched by eventFilter so that closing it is reported.
QWidget* RegistrationGraphs::MakeWindow(QWidget* parent, const char* name, QChart* chart) {
  auto* window = new QWidget(parent, Qt::Tool);
  window->setObjectName(name);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new QChartView(chart);
  view->setRenderHint(QPainter::Antialiasing);
  layout->addWidget(view);
  window->resize(480, 300);
  window->installEventFilter(this);
  return window;
}

// Closed is emitted for either window. The event still reaches the window, so it closes.
bool RegistrationGraphs::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close && (watched == profileWindow_ || watched == framesWindow_))
    emit Closed();
  return QObject::eventFilter(watched, event);
}

void RegistrationGraphs::ShowProfile(const std::array<float, 256>& profile, float profileMax,
                                     const QString& title) {
  QList<QPointF> points;
  // The small addition keeps the division finite when profileMax is 0.
  const double top = profileMax + 1e-10;
  for (int i = 0; i < kProfileRings; ++i) points.append(QPointF(i, profile[i] / top));
  profile_->replace(points);
  profileChart_->setTitle(title);
}

void RegistrationGraphs::SetBandMarker(bool visible, const BandMarker& marker) {
  // For example, Left 80 and Width 40 put the band between rings 10 and 15 at full height.
  band_ = {marker.Left / kBandPixelsPerRing, (marker.Left + marker.Width) / kBandPixelsPerRing};
  bandBottom_->replace(QList<QPointF>{{band_.first, 0}, {band_.second, 0}});
  bandTop_->replace(QList<QPointF>{{band_.first, 1}, {band_.second, 1}});
  bandArea_->setVisible(visible);
}

bool RegistrationGraphs::BandVisible() const {
  return bandArea_->isVisible();
}

void RegistrationGraphs::SetOffscreen(bool offscreen) {
  for (QGraphicsSimpleTextItem* text : offscreenTexts_) text->setVisible(offscreen);
}

void RegistrationGraphs::ShowFrames(const std::vector<RegisteredPoint>& points) {
  // A first pass finds the scales: the best grade, the peak range, the largest usable difference
  // and the last frame.
  float bestQ = 0, lowPeak = 0, highPeak = 0, mostD = 0;
  // Starting at 1 keeps the frame axis at least 0..1, even with no points.
  int lastFrame = 1;
  for (size_t i = 0; i < points.size(); ++i) {
    const RegisteredPoint& p = points[i];
    bestQ = std::max(bestQ, p.q);
    lowPeak = i == 0 ? p.peak : std::min(lowPeak, p.peak);
    highPeak = i == 0 ? p.peak : std::max(highPeak, p.peak);
    if (p.d < kDSkipThreshold) mostD = std::max(mostD, p.d);
    lastFrame = std::max(lastFrame, p.frame);
  }
  // No grade yet, or peaks all alike: the scales stay finite.
  const float qScale = bestQ > 0 ? bestQ : 1;
  const float peakRange = highPeak > lowPeak ? highPeak - lowPeak : 1;
  QList<QPointF> q, c, d;
  for (const RegisteredPoint& p : points) {
    q.append(QPointF(p.frame, p.q / qScale));
    // Peaks map into 0.5..1. With peaks 2 to 6, a peak of 4 plots at 0.75.
    c.append(QPointF(p.frame, (p.peak - lowPeak) / peakRange * 0.5 + 0.5));
    // Differences at or above the skip threshold plot at 0 and do not set the right axis scale.
    d.append(QPointF(p.frame, p.d < kDSkipThreshold ? p.d : 0));
  }
  quality_->replace(q);
  correlation_->replace(c);
  difference_->replace(d);
  frameAxis_->setRange(0, lastFrame);
  frameAxis_->setTickType(QValueAxis::TicksDynamic);
  frameAxis_->setTickAnchor(0);
  // The tick step is rounded and never below one frame.
  frameAxis_->setTickInterval(
      std::max(1.0, std::round(QualityGraphAxisIncrement(static_cast<int>(points.size())))));
  frameAxis_->setLabelFormat("%d");
  differenceAxis_->setRange(0, mostD > 0 ? mostD : 1);
  framesWindow_->setWindowTitle(DifferenceCaption(points));
}

// Passing an empty list resets the frame lines, axes and window title to their empty-run state.
void RegistrationGraphs::Clear() {
  profile_->clear();
  profileChart_->setTitle(QString());
  SetOffscreen(false);
  ShowFrames({});
}

// Both windows are shown or hidden together.
void RegistrationGraphs::SetVisible(bool visible) {
  profileWindow_->setVisible(visible);
  framesWindow_->setVisible(visible);
}

}  // namespace kalvinor
