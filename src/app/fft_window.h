// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "common/bitmap24.h"

class QLabel;
class QPushButton;

namespace kalvinor {

// The floating FFT window: the correlation surface of the last registration (or the reference
// spectrum), zero shift in the centre, and the button that recomputes the reference.
class FFTWindow : public QWidget {
  Q_OBJECT
 public:
  explicit FFTWindow(QWidget* parent);

  // Caption for the box side.
  void SetBoxSize(int size);
  // An empty picture shows " Not defined ".
  void ShowPicture(const Bitmap24& picture);
  bool HasPicture() const { return hasPicture_; }
  QPushButton* RecalcButton() const { return recalc_; }

 signals:
  // The user closed the window.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* picture_;
  QPushButton* recalc_;
  bool hasPicture_ = false;
};

}  // namespace kalvinor
