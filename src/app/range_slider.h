// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace kalvinor {

// A slider with two handles, min and max, on positions 0..1024; the min handle stays at or
// left of the max handle.
class RangeSlider : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kScale = 1024;

  explicit RangeSlider(const char* name, QWidget* parent = nullptr);

  int MinPosition() const { return min_; }
  int MaxPosition() const { return max_; }
  // Moves the handles without signals.
  void SetPositions(int minPosition, int maxPosition);
  // The widget x of a position, for tests.
  int ToWidget(int position) const;

 signals:
  // The user moves a handle.
  void Dragged(int minPosition, int maxPosition);
  // The user let go.
  void Released();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int ToPosition(double x) const;

  int min_ = 0, max_ = kScale;
  int held_ = 0;  // 1 the min handle, 2 the max handle
};

}  // namespace kalvinor
