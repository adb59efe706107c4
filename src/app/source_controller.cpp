// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/source_controller.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCollator>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

#include "align/align_state.h"
#include "app/align_controller.h"
#include "app/image_view.h"
#include "app/main_window.h"
#include "app/settings_binding.h"
#include "app/wavelets_controller.h"
#include "common/page_gating.h"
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

const char* const kOpenFilters =
    "Video (*.avi);;Still frame(s) (*.bmp);;Fit frame(s) (*.fit *.fits *.fts);;"
    "Still frame(s) (*.jpg *.jpeg);;Tiff frame(s)(*.tif *.tiff);;Png frame(s)(*.png);;"
    "LuCam recorder SER (*.ser)";

}  // namespace

SourceController::SourceController(MainWindow* window)
    : QObject(window),
      window_(window),
      preview_(window->findChild<ImageView*>("PreviewImage")),
      slider_(window->findChild<QSlider*>("PreviewSlider")),
      sliderset_(window->findChild<QSpinBox*>("Sliderset")),
      frames_(window->findChild<QLabel*>("Frames")),
      sign_(window->findChild<QLabel*>("UseFramesign")),
      negative_(window->findChild<QAbstractButton*>("Negativeimage")),
      pregamma_(window->findChild<QAbstractButton*>("Pregamma")),
      previewGamma_(window->findChild<QDoubleSpinBox*>("Previewgamma")),
      holdPreGamma_(window->findChild<QAbstractButton*>("HoldPreGamma")),
      previewFull_(window->findChild<QAbstractButton*>("PreviewFull")),
      avidebay_(window->findChild<QAbstractButton*>("Avidebay")),
      debayerGroup_(window->findChild<QGroupBox*>("debayergroup")->findChild<QButtonGroup*>()),
      rawdark_(window->findChild<QAbstractButton*>("Rawdark")),
      colourstack_(window->findChild<QAbstractButton*>("Colourstack")) {
  preview_->SetBitmap(&window->session().WorkingBitmap);
  preview_->SetFit(false);
  connect(window->findChild<QAction*>("Openbutton"), &QAction::triggered, this,
          &SourceController::SelectFileButtonClick);
  connect(window->findChild<QAction*>("ClipboardFront"), &QAction::triggered, this,
          &SourceController::ClipboardFrontClick);
  connect(slider_, &QSlider::valueChanged, this, &SourceController::PreviewSliderChange);
  connect(sliderset_, &QSpinBox::valueChanged, this, &SourceController::SlidersetChange);
  connect(negative_, &QAbstractButton::clicked, this, &SourceController::NegativeimageClick);
  connect(pregamma_, &QAbstractButton::clicked, this, &SourceController::PregammaClick);
  connect(previewGamma_, &QDoubleSpinBox::valueChanged, this,
          &SourceController::PreviewSliderChange);
  connect(previewFull_, &QAbstractButton::clicked, this, &SourceController::PreviewFullClick);
  // Only clicks reach the debayer handlers: the controls set at start-up or by an open read no
  // frame.
  connect(avidebay_, &QAbstractButton::clicked, this, &SourceController::AVIDEBAYClick);
  connect(debayerGroup_, &QButtonGroup::idClicked, this, &SourceController::debayergroupClick);
  connect(rawdark_, &QAbstractButton::clicked, this, &SourceController::RawdarkClick);
  slider_->installEventFilter(this);
  window->setAcceptDrops(true);
  window->installEventFilter(this);
  ShowSourceControls(false);
}

void SourceController::ShowSourceControls(bool open) {
  window_->findChild<QWidget*>("Frontpanel")->setVisible(!open);
  preview_->setVisible(open);
  for (QWidget* w : std::initializer_list<QWidget*>{slider_, sliderset_, frames_, sign_})
    w->setEnabled(open);
}

void SourceController::SelectFileButtonClick() {
  QFileDialog dialog(window_, "Открыть     ");
  dialog.setObjectName("Addbitmapdialog");
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters(QString(kOpenFilters).split(";;"));
  dialog.setDefaultSuffix("avi");
  if (dialog.exec() != QDialog::Accepted) return;
  OpenFiles(dialog.selectedFiles(), false);
}

bool SourceController::OpenFiles(const QStringList& chosen, bool dropped) {
  QStringList files = chosen;
  // Still frames are taken in name order, whatever order the dialog listed them in; several
  // video files keep the order they were chosen in.
  if (!files.isEmpty() && SourceTypeOf(files.front().toStdString()) != "AVI") {
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(files.begin(), files.end(), collator);
  }
  std::vector<std::string> paths;
  for (const QString& file : files) paths.push_back(file.toStdString());

  Session& s = window_->session();
  FormSettings& settings = window_->settings();
  window_->findChild<QAbstractButton*>("PreviewFull")->setChecked(false);
  preview_->SetFit(false);
  const bool ok = LoadSource(s, settings, window_->ui(), paths,
                             dropped ? SourceOrigin::Drop : SourceOrigin::Dialog,
                             window_->registry());
  if (!ShowOpenedSource(ok)) return false;
  // One still image has nothing to align: it is stacked and shown processed at once.
  if (s.SingleImage) window_->wavelets()->StackSingleImage();
  return true;
}

