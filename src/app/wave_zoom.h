// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>

#include <optional>

#include "app/tool_window.h"

class QLabel;

namespace kalvinor {

class Bitmap24;

// The Wavelets page's zoom window: the 128 × 128 pixels of the processed image around a centre,
// enlarged to 250 × 250. A move of the pointer with Ctrl held sets the centre; while none is
// set the window follows the pointer wherever the whole square lies inside the image.
class WaveZoom : public ToolWindow {
  Q_OBJECT
 public:
  // `image` is the processed image; it must outlive this.
  WaveZoom(QWidget* mainWindow, const Bitmap24& image);

  // The pointer is over image pixel (x, y); `ctrl` when Ctrl is held.
  void PointerMoved(int x, int y, bool ctrl);
  // The image was drawn again: the square around the centre follows it.
  void Refresh();

 private:
  void ShowAround(QPoint at);

  const Bitmap24& image_;
  QLabel* zoomed_;
  std::optional<QPoint> centre_;
};

}  // namespace kalvinor
