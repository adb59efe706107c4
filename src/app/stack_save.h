// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include "app/window_context.h"

namespace kalvinor {

// The Stack page's save (SaveButton, dialog "SaveDialog1"): the stack as BMP, JPEG, FITS 16 or
// 32 bits, the special calibration FITS, 16-bit TIFF or 16-bit PNG. The dialog starts on the
// type stored last ("LastStacksavetype") and keeps the item chosen for the next save.
class StackSave : public QObject {
  Q_OBJECT
 public:
  explicit StackSave(const WindowContext& context);

  // Saves the stack as the dialog's filter item (1..7) asks; true when it was written.
  bool SaveStackTo(const QString& path, int filterIndex);
  // The item the dialog shows first.
  int FilterIndex();

 public slots:
  void SaveButtonClick();
  // The final page saved: a dialog left on a FITS item starts on BMP again.
  void FinalSaved();

 private:
  const WindowContext context_;
  int filterIndex_ = 0;  // 0: not yet taken from the store
};

}  // namespace kalvinor
