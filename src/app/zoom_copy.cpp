// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/zoom_copy.h"

#include <QImage>
#include <QPainter>

#include "common/bitmap24.h"

namespace kalvinor {

QPixmap ZoomCopy(const Bitmap24& frame, int x, int y) {
  constexpr int kSide = 255;
  QPixmap zoom(kSide, kSide);
  zoom.fill(Qt::black);
  QPainter painter(&zoom);
  // An empty frame leaves only the black fill and the circle.
  if (frame.Width() > 0 && frame.Height() > 0) {
    const QImage image(frame.Data(), frame.Width(), frame.Height(), frame.Stride(),
                       QImage::Format_BGR888);
    // The source square starts 128 pixels left of and above the point: for x = 10 it starts at
    // -118, and the part outside the frame stays black.
    painter.drawImage(QRect(0, 0, kSide, kSide), image, QRect(x - 128, y - 128, 256, 256));
  }
  painter.setPen(Qt::yellow);
  painter.drawEllipse(QPoint(kSide / 2, kSide / 2), 5, 5);
  return zoom;
}

}  // namespace kalvinor
