// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/open_dialog_preview.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "input/file_preview.h"

namespace kalvinor {

namespace {

// The preview picture has this fixed size, and the frame is scaled to fit inside it with its
// proportions kept. For example, a 640 × 480 frame is scaled by 220 / 640, which gives 220 × 165.
constexpr int kPaneWidth = 220;
constexpr int kPaneHeight = 180;

}  // namespace

OpenDialogPreview::OpenDialogPreview(QWidget* parent) : QWidget(parent) {
  setObjectName("Addbitmappreview");
  auto* layout = new QVBoxLayout(this);
  picture_ = new QLabel;
  picture_->setObjectName("AddbitmappreviewImage");
  picture_->setFixedSize(kPaneWidth, kPaneHeight);
  picture_->setAlignment(Qt::AlignCenter);
  // The black background fills the part of the fixed pane that a scaled frame of other proportions
  // leaves empty.
  picture_->setStyleSheet("background: black");
  layout->addWidget(picture_);
  label_ = new QLabel;
  label_->setObjectName("AddbitmappreviewLabel");
  label_->setWordWrap(true);
  label_->setFixedWidth(kPaneWidth);
  layout->addWidget(label_);
  // The stretch keeps the picture and its label at the top of the pane when the dialog is taller
  // than both together.
  layout->addStretch();
}

OpenDialogPreview* OpenDialogPreview::AttachTo(QFileDialog& dialog) {
  // Only Qt's own dialog can take a pane; the desktop's would hide it.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The dialog is the pane's parent, so the pane is deleted with the dialog and the caller never
  // frees it.
  auto* pane = new OpenDialogPreview(&dialog);
  // When the dialog's layout is a grid, the pane goes into a new column to the right of all
  // existing columns and spans every row. With any other layout the pane is still created and
  // connected, but it is not placed in that layout.
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
  // currentChanged also fires for folders and for paths that do not exist; Show filters those out.
  connect(&dialog, &QFileDialog::currentChanged, pane, &OpenDialogPreview::Show);
  return pane;
}

void OpenDialogPreview::Show(const QString& path) {
  // Both parts are cleared first, so a folder or an unreadable file leaves nothing of the previous
  // file on screen.
  picture_->clear();
  label_->clear();
  if (!QFileInfo(path).isFile()) return;
  FilePreview preview;
  if (const Status read = PreviewSourceFile(path.toStdString(), preview); !read.ok()) {
    label_->setText(QString::fromStdString(read.reason()));
    return;
  }
  const Bitmap24& frame = preview.frame;
  // The QImage only wraps the frame's pixels, three bytes per pixel in blue-green-red order.
  // `preview` must outlive it, which it does because scaling and fromImage finish within this
  // call.
  const QImage image(frame.Row(0), frame.Width(), frame.Height(), frame.Stride(),
                     QImage::Format_BGR888);
  picture_->setPixmap(QPixmap::fromImage(
      image.scaled(kPaneWidth, kPaneHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  label_->setText(QString::fromStdString(preview.label));
}

}  // namespace kalvinor
