// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/curve_editor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace kalvinor {

namespace {

constexpr int kBorder = 4;     // pixels around the graph, so the end points show whole
constexpr int kGridLines = 6;  // 0, 51, … 255 on the tonal graphs

}  // namespace

CurveEditor::CurveEditor(const char* name, SplineCurve& curve, QWidget* parent,
                         double pixelsPerUnit)
    : QWidget(parent), curve_(curve) {
  setObjectName(name);
  // With no scale given, the longer side maps to 256 pixels: a 255 × 255 graph gets 256 / 255, so
  // a widget of 256 + 8 + 1 = 265 pixels each way.
  const int side = static_cast<int>(std::max(curve.Width(), curve.Height()));
  const double scale = pixelsPerUnit > 0 ? pixelsPerUnit : 256.0 / side;
  for (int i = 0; i < kGridLines; ++i) {
    guides_.verticals.push_back(curve_.Width() * i / (kGridLines - 1));
    guides_.horizontals.push_back(curve_.Height() * i / (kGridLines - 1));
  }
  guides_.diagonal = true;
  guides_.colour = QColor(192, 192, 192);
  // The extra pixel lets the guide at the far edge, x = Width, land inside the widget.
  setFixedSize(static_cast<int>(curve.Width() * scale) + 2 * kBorder + 1,
               static_cast<int>(curve.Height() * scale) + 2 * kBorder + 1);
  // With tracking off, move events arrive only while a button is held, so a drag always follows a
  // press.
  setMouseTracking(false);
}

// The scale is derived back from the widget's size: (265 − 9) / 255 for the example above. The
// smaller axis ratio is used so both axes share one scale.
double CurveEditor::Scale() const {
  return std::min((width() - 2 * kBorder - 1) / curve_.Width(),
                  (height() - 2 * kBorder - 1) / curve_.Height());
}

// Graph y runs downward like the widget's, so the diagonal from (0, Height) to (Width, 0) goes
// bottom-left to top-right.
QPointF CurveEditor::ToWidget(CurvePoint point) const {
  return {kBorder + point.x * Scale(), kBorder + point.y * Scale()};
}

// Clamped, so a drag past the border pins the point to the graph's edge instead of leaving it.
CurvePoint CurveEditor::ToGraph(QPointF position) const {
  return {std::clamp((position.x() - kBorder) / Scale(), 0.0, curve_.Width()),
          std::clamp((position.y() - kBorder) / Scale(), 0.0, curve_.Height())};
}

void CurveEditor::SetGuides(Guides guides) {
  guides_ = std::move(guides);
  update();
}

void CurveEditor::SetLinearSpline(bool on) {
  linear_ = on;
  update();
}

void CurveEditor::ShowOverride(std::vector<CurvePoint> line) {
  override_ = std::move(line);
  update();
}

void CurveEditor::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(guides_.colour, 1));
  for (double x : guides_.verticals)
    painter.drawLine(ToWidget({x, 0}), ToWidget({x, curve_.Height()}));
  for (double y : guides_.horizontals)
    painter.drawLine(ToWidget({0, y}), ToWidget({curve_.Width(), y}));
  if (guides_.diagonal)
    painter.drawLine(ToWidget({0, curve_.Height()}), ToWidget({curve_.Width(), 0}));

  // Joins the points with straight segments. The curve's smoothness comes from how many points
  // Polyline returns.
  auto path = [this](const std::vector<CurvePoint>& line) {
    QPainterPath p;
    for (size_t i = 0; i < line.size(); ++i)
      i == 0 ? p.moveTo(ToWidget(line[i])) : p.lineTo(ToWidget(line[i]));
    return p;
  };
  // While an override is shown, the curve and its point handles are not drawn at all.
  if (!override_.empty()) {
    painter.setPen(QPen(Qt::red, 1.5));
    painter.drawPath(path(override_));
    return;
  }
  painter.setPen(QPen(Qt::black, 1.5));
  painter.drawPath(path(curve_.Polyline(linear_)));
  painter.setBrush(Qt::black);
  for (const CurvePoint& p : curve_.Points())
    painter.drawRect(QRectF(ToWidget(p) - QPointF(2.5, 2.5), QSizeF(5, 5)));
}

void CurveEditor::mousePressEvent(QMouseEvent* event) {
  const CurvePoint at = ToGraph(event->position());
  pressed_ = true;
  // Reset on every press, so right presses and Ctrl presses never start a drag. A negative index
  // makes later moves do nothing.
  dragged_ = -1;
  if (event->button() == Qt::RightButton) {
    curve_.Insert(at.x, at.y);
  } else if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
    curve_.DeleteNear(at.x, at.y);
  } else if (event->button() == Qt::LeftButton) {
    dragged_ = curve_.PointNear(at.x, at.y);
  }
  update();
}

void CurveEditor::mouseMoveEvent(QMouseEvent* event) {
  if (dragged_ < 0) return;
  const CurvePoint at = ToGraph(event->position());
  curve_.Move(dragged_, at.x, at.y);
  // Once a point moves, the curve rules again and the override line is dropped.
  override_.clear();
  update();
}

void CurveEditor::mouseReleaseEvent(QMouseEvent*) {
  // Qt follows a double click with a release. pressed_ is cleared by the double click, so that
  // release does not report an edit after the reset.
  if (!pressed_) return;
  pressed_ = false;
  dragged_ = -1;
  override_.clear();
  update();
  emit CurveEdited();
}

void CurveEditor::mouseDoubleClickEvent(QMouseEvent*) {
  // Clears pressed_ so the release that follows sends no CurveEdited.
  pressed_ = false;
  override_.clear();
  emit ResetRequested();
}

}  // namespace kalvinor
