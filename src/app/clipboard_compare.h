// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include "common/bitmap24.h"

namespace kalvinor {

struct WaveletsPage;

// The developer controls that compare the processed image with a copy of it: "Копировать в
// буфер обмена" puts the image on the clipboard and keeps the copy (ClipTemp), "Различия с
// буфером обмена" shows where the image now differs from the copy, and "Переключить на:" shows
// the image or the copy. Only the view shows these: the processed image, which the saves
// write, is never painted over.
class ClipboardCompare : public QObject {
  Q_OBJECT
 public:
  // `processImage` is the last render (what the original kept as Tempimage2).
  ClipboardCompare(const WaveletsPage& page, const Bitmap24& processImage);

 public slots:
  void ClipcopyClick();
  void DifferClick();
  void RadioGroup1Click(int item);
  // The page showed a new render: the switch goes back to the current image.
  void Rendered();

 private:
  void EnableButtons();

  const WaveletsPage& page_;
  const Bitmap24& image_;
  Bitmap24 clipTemp_;
  Bitmap24 difference_;
};

}  // namespace kalvinor
