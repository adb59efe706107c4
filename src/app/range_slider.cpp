// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/range_slider.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kalvinor {

namespace {

constexpr int kHandle = 6;  // half width of a handle

}  // namespace

RangeSlider::RangeSlider(const char* name, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  // The minimum width gives the track at least 256 pixels between the two half handles.
  setMinimumSize(256 + 2 * kHandle, 22);
  setFocusPolicy(Qt::ClickFocus);
}

// min is clamped first and max is then clamped to at least min. So SetPositions(900, 100) yields
// 900 and 900.
void RangeSlider::SetPositions(int minPosition, int maxPosition) {
  min_ = std::clamp(minPosition, 0, kScale);
  max_ = std::clamp(maxPosition, min_, kScale);
  update();
}

// Maps 0..kScale onto kHandle .. width - kHandle - 1. At width 268 the span is 255, so position
// 512 lands at 6 + lround(127.5) = 134.
int RangeSlider::ToWidget(int position) const {
  return kHandle +
         static_cast<int>(std::lround(double(position) / kScale * (width() - 2 * kHandle - 1)));
}

// Inverse of ToWidget, clamped so that presses on the margins reach 0 or kScale.
int RangeSlider::ToPosition(double x) const {
  return std::clamp(
      static_cast<int>(std::lround((x - kHandle) / (width() - 2 * kHandle - 1) * kScale)), 0,
      kScale);
}

void RangeSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int mid = height() / 2;
  painter.fillRect(QRect(kHandle, mid - 2, width() - 2 * kHandle, 4), QColor(200, 200, 200));
  // The highlighted strip runs between the two handles.
  painter.fillRect(QRect(ToWidget(min_), mid - 2, ToWidget(max_) - ToWidget(min_), 4),
                   palette().highlight());
  painter.setBrush(palette().button());
  painter.setPen(palette().shadow().color());
  for (int position : {min_, max_})
    painter.drawRect(QRect(ToWidget(position) - kHandle, 2, 2 * kHandle, height() - 5));
}

void RangeSlider::mousePressEvent(QMouseEvent* event) {
  const int at = ToPosition(event->position().x());
  // The nearer handle; on a tie the one the pointer lies beyond.
  held_ = std::abs(at - min_) < std::abs(at - max_) || (min_ == max_ && at < min_) ? 1 : 2;
  // The chosen handle jumps to the press at once, and Dragged is emitted.
  mouseMoveEvent(event);
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event) {
  // Moves without a preceding press change nothing.
  if (!held_) return;
  const int at = ToPosition(event->position().x());
  // A dragged handle stops at the other one and never crosses it.
  if (held_ == 1)
    min_ = std::min(at, max_);
  else
    max_ = std::max(at, min_);
  update();
  emit Dragged(min_, max_);
}

void RangeSlider::mouseReleaseEvent(QMouseEvent*) {
  // A release that did not follow a press emits nothing.
  if (!held_) return;
  held_ = 0;
  emit Released();
}

}  // namespace kalvinor
