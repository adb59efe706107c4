// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/image_view.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kalvinor {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setMinimumSize(160, 120);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ImageView::SetBitmap(const Bitmap24* bitmap) {
  bitmap_ = bitmap;
  update();
}

void ImageView::SetFit(bool fit) {
  fit_ = fit;
  update();
}

void ImageView::SetOverlayText(const QString& text) {
  overlay_ = text;
  update();
}

QSize ImageView::sizeHint() const {
  if (!bitmap_ || bitmap_->Empty()) return {640, 480};
  return {bitmap_->Width(), bitmap_->Height()};
}

QRect ImageView::ImageRect() const {
  if (!bitmap_ || bitmap_->Empty()) return {};
  double a = 1.0;
  if (fit_) {
    a = std::max(static_cast<double>(bitmap_->Width()) / std::max(1, width()),
                 static_cast<double>(bitmap_->Height()) / std::max(1, height()));
    if (a <= 0) a = 1.0;
  }
  const_cast<ImageView*>(this)->zoom_ = a;
  return QRect(0, 0, static_cast<int>(std::lround(bitmap_->Width() / a)),
               static_cast<int>(std::lround(bitmap_->Height() / a)));
}

QPoint ImageView::ToImage(const QPointF& position) const {
  return QPoint(static_cast<int>(position.x() * zoom_), static_cast<int>(position.y() * zoom_));
}

void ImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const QRect target = ImageRect();
  if (!target.isEmpty()) {
    const QImage image(bitmap_->Data(), bitmap_->Width(), bitmap_->Height(), bitmap_->Stride(),
                       QImage::Format_BGR888);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ > 1.0);
    painter.drawImage(target, image);
  }
  if (!overlay_.isEmpty()) {
    painter.setPen(Qt::yellow);
    painter.drawText(QPoint(0, 10 + painter.fontMetrics().ascent()), overlay_);
  }
}

void ImageView::mousePressEvent(QMouseEvent* event) {
  const QPoint p = ToImage(event->position());
  emit ImageClicked(p.x(), p.y(), event->button());
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = ToImage(event->position());
  emit ImageMouseMoved(p.x(), p.y());
}

}  // namespace kalvinor
