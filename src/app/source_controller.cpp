// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/source_controller.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCollator>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

#include "align/align_state.h"
#include "align/rank_table.h"
#include "app/image_view.h"
#include "app/open_dialog_preview.h"
#include "app/pages.h"
#include "app/settings_binding.h"
#include "common/source_caption.h"
#include "common/paths.h"
#include "common/ui_port.h"
#include "input/debayer_controls.h"
#include "input/frame_reader.h"
#include "input/load_source.h"
#include "input/open_source.h"
#include "input/preview.h"
#include "input/read_frame.h"

namespace kalvinor {

namespace {

// One string of filters separated by ";;", split into separate filter items for the open dialog.
const char* const kOpenFilters =
    "Video (*.avi);;Still frame(s) (*.bmp);;Fit frame(s) (*.fit *.fits *.fts);;"
    "Still frame(s) (*.jpg *.jpeg);;Tiff frame(s)(*.tif *.tiff);;Png frame(s)(*.png);;"
    "LuCam recorder SER (*.ser)";

}  // namespace

void ShowFrameSign(QLabel* sign, const FrameRecord& record) {
  // Grey for a dropped frame takes precedence over red for Ex; a frame that is neither is green.
  const char* colour = record.Dropped ? "rgb(128, 128, 128)" : record.Ex ? "red" : "green";
  sign->setStyleSheet(QString("background: %1; border-radius: 7px").arg(colour));
}

SourceController::SourceController(const WindowContext& context)
    : context_(context),
      page_(context.pages.align),
      session_(context.bench.session),
      settings_(context.bench.settings) {
  // The preview draws the session's working bitmap through this pointer, so each frame read into
  // it is what the view shows.
  page_.PreviewImage->SetBitmap(&session_.Frame.WorkingBitmap);
  page_.PreviewImage->SetFit(false);
  connect(context.pages.speedBar.Openbutton, &QAction::triggered, this,
          &SourceController::SelectFileButtonClick);
  connect(context.pages.speedBar.ClipboardFront, &QAction::triggered, this,
          &SourceController::ClipboardFrontClick);
  connect(page_.PreviewSlider, &QSlider::valueChanged, this,
          &SourceController::PreviewSliderChange);
  connect(page_.Sliderset, &QSpinBox::valueChanged, this, &SourceController::SlidersetChange);
  connect(page_.Negativeimage, &QAbstractButton::clicked, this,
          &SourceController::NegativeimageClick);
  connect(page_.Pregamma, &QAbstractButton::clicked, this, &SourceController::PregammaClick);
  // A gamma change re-reads and redraws the current frame.
  connect(page_.Previewgamma, &QDoubleSpinBox::valueChanged, this,
          &SourceController::PreviewSliderChange);
  connect(page_.PreviewFull, &QAbstractButton::clicked, this, &SourceController::PreviewFullClick);
  // Only clicks reach the debayer handlers: the controls set at start-up or by an open read no
  // frame.
  connect(page_.Avidebay, &QAbstractButton::clicked, this, &SourceController::AVIDEBAYClick);
  connect(page_.debayergroup, &QButtonGroup::idClicked, this, &SourceController::debayergroupClick);
  connect(page_.Rawdark, &QAbstractButton::clicked, this, &SourceController::RawdarkClick);
  // The slider is filtered for Space, and the main window for drag and drop; both are handled in
  // eventFilter.
  page_.PreviewSlider->installEventFilter(this);
  context.window->setAcceptDrops(true);
  context.window->installEventFilter(this);
  // The controller starts with no source: the front panel is shown and the frame controls are
  // disabled.
  ShowSourceControls(false);
}

void SourceController::ShowSourceControls(bool open) {
  page_.Frontpanel->setVisible(!open);
  page_.PreviewImage->setVisible(open);
  // The slider, frame spin, frame label and sign work only while a source is open.
  for (QWidget* w : std::initializer_list<QWidget*>{page_.PreviewSlider, page_.Sliderset,
                                                    page_.Frames, page_.UseFramesign})
    w->setEnabled(open);
}

void SourceController::SelectFileButtonClick() {
  QFileDialog dialog(context_.window, "Открыть     ");
  dialog.setObjectName("Addbitmapdialog");
  // ExistingFiles allows several frames to be picked at once.
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters(QString(kOpenFilters).split(";;"));
  dialog.setDefaultSuffix("avi");
  OpenDialogPreview::AttachTo(dialog);
  if (dialog.exec() != QDialog::Accepted) return;
  OpenFiles(dialog.selectedFiles(), false);
}

bool SourceController::OpenFiles(const QStringList& chosen, bool dropped) {
  QStringList files = chosen;
  // Still frames are taken in name order, whatever order the dialog listed them in; several
  // video files keep the order they were chosen in.
  if (!files.isEmpty() && SourceTypeOf(files.front().toStdString()) != "AVI") {
    QCollator collator;
    // Numeric mode puts "frame2" before "frame10".
    collator.setNumericMode(true);
    std::sort(files.begin(), files.end(), collator);
  }
  std::vector<std::string> paths;
  for (const QString& file : files) paths.push_back(file.toStdString());

  // The preview returns to its unfitted view before a new source is loaded.
  page_.PreviewFull->setChecked(false);
  page_.PreviewImage->SetFit(false);
  // Emitted before LoadSource replaces the session's source.
  emit ReplacingSource();
  const bool ok =
      LoadSource(session_, settings_, context_.ui, paths,
                 dropped ? SourceOrigin::Drop : SourceOrigin::Dialog, context_.shell.registry());
  if (!ShowOpenedSource(ok)) return false;
  // SingleImageOpened comes only after a successful open, after SourceOpened has already been
  // emitted inside ShowOpenedSource.
  if (session_.Source.SingleImage) emit SingleImageOpened();
  return true;
}

bool SourceController::ShowOpenedSource(bool ok) {
  // The controls are refreshed from the settings and the Align page is shown, whether or not the
  // open succeeded.
  ApplySettingsToControls(settings_, context_.window);
  ShowDebayerControls();
  context_.shell.ShowPage(kAlignPage);
  context_.shell.ColourTabs();
  ShowSourceControls(ok);
  // On failure the frame controls stay hidden, yet SourceOpened is still emitted; the result is
  // false.
  if (!ok) {
    page_.PreviewImage->update();
    emit SourceOpened();
    return false;
  }
  // With 200 frames the slider runs from 0 to 199 and Sliderset from 1 to 200.
  const int last = session_.Source.FrameCount - 1;
  // Refframes is clamped to the new frame count, then shown without running its change handler.
  ClampRefframesAtOpen(context_.bench.ranking, last);
  {
    const QSignalBlocker refframes(context_.pages.optimize.Refframes);
    context_.pages.optimize.Refframes->setValue(context_.bench.ranking.Refframes_Value);
  }
  {
    // Both controls are blocked so that setting their ranges and values does not read frames; the
    // single PreviewSliderChange below reads frame 0 once.
    const QSignalBlocker a(page_.PreviewSlider), b(page_.Sliderset);
    page_.PreviewSlider->setRange(0, last);
    page_.PreviewSlider->setValue(0);
    page_.Sliderset->setRange(1, last + 1);
    page_.Sliderset->setValue(1);
  }
  page_.PreviewImage->updateGeometry();
  PreviewSliderChange();
  emit SourceOpened();
  return true;
}

void SourceController::ClipboardFrontClick() {
  const QImage image = QApplication::clipboard()->image();
  if (image.isNull()) return;
  // The picture becomes a single still image kept in the cache folder, never the working one.
  const std::string path = CacheDir() + "/clipkalvinor.bmp";
  // The clipboard image is written as a 24-bit BMP. If the cache folder or the file cannot be
  // written, the error is shown and nothing is opened.
  if (!EnsureDir(CacheDir()) ||
      !image.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(path), "BMP")) {
    NewMessagedlg(context_.ui, "File error", "cannot write " + path, "", false, mbOK,
                  MsgKind::Error);
    return;
  }
  // The saved file is then opened like any single still frame chosen in the dialog.
  OpenFiles({QString::fromStdString(path)}, false);
}

