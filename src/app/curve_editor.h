// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QWidget>

#include <vector>

#include "enhance/tone_curve.h"

namespace kalvinor {

// The graph on which a spline curve is edited: a right press inserts a point, Ctrl + left press
// removes the inner point under the pointer, a left drag moves the point under it, and a
// double click asks for the reset. The gamma and tone windows use it on 255 × 255 graphs, the
// Final page on its hue, saturation and lightness graphs. Drawn in the curve's own pixels,
// scaled to the widget.
class CurveEditor : public QWidget {
  Q_OBJECT
 public:
  // The lines drawn under the curve, in graph pixels.
  struct Guides {
    std::vector<double> verticals, horizontals;
    bool diagonal = false;
    QColor colour;
  };

  // Scaled so that the graph's longer side takes 256 pixels, or `pixelsPerUnit` when given.
  CurveEditor(const char* name, SplineCurve& curve, QWidget* parent = nullptr,
              double pixelsPerUnit = 0);

  // In place of the tonal grid (six lines each way and the diagonal, in grey).
  void SetGuides(Guides guides);

  // "Сгладить": one drawn segment per gap between points instead of the smooth 50.
  void SetLinearSpline(bool on);
  // A line drawn in red instead of the curve (the power law that overrules it), until the
  // curve is edited or reset; empty for none.
  void ShowOverride(std::vector<CurvePoint> line);

  // The widget position of a graph point, for tests and drawing.
  QPointF ToWidget(CurvePoint point) const;

 signals:
  // The pointer was released after a press on the graph: the curve may have changed.
  void CurveEdited();
  void ResetRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  CurvePoint ToGraph(QPointF position) const;
  double Scale() const;

  SplineCurve& curve_;
  Guides guides_;
  bool linear_ = false;
  bool pressed_ = false;
  int dragged_ = -1;
  std::vector<CurvePoint> override_;
};

}  // namespace kalvinor
