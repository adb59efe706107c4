// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/clipboard_compare.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QImage>
#include <QPushButton>

#include "app/image_view.h"
#include "app/pages.h"
#include "enhance/preview_difference.h"

namespace kalvinor {

// The page and image are held by reference, so each click sees the latest render; both must
// outlive this object.
ClipboardCompare::ClipboardCompare(const WaveletsPage& page, const Bitmap24& processImage)
    : page_(page), image_(processImage) {
  connect(page.Clipcopy, &QAbstractButton::clicked, this, &ClipboardCompare::ClipcopyClick);
  connect(page.Differ, &QAbstractButton::clicked, this, &ClipboardCompare::DifferClick);
  connect(page.RadioGroup1, &QButtonGroup::idClicked, this, &ClipboardCompare::RadioGroup1Click);
}

void ClipboardCompare::ClipcopyClick() {
  if (image_.Empty()) return;
  // The copy is kept by value, so later renders into the image leave it unchanged for the
  // difference and the switch.
  clipTemp_ = image_;
  // The QImage only wraps the copy's bytes as BGR rows with the bitmap's stride; copy() gives the
  // clipboard its own pixels.
  const QImage picture(clipTemp_.Data(), clipTemp_.Width(), clipTemp_.Height(), clipTemp_.Stride(),
                       QImage::Format_BGR888);
  QApplication::clipboard()->setImage(picture.copy());
  EnableButtons();
}

void ClipboardCompare::DifferClick() {
  if (clipTemp_.Empty() || image_.Empty()) return;
  // Kept as a member because the view is handed a pointer to it that must stay valid after this
  // returns.
  difference_ = PreviewDifference(image_, clipTemp_);
  page_.ProcessImage->SetBitmap(&difference_);
}

void ClipboardCompare::RadioGroup1Click(int item) {
  // Id 1 shows the copy only when one exists; every other case shows the current image.
  page_.ProcessImage->SetBitmap(item == 1 && !clipTemp_.Empty() ? &clipTemp_ : &image_);
  EnableButtons();
}

void ClipboardCompare::Rendered() {
  // setChecked emits no idClicked, so the view keeps the new render and only the buttons are
  // updated.
  page_.RadioGroup1->button(0)->setChecked(true);
  EnableButtons();
}

void ClipboardCompare::EnableButtons() {
  // Copying and differencing are offered only while the view shows the current image, not the
  // copy.
  const bool current = page_.RadioGroup1->checkedId() != 1;
  page_.Clipcopy->setEnabled(current);
  page_.Differ->setEnabled(current && !clipTemp_.Empty());
  // The box holding the switch stays disabled until a copy exists.
  static_cast<QWidget*>(page_.RadioGroup1->parent())->setEnabled(!clipTemp_.Empty());
}

}  // namespace kalvinor
