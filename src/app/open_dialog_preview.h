// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QFileDialog;
class QLabel;

namespace kalvinor {

// The open dialog's preview pane ("Addbitmappreview"): the first frame of the file under the
// cursor, scaled to fit with its proportions kept, and a line of facts under it.
class OpenDialogPreview : public QWidget {
  Q_OBJECT
 public:
  // Puts a pane beside the dialog's file list; it follows the current file.
  static OpenDialogPreview* AttachTo(QFileDialog& dialog);

  void Show(const QString& path);
  QLabel* picture() const { return picture_; }
  QLabel* label() const { return label_; }

 private:
  explicit OpenDialogPreview(QWidget* parent);
  QLabel* picture_;
  QLabel* label_;
};

}  // namespace kalvinor
