// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/wave_zoom.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "common/bitmap24.h"

namespace kalvinor {

namespace {

constexpr int kHalf = 64;    // the square is 128 × 128 image pixels
constexpr int kShown = 250;  // ... shown at 250 × 250

}  // namespace

WaveZoom::WaveZoom(QWidget* mainWindow, const Bitmap24& image)
    : ToolWindow(mainWindow, "WaveZoom", "Zoom"), image_(image), zoomed_(new QLabel) {
  zoomed_->setObjectName("Zoomimage2");
  zoomed_->setFixedSize(kShown, kShown);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(zoomed_);
}

// Ctrl fixes the centre even while the window is hidden, and once it is fixed the pointer no
// longer moves the view. Without a centre, the pointer is followed only strictly inside a 64-pixel
// margin: on a 500 × 400 image, x from 65 to 435 and y from 65 to 335.
void WaveZoom::PointerMoved(int x, int y, bool ctrl) {
  if (ctrl) centre_ = QPoint(x, y);
  if (!isVisible()) return;
  if (centre_) {
    ShowAround(*centre_);
    return;
  }
  if (kHalf < x && x < image_.Width() - kHalf && kHalf < y && y < image_.Height() - kHalf)
    ShowAround(QPoint(x, y));
}

void WaveZoom::Refresh() {
  if (isVisible() && centre_) ShowAround(*centre_);
}

void WaveZoom::ShowAround(QPoint at) {
  if (image_.Empty()) return;
  // The QImage wraps the bitmap's memory without copying, and copy() takes its own pixels, so the
  // wrapper is needed only for this call.
  const QImage image(image_.Data(), image_.Width(), image_.Height(), image_.Stride(),
                     QImage::Format_BGR888);
  // A centre near an edge shows black beyond it rather than reading past the image.
  const QImage square = image.copy(at.x() - kHalf, at.y() - kHalf, 2 * kHalf, 2 * kHalf);
  zoomed_->setPixmap(QPixmap::fromImage(square.scaled(kShown, kShown)));
}

}  // namespace kalvinor
