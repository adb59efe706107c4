// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/fft_window.h"

#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "align/alignment_feature.h"

namespace kalvinor {

namespace {
constexpr int kPictureSide = 256;
}

// Qt::Tool makes it a floating tool window that stays with its parent.
FFTWindow::FFTWindow(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName("FFTWindow");
  auto* layout = new QVBoxLayout(this);
  picture_ = new QLabel;
  picture_->setObjectName("imgFFT");
  picture_->setFixedSize(kPictureSide, kPictureSide);
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setStyleSheet("background: black; color: white");
  layout->addWidget(picture_);
  recalc_ = new QPushButton("Recalc FFT");
  recalc_->setObjectName("RecalcFFTbutton");
  layout->addWidget(recalc_);
  // The caption starts at a 32 box, and the label starts at its placeholder text, until results
  // are shown.
  SetBoxSize(32);
  ShowPicture(Bitmap24());
}

void FFTWindow::SetBoxSize(int size) {
  setWindowTitle(QString::fromStdString(FFTWindowCaption(size)));
}

void FFTWindow::ShowPicture(const Bitmap24& picture) {
  hasPicture_ = !picture.Empty();
  if (!hasPicture_) {
    picture_->setPixmap(QPixmap());
    picture_->setText(" Not defined ");
    return;
  }
  // The QImage wraps the bitmap's bytes as BGR rows. scaled() returns a new image, so the pixmap
  // no longer refers to `picture` after return.
  const QImage image(picture.Data(), picture.Width(), picture.Height(), picture.Stride(),
                     QImage::Format_BGR888);
  // Small boxes are enlarged pixel by pixel so that the peak stays a sharp cell.
  picture_->setPixmap(QPixmap::fromImage(
      image.scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio, Qt::FastTransformation)));
}

void FFTWindow::closeEvent(QCloseEvent* event) {
  // Accepting lets the window close; Closed lets the owner react, for example by unchecking what
  // opened it.
  event->accept();
  emit Closed();
}

}  // namespace kalvinor