bool SourceController::ShowOpenedSource(bool ok) {
  Session& s = window_->session();
  ApplySettingsToControls(window_->settings(), window_);
  ShowDebayerControls();
  window_->ShowPage(kAlignPage);
  window_->ColourTabs();
  ShowSourceControls(ok);
  if (!ok) {
    preview_->update();
    emit SourceOpened();
    return false;
  }
  const int last = s.FrameCount - 1;
  {
    const QSignalBlocker a(slider_), b(sliderset_);
    slider_->setRange(0, last);
    slider_->setValue(0);
    sliderset_->setRange(1, last + 1);
    sliderset_->setValue(1);
  }
  preview_->updateGeometry();
  PreviewSliderChange();
  emit SourceOpened();
  return true;
}

void SourceController::ClipboardFrontClick() {
  const QImage image = QApplication::clipboard()->image();
  if (image.isNull()) return;
  // The picture becomes a single still image kept in the cache folder, never the working one.
  const std::string path = CacheDir() + "/clipkalvinor.bmp";
  if (!EnsureDir(CacheDir()) ||
      !image.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(path), "BMP")) {
    NewMessagedlg(window_->ui(), "File error", "cannot write " + path, "", false, mbOK,
                  MsgKind::Error);
    return;
  }
  OpenFiles({QString::fromStdString(path)}, false);
}

void SourceController::SetFrameSign(int frame) {
  const FrameRecord& record = window_->session().Frames[frame];
  const char* colour = record.Dropped ? "rgb(128, 128, 128)" : record.Ex ? "red" : "green";
  sign_->setStyleSheet(QString("background: %1; border-radius: 7px").arg(colour));
}

void SourceController::PreviewSliderChange() {
  Session& s = window_->session();
  if (showing_ || !s.SourceOpen) return;
  showing_ = true;
  const int p = slider_->value();
  const int f = PreviewFrameAt(s, p);
  frames_->setText(QString::fromStdString(PreviewSliderTexts(s, p).framesLabel));
  {
    const QSignalBlocker block(sliderset_);
    sliderset_->setValue(p + 1);
  }
  if (ReadFrame(s, window_->ui(), f)) {
    if (negative_->isChecked()) ApplyNegative(s.WorkingBitmap);
    if (pregamma_->isChecked()) ApplyDisplayGamma(s.WorkingBitmap, previewGamma_->value());
  }
  SetFrameSign(f);
  preview_->SetOverlayText(s.Frames[f].Dropped ? "Dropped Frame" : QString());
  preview_->SetBitmap(&s.WorkingBitmap);
  showing_ = false;
}

void SourceController::SlidersetChange(int value) { slider_->setValue(value - 1); }

void SourceController::PregammaClick() {
  const bool on = pregamma_->isChecked();
  previewGamma_->setVisible(on);
  holdPreGamma_->setVisible(on);
  holdPreGamma_->setChecked(false);
  negative_->setEnabled(!on);
  if (on) previewGamma_->setToolTip("Set the gamma-value !");
  PreviewSliderChange();
}

void SourceController::NegativeimageClick() {
  pregamma_->setEnabled(!negative_->isChecked());
  PreviewSliderChange();
}

void SourceController::PreviewFullClick() { preview_->SetFit(previewFull_->isChecked()); }

void SourceController::AVIDEBAYClick() {
  window_->settings().Avidebay_Checked = avidebay_->isChecked();
  ApplyDebayer();
}

void SourceController::debayergroupClick(int item) {
  window_->settings().debayergroup_ItemIndex = item;
  ApplyDebayer();
}

void SourceController::ApplyDebayer() {
  FormSettings& settings = window_->settings();
  // The user may have set Colourstack since the settings last read it.
  settings.Colourstack_Checked = colourstack_->isChecked();
  const DebayerChange change =
      ApplyDebayerControls(window_->session(), settings, window_->ui());
  ShowDebayerControls();
  if (change.refreshPreview) PreviewSliderChange();
}

void SourceController::ShowDebayerControls() {
  const FormSettings& settings = window_->settings();
  const Session& s = window_->session();
  avidebay_->setChecked(settings.Avidebay_Checked);
  if (QAbstractButton* item = debayerGroup_->button(settings.debayergroup_ItemIndex))
    item->setChecked(true);
  colourstack_->setChecked(settings.Colourstack_Checked);
  // A source that cannot be a mosaic is not debayered, whatever the box says.
  const bool debayering = settings.Avidebay_Checked && (!s.Reader || s.Reader->Debayers());
  colourstack_->setText(debayering ? "Цвет  (ДеБайер)  " : "Цвет  ");
}

void SourceController::RawdarkClick() {
  AlignControls& controls = window_->aligner()->state().Controls;
  controls.Rawdark_Checked = rawdark_->isChecked();
  // The dark frame comes off either the raw mosaic or the later stages, never both.
  controls.Usedarkframe_Checked = !controls.Rawdark_Checked;
  PreviewSliderChange();
}

bool SourceController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == slider_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    Session& s = window_->session();
    const std::string label = ToggleFrameExclusion(s, slider_->value());
    if (!label.empty()) {
      frames_->setText(QString::fromStdString(label));
      SetFrameSign(PreviewFrameAt(s, slider_->value()));
    }
    return true;
  }
  if (watched == window_ && event->type() == QEvent::DragEnter) {
    auto* drag = static_cast<QDragEnterEvent*>(event);
    if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
    return true;
  }
  if (watched == window_ && event->type() == QEvent::Drop) {
    // Drops are taken only while the Align page is shown.
    if (window_->CurrentPage() != kAlignPage) return true;
    QStringList files;
    for (const QUrl& url : static_cast<QDropEvent*>(event)->mimeData()->urls())
      if (url.isLocalFile()) files << url.toLocalFile();
    if (!files.isEmpty()) OpenFiles(files, true);
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kalvinor
