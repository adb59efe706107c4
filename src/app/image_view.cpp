// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/image_view.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kalvinor {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
  // With tracking on, mouseMoveEvent also fires with no button held, so ImageMouseMoved reports
  // hover positions.
  setMouseTracking(true);
  setMinimumSize(160, 120);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Only the pointer is kept. The bitmap must stay alive while it is set, because painting reads its
// bytes directly.
void ImageView::SetBitmap(const Bitmap24* bitmap) {
  bitmap_ = bitmap;
  update();
  emit BitmapChanged();
}

void ImageView::SetFit(bool fit) {
  fit_ = fit;
  update();
}

void ImageView::SetOverlayText(const QString& text) {
  overlay_ = text;
  update();
}

void ImageView::SetMarks(const ImageMarks& marks) {
  marks_ = marks;
  update();
}

void ImageView::ScrollTo(const QPoint& image) {
  scrolledTo_ = image;
  update();
}

// Each axis takes the centre minus half the view and clamps it to 0..picture−view, then negates
// it. For a picture 1000 wide, a view 400 wide and a centre at 900: 900 − 200 = 700 is clamped to
// 600, giving −600 with the right edge flush. A picture narrower than the view gives 0.
QPoint ImageView::Origin() const {
  if (fit_ || !scrolledTo_ || !bitmap_) return {};
  const auto axis = [](int centre, int picture, int view) {
    return -std::clamp(centre - view / 2, 0, std::max(0, picture - view));
  };
  return {axis(scrolledTo_->x(), bitmap_->Width(), width()),
          axis(scrolledTo_->y(), bitmap_->Height(), height())};
}

QSize ImageView::sizeHint() const {
  // Without a picture, the hint falls back to 640×480; otherwise it is the picture's own size.
  if (!bitmap_ || bitmap_->Empty()) return {640, 480};
  return {bitmap_->Width(), bitmap_->Height()};
}

QRect ImageView::ImageRect() const {
  if (!bitmap_ || bitmap_->Empty()) return {};
  double a = 1.0;
  // The scale is the larger of the width and height ratios, so the whole picture fits. A 1280×960
  // picture in a 640×400 widget gives ratios 2 and 2.4, so a = 2.4 and the target is 533×400. A
  // picture smaller than the widget gets a < 1 and is enlarged. max(1, …) keeps a zero-sized
  // widget from dividing by 0.
  if (fit_) {
    a = std::max(static_cast<double>(bitmap_->Width()) / std::max(1, width()),
                 static_cast<double>(bitmap_->Height()) / std::max(1, height()));
    if (a <= 0) a = 1.0;
  }
  // zoom_ is cached as a side effect, so ToImage, which never calls ImageRect, uses the scale of
  // the last paint or ToWidget call.
  const_cast<ImageView*>(this)->zoom_ = a;
  return QRect(Origin(), QSize(static_cast<int>(std::lround(bitmap_->Width() / a)),
                               static_cast<int>(std::lround(bitmap_->Height() / a))));
}

// This truncates without clamping, so positions off the picture come out below 0 or past its size.
// At zoom 2.4, a widget x of 100 gives image x 240.
QPoint ImageView::ToImage(const QPointF& position) const {
  const QPointF p = position - Origin();
  return QPoint(static_cast<int>(p.x() * zoom_), static_cast<int>(p.y() * zoom_));
}

QPoint ImageView::ToWidget(const QPoint& image) const {
  ImageRect();  // brings the zoom up to date with the widget size
  return QPoint(static_cast<int>(std::lround(image.x() / zoom_)),
                static_cast<int>(std::lround(image.y() / zoom_))) +
         Origin();
}

QPointF ImageView::ToWidgetF(const QPointF& image) const {
  ImageRect();
  return image / zoom_ + QPointF(Origin());
}

// The far corner is mapped as topLeft plus size and then pulled in by one, matching QRect's
// inclusive right and bottom. At zoom 1, a 4-wide rectangle at 10 spans widget 10..13.
QRect ImageView::ToWidget(const QRect& image) const {
  return QRect(ToWidget(image.topLeft()),
               ToWidget(image.topLeft() + QPoint(image.width(), image.height())))
      .adjusted(0, 0, -1, -1);
}

