// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/hls_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/curve_editor.h"

namespace kalvinor {

// The hue histogram, one column per degree under the same degree of the hue graph. Presses and
// drags on it edit the hue curve, as on the graph itself.
class HueHistogramView : public QWidget {
 public:
  // Bars are scaled so that the largest count fills all 50 pixels of this height.
  static constexpr int kHeight = 50;

  // The width is copied from the graph here so that each hue column lines up with that hue on the
  // graph; the graph is only pointed to, not owned.
  explicit HueHistogramView(CurveEditor* graph) : graph_(graph) {
    setObjectName("HueHistoImage");
    setFixedSize(graph->width(), kHeight);
    // Zeroed so that a paint before the first SetCounts finds every count at 0 and draws no bar.
    counts_.fill(0);
  }

  void SetCounts(const HueHistogram& counts) {
    counts_ = counts;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    // At least 1, so an all-zero histogram divides by 1 and draws nothing. With a largest count of
    // 200, a count of 100 gives lround(100 / 200 * 50) = 25 pixels.
    const int most = std::max(1, *std::max_element(counts_.begin(), counts_.end()));
    for (size_t hue = 0; hue < counts_.size(); ++hue) {
      // Only the x of the graph's mapping is used; the value 0 given for y is ignored.
      const int x = static_cast<int>(graph_->ToWidget({double(hue), 0}).x());
      const int bar = static_cast<int>(std::lround(double(counts_[hue]) / most * kHeight));
      // Counts below half a pixel round to 0 and draw no line.
      if (bar > 0) painter.drawLine(x, kHeight, x, kHeight - bar);
    }
  }
  void mousePressEvent(QMouseEvent* event) override { Forward(event); }
  void mouseMoveEvent(QMouseEvent* event) override { Forward(event); }
  void mouseReleaseEvent(QMouseEvent* event) override { Forward(event); }

 private:
  // The histogram's local position is passed on as the graph's local position; x agrees because
  // both widgets share the width and the hue mapping. The global position is recomputed from the
  // graph, and sendEvent delivers the copy at once.
  void Forward(QMouseEvent* event) {
    QMouseEvent copy(event->type(), event->position(), graph_->mapToGlobal(event->position()),
                     event->button(), event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(graph_, &copy);
  }

  CurveEditor* graph_;
  HueHistogram counts_;
};

namespace {

// Width in pixels of the "huepoint" marker; MarkHue subtracts half of it to centre the marker on
// the hue.
constexpr int kMarkerWidth = 2;

// Vertical guides run every 45 from 0 up to kWidth inclusive, and one horizontal guide marks
// kLevel, the no-change level that InsertHuePoint uses.
CurveEditor* AddGraph(QVBoxLayout* layout, const char* name, const QString& caption,
                      SplineCurve& curve) {
  layout->addWidget(new QLabel(caption));
  // The editor works directly on the curve inside curves_, so edits change what Tables() returns.
  auto* graph = new CurveEditor(name, curve, nullptr, 1.0);
  CurveEditor::Guides guides;
  for (int hue = 0; hue <= HueCurves::kWidth; hue += 45) guides.verticals.push_back(hue);
  guides.horizontals = {HueCurves::kLevel};
  guides.colour = Qt::green;
  graph->SetGuides(std::move(guides));
  layout->addWidget(graph);
  return graph;
}

}  // namespace

HlsWindow::HlsWindow(QWidget* mainWindow)
    : ToolWindow(mainWindow, "HLSwindow", "Оттенок Насыщенность Яркость") {
  auto* layout = new QVBoxLayout(this);
  hueGraph_ = AddGraph(layout, "Huegraph", "Hue", curves_.Hue);
  // Added straight after the hue graph so that it sits under it; it reads the graph's width, so
  // the graph must already exist.
  histogram_ = new HueHistogramView(hueGraph_);
  layout->addWidget(histogram_);
  saturationGraph_ = AddGraph(layout, "Saturationgraph", "Saturation", curves_.Saturation);
  lightnessGraph_ = AddGraph(layout, "Lightnessgraph", "Lightness", curves_.Lightness);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // A child of the hue graph, so its geometry is in graph coordinates. It spans curve values 0 to
  // HueCurves::kHeight, both ends included.
  huepoint_ = new QWidget(hueGraph_);
  huepoint_->setObjectName("huepoint");
  huepoint_->setAutoFillBackground(true);
  QPalette red = huepoint_->palette();
  red.setColor(QPalette::Window, Qt::red);
  huepoint_->setPalette(red);
  const int top = static_cast<int>(hueGraph_->ToWidget({0, 0}).y());
  const int bottom = static_cast<int>(hueGraph_->ToWidget({0, HueCurves::kHeight}).y());
  huepoint_->setGeometry(0, top, kMarkerWidth, bottom - top + 1);
  // It stays hidden until MarkHue is given a hue.
  huepoint_->hide();

  // An edit on any of the three graphs is passed on as the window's single CurvesEdited signal.
  for (CurveEditor* graph : {hueGraph_, saturationGraph_, lightnessGraph_})
    connect(graph, &CurveEditor::CurveEdited, this, &HlsWindow::CurvesEdited);
}

void HlsWindow::ShowHistogram(const HueHistogram& counts) {
  histogram_->SetCounts(counts);
}

void HlsWindow::MarkHue(std::optional<double> hue) {
  if (!hue) {
    huepoint_->hide();
    return;
  }
  // The x is rounded and then moved back by half the marker width, so a hue at x 90.4 puts the
  // 2-pixel marker at 89 and 90; y stays where the constructor put it.
  const int x = static_cast<int>(std::lround(hueGraph_->ToWidget({*hue, 0}).x()));
  huepoint_->move(x - kMarkerWidth / 2, huepoint_->y());
  huepoint_->show();
}

bool HlsWindow::InsertHuePoint(double hue) {
  // When the curve refuses the point, nothing is repainted and false is returned.
  if (!curves_.Hue.Insert(hue, HueCurves::kLevel)) return false;
  hueGraph_->update();
  return true;
}

void HlsWindow::ResetCurves() {
  // The curves change behind the editors, so each graph is repainted here; no CurvesEdited is
  // emitted.
  curves_.Reset();
  for (CurveEditor* graph : {hueGraph_, saturationGraph_, lightnessGraph_}) graph->update();
}

}  // namespace kalvinor