void SourceController::SetFrameSign(int frame) {
  // There is no bounds check: frame must be a valid index into the frame table.
  ShowFrameSign(page_.UseFramesign, session_.Tables.Frames[frame]);
}

void SourceController::PreviewSliderChange() {
  Session& s = session_;
  // The showing_ flag makes any nested call return while a frame is being shown; nothing is done
  // without an open source.
  if (showing_ || !s.Source.SourceOpen) return;
  showing_ = true;
  const int p = page_.PreviewSlider->value();
  // Slider position p is mapped to frame f through PreviewFrameAt; the sign and the dropped text
  // use f, and the labels use p.
  const int f = PreviewFrameAt(s, p);
  page_.Frames->setText(QString::fromStdString(PreviewSliderTexts(s, p).framesLabel));
  {
    const QSignalBlocker block(page_.Sliderset);
    // Blocked so that SlidersetChange does not set the slider again.
    page_.Sliderset->setValue(p + 1);
  }
  // Negative and gamma are applied only to a frame that was read; after a failed read, the working
  // bitmap is shown as it is.
  if (ReadFrame(s, context_.ui, f).ok()) {
    if (page_.Negativeimage->isChecked()) ApplyNegative(s.Frame.WorkingBitmap);
    if (page_.Pregamma->isChecked())
      ApplyDisplayGamma(s.Frame.WorkingBitmap, page_.Previewgamma->value());
  }
  SetFrameSign(f);
  page_.PreviewImage->SetOverlayText(s.Tables.Frames[f].Dropped ? "Dropped Frame" : QString());
  // Setting the bitmap again makes the view redraw the changed frame.
  page_.PreviewImage->SetBitmap(&s.Frame.WorkingBitmap);
  showing_ = false;
}

