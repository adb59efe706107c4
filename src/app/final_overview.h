// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QWidget>

#include "common/bitmap24.h"

namespace kalvinor {

// "Overview": the whole final picture scaled into a small box, with the part the page's scroll
// box shows outlined. It paints from the picture's own bytes, so nothing of it reaches a save.
class FinalOverview : public QWidget {
  Q_OBJECT
 public:
  explicit FinalOverview(QWidget* parent = nullptr);

  // The picture (null for none) and, in its pixels, the part on view.
  void Show(const Bitmap24* picture, const QRect& visible);
  // Where the picture and the outline are drawn, in widget pixels; empty without a picture.
  QRect PictureArea() const;
  QRect Outline() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const Bitmap24* picture_ = nullptr;
  QRect visible_;
};

}  // namespace kalvinor