void ImageView::PaintMarks(QPainter& painter) const {
  painter.setBrush(Qt::NoBrush);
  // The moving outlines invert what is under them, as an exclusive-or outline would.
  painter.setCompositionMode(QPainter::CompositionMode_Difference);
  painter.setPen(QPen(Qt::white, 1));
  // These two are drawn in white under Difference, so they invert what lies beneath them.
  for (const QRect& r : {marks_.outline, marks_.rubberBand})
    if (!r.isEmpty()) painter.drawRect(ToWidget(r));
  // Each inverted rectangle is differenced with its own colour instead of white.
  for (const InvertedRect& r : marks_.inverted) {
    painter.setPen(QPen(r.colour, 1));
    if (!r.rect.isEmpty()) painter.drawRect(ToWidget(r.rect));
  }
  painter.setPen(QPen(Qt::white, 1));
  // Everything after this is drawn opaque again.
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (!marks_.window.isEmpty()) {
    const QRect r = ToWidget(marks_.window);
    painter.drawRect(r);
    painter.drawEllipse(r.center(), 5, 5);
  }
  if (marks_.feature) {
    const QPoint c = ToWidget(marks_.featureAt);
    if (marks_.featureCircle) painter.drawEllipse(c, 15, 15);
    // The white brush fills the radius-1 dot. It is reset to NoBrush below, so the later boxes and
    // circles stay hollow.
    painter.setBrush(Qt::white);
    painter.drawEllipse(c, 1, 1);
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::yellow, 1));
  for (const QLineF& zone : marks_.zones)
    painter.drawLine(QLineF(ToWidgetF(zone.p1()), ToWidgetF(zone.p2())));
  if (!marks_.pointBox.isEmpty()) {
    const QRect r = ToWidget(marks_.pointBox);
    painter.drawRect(r);
    if (marks_.pointBoxCrossed) {
      painter.setPen(QPen(Qt::red, 2));
      painter.drawLine(r.topLeft(), r.bottomRight());
      painter.drawLine(r.topRight(), r.bottomLeft());
    }
  }
  painter.setPen(QPen(Qt::yellow, 1));
  if (!marks_.eventBox.isEmpty()) painter.drawRect(ToWidget(marks_.eventBox));
  for (const QPoint& at : marks_.eventCircles) painter.drawEllipse(ToWidget(at), 20, 20);
  const int ascent = painter.fontMetrics().ascent();
  for (const PointMark& p : marks_.points) {
    // A valid colour wins first, then yellow for a selected point, and white otherwise.
    painter.setPen(p.colour.isValid() ? p.colour
                   : p.selected       ? QColor(Qt::yellow)
                                      : QColor(Qt::white));
    painter.drawEllipse(ToWidget(p.at), 3, 3);
    // Integer halving centres the box on the point: a box of 15 puts its corner 7 pixels up and
    // left.
    const QPoint corner = p.at - QPoint(p.box / 2, p.box / 2);
    painter.drawRect(ToWidget(QRect(corner, QSize(p.box, p.box))));
    // Boldness is set for every point, so a selected point's bold face does not carry over to the
    // next one.
    QFont font = painter.font();
    font.setBold(p.selected);
    painter.setFont(font);
    // Texts are placed by their top-left corner, as on a canvas.
    const QPoint text = p.numberAtCentre ? p.at : QPoint(corner.x(), p.at.y() - 8);
    // drawText takes a baseline, so the ascent is added to place the text by its top; the 2 pixels
    // keep it off the box edge.
    painter.drawText(ToWidget(text) + QPoint(2, ascent), QString::number(p.number));
    if (!p.above.isEmpty())
      painter.drawText(ToWidget(corner - QPoint(0, 16)) + QPoint(2, ascent), p.above);
  }
}

void ImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Filled first, so any area not covered by the picture shows the window colour.
  painter.fillRect(rect(), palette().window());
  const QRect target = ImageRect();
  if (!target.isEmpty()) {
    // The QImage wraps the bitmap's bytes and stride without copying them, and lives only for this
    // paint.
    const QImage image(bitmap_->Data(), bitmap_->Width(), bitmap_->Height(), bitmap_->Stride(),
                       QImage::Format_BGR888);
    // Smoothing is used only when the picture is shrunk, that is when image pixels per screen
    // pixel exceed 1.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ > 1.0);
    painter.drawImage(target, image);
  }
  if (!target.isEmpty()) {
    painter.setClipRect(target);  // zone borders run on past the picture
    PaintMarks(painter);
    painter.setClipping(false);
  }
  // The overlay is drawn last and unclipped, in widget pixels, so it neither scrolls nor scales.
  if (!overlay_.isEmpty()) {
    painter.setPen(Qt::yellow);
    painter.drawText(QPoint(0, 10 + painter.fontMetrics().ascent()), overlay_);
  }
}

// Coordinates are converted to image pixels before emitting and are not clamped to the picture.
void ImageView::mousePressEvent(QMouseEvent* event) {
  const QPoint p = ToImage(event->position());
  emit ImageClicked(p.x(), p.y(), event->button());
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = ToImage(event->position());
  emit ImageMouseMoved(p.x(), p.y());
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = ToImage(event->position());
  emit ImageReleased(p.x(), p.y(), event->button());
}

}  // namespace kalvinor
