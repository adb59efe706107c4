// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "common/bitmap24.h"

namespace kalvinor {

// Shows a Bitmap24 as it is (no copy: the widget paints straight from the bitmap's bytes),
// either at its own size or scaled to fit the widget. Text overlays are drawn, never burnt in.
class ImageView : public QWidget {
  Q_OBJECT
 public:
  explicit ImageView(QWidget* parent = nullptr);

  void SetBitmap(const Bitmap24* bitmap);
  void SetFit(bool fit);
  void SetOverlayText(const QString& text);
  // Display scale: image pixels per screen pixel (1 unless fitted).
  double Zoom() const { return zoom_; }
  QSize sizeHint() const override;

 signals:
  void ImageClicked(int x, int y, Qt::MouseButton button);
  void ImageMouseMoved(int x, int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QRect ImageRect() const;
  QPoint ToImage(const QPointF& position) const;

  const Bitmap24* bitmap_ = nullptr;
  bool fit_ = true;
  double zoom_ = 1.0;
  QString overlay_;
};

}  // namespace kalvinor
