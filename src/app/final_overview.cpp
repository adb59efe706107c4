// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/final_overview.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kalvinor {

namespace {

// The overview always has this fixed 240x180 size, set in the constructor.
constexpr int kBoxWidth = 240, kBoxHeight = 180;

}  // namespace

FinalOverview::FinalOverview(QWidget* parent) : QWidget(parent) {
  setObjectName("Overview");
  setFixedSize(kBoxWidth, kBoxHeight);
}

// Only the pointer is kept, so the picture has to stay alive until the next Show replaces it.
void FinalOverview::Show(const Bitmap24* picture, const QRect& visible) {
  picture_ = picture;
  visible_ = visible;
  update();
}

QRect FinalOverview::PictureArea() const {
  if (!picture_ || picture_->Empty()) return {};
  // Uses one scale for both sides, the smaller ratio, and centres the result. For example,
  // 1200x600 in 240x180 gives r = 0.2, a 240x120 area at (0,30). Each side is at least one pixel.
  const double r =
      std::min(double(width()) / picture_->Width(), double(height()) / picture_->Height());
  const QSize size(std::max(1, int(std::lround(picture_->Width() * r))),
                   std::max(1, int(std::lround(picture_->Height() * r))));
  return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

QRect FinalOverview::Outline() const {
  const QRect area = PictureArea();
  if (area.isEmpty() || visible_.isEmpty()) return {};
  const double r = double(area.width()) / picture_->Width();
  // Maps a picture pixel into widget pixels with the same scale and offset as PictureArea.
  const auto at = [&](int x, int y) {
    return area.topLeft() + QPoint(int(std::lround(x * r)), int(std::lround(y * r)));
  };
  const QRect inside = visible_ & QRect(0, 0, picture_->Width(), picture_->Height());
  // The far corner is one past the end, less (1,1), because a QRect built from two points includes
  // both. For example, (300,200,640,480) in 1200x600 is clipped to (300,200,640,400) and drawn
  // from (60,70) to (187,149).
  return QRect(at(inside.left(), inside.top()),
               at(inside.left() + inside.width(), inside.top() + inside.height()) - QPoint(1, 1));
}

void FinalOverview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const QRect area = PictureArea();
  if (area.isEmpty()) return;
  // Wraps the picture's bytes for the duration of this paint only, read in blue-green-red byte
  // order.
  const QImage image(picture_->Data(), picture_->Width(), picture_->Height(), picture_->Stride(),
                     QImage::Format_BGR888);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(area, image);
  painter.setPen(QPen(Qt::yellow, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(Outline());
}

}  // namespace kalvinor
