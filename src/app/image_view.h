// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QLineF>
#include <QWidget>

#include <optional>
#include <vector>

#include "common/bitmap24.h"

namespace kalvinor {

// An alignment point: circle of radius 3, the square of its box and its number.
struct PointMark {
  QPoint at;
  int box = 0;
  int number = 0;
  bool selected = false;        // drawn in yellow, the number bold
  QColor colour;                // other than white (or the selection's yellow) when valid
  QString above;                // written 16 pixels above the box's top-left corner
  bool numberAtCentre = false;  // the number at the point instead of beside the box
};

// A rectangle drawn inverting in a colour, as an exclusive-or pen of that colour would draw it.
struct InvertedRect {
  QRect rect;
  QColor colour;
};

// Marks drawn over the image, in image pixels. Empty rectangles are not drawn.
struct ImageMarks {
  QRect outline;         // the box following the mouse (inverted, so it shows on any background)
  QRect rubberBand;      // a rectangle being dragged (inverted as well)
  QRect window;          // the registered window: white square, small circle at its centre
  bool feature = false;  // white dot at featureAt, with a radius-15 circle when featureCircle
  bool featureCircle = false;
  QPoint featureAt;
  std::vector<PointMark> points;
  std::vector<QLineF> zones;         // borders of the points' zones, in yellow
  QRect pointBox;                    // the point the per-point graph shows, in yellow
  bool pointBoxCrossed = false;      // ... crossed out: that point is left out of the stack
  QRect eventBox;                    // the box sigma events are recorded in (or out of), in yellow
  std::vector<QPoint> eventCircles;  // recorded sigma events: radius-20 yellow circles
  std::vector<InvertedRect> inverted;
};

// Shows a Bitmap24 as it is (no copy: the widget paints straight from the bitmap's bytes),
// either at its own size or scaled to fit the widget. Text and marks are drawn, never burnt in.
class ImageView : public QWidget {
  Q_OBJECT
 public:
  explicit ImageView(QWidget* parent = nullptr);

  void SetBitmap(const Bitmap24* bitmap);
  const Bitmap24* bitmap() const { return bitmap_; }
  void SetFit(bool fit);
  // Shown at its own size, a bitmap larger than the view scrolls so that this image point sits
  // at the view's centre, as far as the picture reaches (until set: the top-left corner).
  void ScrollTo(const QPoint& image);
  void SetOverlayText(const QString& text);
  void SetMarks(const ImageMarks& marks);
  const ImageMarks& Marks() const { return marks_; }
  // Widget position of an image pixel (its top-left corner).
  QPoint ToWidget(const QPoint& image) const;
  // Display scale: image pixels per screen pixel (1 unless fitted).
  double Zoom() const { return zoom_; }
  QSize sizeHint() const override;

 signals:
  void ImageClicked(int x, int y, Qt::MouseButton button);
  void ImageMouseMoved(int x, int y);
  void ImageReleased(int x, int y, Qt::MouseButton button);
  // SetBitmap was called: the bitmap, or the frame it holds, may be another one.
  void BitmapChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QRect ImageRect() const;
  // The widget position of the picture's top-left corner: 0, or negative when scrolled.
  QPoint Origin() const;
  QPoint ToImage(const QPointF& position) const;
  QRect ToWidget(const QRect& image) const;
  QPointF ToWidgetF(const QPointF& image) const;
  void PaintMarks(QPainter& painter) const;

  const Bitmap24* bitmap_ = nullptr;
  bool fit_ = true;
  double zoom_ = 1.0;
  std::optional<QPoint> scrolledTo_;
  QString overlay_;
  ImageMarks marks_;
};

}  // namespace kalvinor