void SourceController::SlidersetChange(int value) {
  // Sliderset counts from 1 and the slider from 0; the slider's valueChanged then shows the frame.
  page_.PreviewSlider->setValue(value - 1);
}

void SourceController::PregammaClick() {
  const bool on = page_.Pregamma->isChecked();
  page_.Previewgamma->setVisible(on);
  page_.HoldPreGamma->setVisible(on);
  page_.HoldPreGamma->setChecked(false);
  // Gamma and negative each disable the other's box while checked.
  page_.Negativeimage->setEnabled(!on);
  if (on) page_.Previewgamma->setToolTip("Set the gamma-value !");
  PreviewSliderChange();
}

void SourceController::NegativeimageClick() {
  page_.Pregamma->setEnabled(!page_.Negativeimage->isChecked());
  PreviewSliderChange();
}

void SourceController::PreviewFullClick() {
  page_.PreviewImage->SetFit(page_.PreviewFull->isChecked());
}

void SourceController::AVIDEBAYClick() {
  // Each debayer click stores its state in the settings before applying it.
  settings_.Avidebay_Checked = page_.Avidebay->isChecked();
  ApplyDebayer();
}

void SourceController::debayergroupClick(int item) {
  settings_.debayergroup_ItemIndex = item;
  ApplyDebayer();
}

void SourceController::ApplyDebayer() {
  // The user may have set Colourstack since the settings last read it.
  settings_.Colourstack_Checked = page_.Colourstack->isChecked();
  const DebayerChange change = ApplyDebayerControls(session_, settings_, context_.ui);
  ShowDebayerControls();
  // The frame is re-read only when the change reports that the preview needs it.
  if (change.refreshPreview) PreviewSliderChange();
}

void SourceController::ShowDebayerControls() {
  const Session& s = session_;
  page_.Avidebay->setChecked(settings_.Avidebay_Checked);
  // An item index with no matching button leaves the group as it is.
  if (QAbstractButton* item = page_.debayergroup->button(settings_.debayergroup_ItemIndex))
    item->setChecked(true);
  page_.Colourstack->setChecked(settings_.Colourstack_Checked);
  // A source that cannot be a mosaic is not debayered, whatever the box says.
  const bool debayering =
      settings_.Avidebay_Checked && (!s.Source.Reader || s.Source.Reader->Debayers());
  page_.Colourstack->setText(context_.ui.Shown(debayering ? "Цвет  (ДеБайер)  " : "Цвет  "));
}

void SourceController::RawdarkClick() {
  bool& raw = session_.Calibration.Rawdark_Checked;
  raw = page_.Rawdark->isChecked();
  // The dark frame comes off either the raw mosaic or the later stages, never both.
  context_.bench.align.Controls.Usedarkframe_Checked = !raw;
  PreviewSliderChange();
}

bool SourceController::eventFilter(QObject* watched, QEvent* event) {
  QSlider* slider = page_.PreviewSlider;
  if (watched == slider && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    // Space toggles exclusion of the frame at the slider's position. An empty label means nothing
    // is updated on screen, and the key is consumed either way.
    const std::string label = ToggleFrameExclusion(session_, slider->value());
    if (!label.empty()) {
      page_.Frames->setText(QString::fromStdString(label));
      SetFrameSign(PreviewFrameAt(session_, slider->value()));
    }
    return true;
  }
  if (watched == context_.window && event->type() == QEvent::DragEnter) {
    auto* drag = static_cast<QDragEnterEvent*>(event);
    // Only drags carrying URLs are accepted; the event is consumed in both cases.
    if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
    return true;
  }
  if (watched == context_.window && event->type() == QEvent::Drop) {
    // Drops are taken only while the Align page is shown.
    if (context_.shell.CurrentPage() != kAlignPage) return true;
    QStringList files;
    for (const QUrl& url : static_cast<QDropEvent*>(event)->mimeData()->urls())
      if (url.isLocalFile()) files << url.toLocalFile();
    if (!files.isEmpty()) OpenFiles(files, true);
    return true;
  }
  // Every other event goes on to the default handling.
  return QObject::eventFilter(watched, event);
}

}  // namespace kalvinor
