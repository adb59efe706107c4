// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/wavelets_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>

#include <filesystem>

#include "app/image_view.h"
#include "app/main_window.h"
#include "app/widgets.h"
#include "common/page_gating.h"
#include "common/ui_port.h"
#include "enhance/wavelet_files.h"
#include "output/image_save.h"
#include "output/output_naming.h"

namespace kalvinor {

namespace {

const char* const kSchemeFilter = "Kalvinor Wavelet settings (*.kwv)";
// The wavelet save dialog's five items, in the order their filter index counts them.
const char* const kWaveletSaveFilters[] = {
    "BMP (8BIT*RGB) (*.bmp)", "JPEG(8BIT*RGB) (*.JPG)", "FIT (16BIT) RGB separate (*.FIT)",
    "TIFF(16BIT *RGB) (*.TIF)", "PNG (16BIT*RGB) (*.PNG)"};
const char* const kLayerMapText =
    "Red=ослабление , Green=усиление   (*когда слой включен*)    ";

template <class T>
T* Find(MainWindow* window, const QString& name) {
  T* widget = window->findChild<T*>(name);
  Q_ASSERT(widget);
  return widget;
}

QButtonGroup* RadioGroup(MainWindow* window, const char* name) {
  return Find<QGroupBox>(window, name)->findChild<QButtonGroup*>();
}

// The file the source was opened from, which names the object of a save.
std::string SourceFile(const Session& s) {
  if (!s.FrameFileNames.empty() && !s.FrameFileNames[0].empty()) return s.FrameFileNames[0];
  return s.AviFileName;
}

class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

WaveletsController::WaveletsController(MainWindow* window)
    : QObject(window),
      window_(window),
      stage_(window->bench().wavelets),
      controls_(window->bench().waveletControls),
      view_(Find<ImageView>(window, "ProcessImage")),
      scheme_(RadioGroup(window, "Waveletscheme")),
      method_(RadioGroup(window, "Convolvemethod")),
      levelStep_(Find<QDoubleSpinBox>(window, "LevelStep")),
      multiplicant_(Find<QDoubleSpinBox>(window, "Multiplicant")),
      contrast_(Find<QSpinBox>(window, "ContrastSlider")),
      brightness_(Find<QSpinBox>(window, "BrightnessSlider")),
      autoprocess_(Find<QAbstractButton>(window, "Autoprocessbox")),
      showArea_(Find<QAbstractButton>(window, "Showprocessingarea")) {
  for (int n = 0; n < 6; ++n) {
    sliders_[n] = Find<QSlider>(window, QString("Layer%1slider").arg(n + 1));
    boxes_[n] = Find<QAbstractButton>(
        window, QString(n == 0 ? "Layer%1checkbox" : "layer%1checkbox").arg(n + 1));
    weights_[n] = Find<QAbstractButton>(window, QString("layer%1button").arg(n + 1));
    connect(sliders_[n], &QSlider::valueChanged, this, &WaveletsController::Layer1sliderChange);
    connect(sliders_[n], &QSlider::sliderReleased, this, &WaveletsController::Layer1sliderChanged);
    connect(boxes_[n], &QAbstractButton::clicked, this, &WaveletsController::LayercheckboxClick);
    connect(weights_[n], &QAbstractButton::pressed, this, [this, n] { LayerButtonPressed(n + 1); });
    connect(weights_[n], &QAbstractButton::released, this, &WaveletsController::LayerButtonReleased);
  }
  view_->SetBitmap(&window->session().ProcessImage);
  view_->SetFit(true);
  connect(view_, &ImageView::ImageClicked, this, &WaveletsController::ProcessImageMouseDown);
  connect(view_, &ImageView::ImageReleased, this, &WaveletsController::ProcessImageMouseUp);
  connect(view_, &ImageView::ImageMouseMoved, this, &WaveletsController::ProcessImageMouseMove);
  auto click = [&](const char* name, void (WaveletsController::*slot)()) {
    connect(Find<QAbstractButton>(window, name), &QAbstractButton::clicked, this, slot);
  };
  click("Processbutton", &WaveletsController::ProcessButtonClick);
  click("DoAll", &WaveletsController::DoAllClick);
  click("ResetButton", &WaveletsController::ResetButtonClick);
  click("saveschembutton", &WaveletsController::saveschembuttonClick);
  click("loadschemebutton", &WaveletsController::loadschemebuttonClick);
  click("savebmp2button", &WaveletsController::SaveBMP2buttonClick);
  connect(scheme_, &QButtonGroup::idClicked, this, &WaveletsController::WaveletschemeClick);
  connect(method_, &QButtonGroup::idClicked, this, &WaveletsController::ConvolvemethodClick);
  connect(levelStep_, &QDoubleSpinBox::valueChanged, this, &WaveletsController::LevelStepChange);
  connect(multiplicant_, &QDoubleSpinBox::valueChanged, this, &WaveletsController::LevelStepChange);
  connect(contrast_, &QSpinBox::valueChanged, this, &WaveletsController::Layer1sliderChanged);
  connect(brightness_, &QSpinBox::valueChanged, this, &WaveletsController::Layer1sliderChanged);
  connect(showArea_, &QAbstractButton::toggled, this, &WaveletsController::ShowProcessed);
  // After the window's own tab handler has gated and shown the page.
  connect(Find<QTabBar>(window, "Tabpages"), &QTabBar::currentChanged, this,
          &WaveletsController::PageEntered);
  ShowCaptions();
}

void WaveletsController::ReadControls() {
  for (int n = 0; n < 6; ++n) {
    controls_.Layerslider[n] = sliders_[n]->value();
    controls_.Layercheckbox[n] = boxes_[n]->isChecked();
  }
  controls_.Waveletscheme = scheme_->checkedId() == 0 ? 0 : 1;
  controls_.LevelStep = levelStep_->value();
  controls_.Multiplicant = multiplicant_->value();
  controls_.Convolvemethod = method_->checkedId() == 1 ? 1 : 0;
  controls_.Autoprocessbox = autoprocess_->isChecked();
  controls_.Showprocessingarea = showArea_->isChecked();
  controls_.ContrastSlider = contrast_->value();
  controls_.BrightnessSlider = brightness_->value();
  // The colour mode the stack was made in.
  controls_.Colourstack = window_->settings().Colourstack_Checked;
  auto* lrgb = window_->findChild<QAbstractButton*>("LRGB2");
  controls_.LRGB2 = controls_.Colourstack && lrgb && lrgb->isChecked();
}

void WaveletsController::ShowControls() {
  showing_ = true;
  {
    const QSignalBlocker a(levelStep_), b(multiplicant_), c(contrast_), d(brightness_);
    for (int n = 0; n < 6; ++n) {
      const QSignalBlocker e(sliders_[n]);
      sliders_[n]->setValue(controls_.Layerslider[n]);
      boxes_[n]->setChecked(controls_.Layercheckbox[n]);
    }
    scheme_->button(controls_.Waveletscheme == 0 ? 0 : 1)->setChecked(true);
    method_->button(controls_.Convolvemethod == 1 ? 1 : 0)->setChecked(true);
    levelStep_->setValue(controls_.LevelStep);
    multiplicant_->setValue(controls_.Multiplicant);
    contrast_->setValue(controls_.ContrastSlider);
    brightness_->setValue(controls_.BrightnessSlider);
  }
  showing_ = false;
  ShowCaptions();
}

void WaveletsController::ShowCaptions() {
  const auto spacing = LayerSpacing(scheme_->checkedId() == 0 ? 0 : 1, levelStep_->value(),
                                    multiplicant_->value());
  for (int n = 0; n < 6; ++n) {
    boxes_[n]->setText(QString::fromStdString(LayerCheckboxCaption(n + 1, spacing[n])));
    weights_[n]->setText(QString::fromStdString(LayerWeightCaption(sliders_[n]->value() * 0.1)));
    sliders_[n]->setEnabled(boxes_[n]->isChecked());
  }
  const bool linear = scheme_->checkedId() != 0;
  levelStep_->setEnabled(linear);
  multiplicant_->setEnabled(linear);
}

bool WaveletsController::HasStack() const { return stage_.Stack().Width > 0; }

void WaveletsController::ShowProcessed() {
  const Session& s = window_->session();
  ImageMarks marks;
  if (HasStack() && showArea_->isChecked())
    marks.outline = QRect(s.AreaLeft, s.AreaTop, s.AreaWidth, s.AreaHeight)
                        .intersected(QRect(0, 0, stage_.Stack().Width, stage_.Stack().Height));
  view_->SetMarks(marks);
  view_->SetBitmap(&s.ProcessImage);
  Find<QAbstractButton>(window_, "savebmp2button")->setEnabled(HasStack());
}

bool WaveletsController::Report(const std::string& error) {
  if (error.empty()) return true;
  NewMessagedlg(window_->ui(), "Wavelets", error, "", false, mbOK, MsgKind::Error);
  return false;
}

void WaveletsController::ProcessButtonClick() {
  ReadControls();
  {
    const WaitCursor wait;
    Report(stage_.ProcessButtonClick(window_->session(), controls_, &window_->ui()));
  }
  ShowProcessed();
}

void WaveletsController::DoAllClick() {
  ReadControls();
  {
    const WaitCursor wait;
    Report(stage_.DoAllClick(window_->session(), controls_, window_->ui()));
  }
  ShowProcessed();
}

void WaveletsController::ResetButtonClick() {
  ReadControls();
  controls_.LevelStep = 1;
  controls_.Multiplicant = 0;
  controls_.Layerslider.fill(10);
  ShowControls();
  stage_.LayersStale = true;
  if (HasStack()) ProcessButtonClick();
}

void WaveletsController::Layer1sliderChange() {
  if (showing_) return;
  ReadControls();
  ShowCaptions();
  if (!HasStack()) return;
  Session& s = window_->session();
  Report(stage_.Layer1sliderChange(s, controls_, &window_->ui()));
  // Keys and wheel move a slider without a release: they render at once, as a release does.
  auto* slider = qobject_cast<QSlider*>(sender());
  if (!controls_.Autoprocessbox && !(slider && slider->isSliderDown()))
    Report(stage_.Layer1sliderChanged(s, controls_));
  ShowProcessed();
}

void WaveletsController::Layer1sliderChanged() {
  if (showing_) return;
  ReadControls();
  ShowCaptions();
  if (!HasStack()) return;
  Report(stage_.Layer1sliderChanged(window_->session(), controls_));
  ShowProcessed();
}

void WaveletsController::LayercheckboxClick() {
  ReadControls();
  ShowCaptions();
  if (HasStack()) ProcessButtonClick();
}

void WaveletsController::WaveletschemeClick() {
  stage_.LayersStale = true;
  ReadControls();
  ShowCaptions();
  if (HasStack()) ProcessButtonClick();
}

void WaveletsController::LevelStepChange() {
  if (showing_) return;
  stage_.LayersStale = true;
  ReadControls();
  ShowCaptions();
  if (!HasStack()) return;
  if (controls_.Autoprocessbox) {
    ProcessButtonClick();
    return;
  }
  if (!remindSpacing_) return;
  bool dontAsk = false;
  NewMessagedlg(window_->ui(), "Wavelet setup changed",
                "Press Process to update \n\r or set Autoprocess ", "Do not repeat this message",
                true, mbOK, MsgKind::Information, &dontAsk);
  remindSpacing_ = !dontAsk;
}

void WaveletsController::ConvolvemethodClick(int index) {
  ReadControls();
  if (index == 1)
    stage_.GaussianClick(controls_);
  else
    Report(stage_.SetwaveletbuttonClick(controls_));
  if (HasStack() && controls_.Autoprocessbox) ProcessButtonClick();
}

void WaveletsController::PageEntered(int) {
  if (window_->CurrentPage() != kWaveletsPage) return;
  ReadControls();
  // A stack made since the page was last shown is processed on entering.
  if (HasStack() && stage_.LayersStale) ProcessButtonClick();
  ShowProcessed();
}

bool WaveletsController::StackSingleImage() {
  Session& s = window_->session();
  if (!s.SingleImage) return false;
  ReadControls();
  window_->bench().ranking.SliderMaximum = 0;  // the one image, read as both of its frames
  ChainParts parts = window_->parts();
  ChainStatus status;
  {
    const WaitCursor wait;
    status = StackAndProcess(parts);
  }
  if (status != ChainStatus::Completed) return false;
  s.WorkflowStep = 7;
  window_->ShowPage(kWaveletsPage);
  window_->ColourTabs();
  ShowProcessed();
  return true;
}

void WaveletsController::ProcessImageMouseDown(int x, int y, Qt::MouseButton button) {
  Session& s = window_->session();
  if (button != Qt::LeftButton || QApplication::keyboardModifiers() != Qt::NoModifier ||
      !HasStack() || x < 0 || y < 0 || x >= stage_.Stack().Width || y >= stage_.Stack().Height)
    return;
  s.AlignCentreX = x;
  s.AlignCentreY = y;
  const TileOrigin origin = WaveletStage::AreaOriginForClick(x, y, s.AreaWidth, s.AreaHeight);
  s.AreaLeft = origin.x;
  s.AreaTop = origin.y;
  areaPressed_ = true;
  ShowProcessed();
}

void WaveletsController::ProcessImageMouseUp(int, int, Qt::MouseButton) {
  if (!areaPressed_) return;
  areaPressed_ = false;
  ReadControls();
  {
    const WaitCursor wait;
    Report(stage_.ProcessRegion(window_->session(), controls_, &window_->ui()));
  }
  ShowProcessed();
}

void WaveletsController::ProcessImageMouseMove(int x, int y) {
  const Session& s = window_->session();
  if (!HasStack() || x < 0 || y < 0 || x >= stage_.Stack().Width || y >= stage_.Stack().Height)
    return;
  auto at = [x, y](const T2dArrays& plane) {
    return x < plane.Columns() && y < plane.Rows() ? plane.Row(y)[x] : 0.0f;
  };
  auto number = [](float v) { return QString::number(v, 'f', 1).toStdString(); };
  window_->ui().SetStatus(3, "pixel x:" + std::to_string(x) + " y:" + std::to_string(y) +
                                 " stacksize: " + number(at(s.StackWeight)) +
                                 " R: " + number(at(s.StatMean)) + " G: " + number(at(s.StatMax)) +
                                 " B: " + number(at(s.StatM2)));
}

void WaveletsController::LayerButtonPressed(int layer) {
  Session& s = window_->session();
  if (!HasStack()) return;
  backup_ = s.ProcessImage;
  if (!Report(stage_.PaintLayerMap(s, layer))) return;
  view_->SetOverlayText(kLayerMapText);
  view_->SetBitmap(&s.ProcessImage);
}

void WaveletsController::LayerButtonReleased() {
  if (backup_.Empty()) return;
  Session& s = window_->session();
  s.ProcessImage = backup_;
  backup_ = Bitmap24();
  view_->SetOverlayText({});
  ShowProcessed();
}

bool WaveletsController::SaveSchemeTo(const QString& path) {
  ReadControls();
  return kalvinor::saveschembuttonClick(window_->ui(), path.toStdString(), controls_);
}

bool WaveletsController::LoadSchemeFrom(const QString& path) {
  ReadControls();
  if (!kalvinor::loadschemebuttonClick(window_->ui(), path.toStdString(), controls_)) return false;
  Report(stage_.RebuildLoadedKernel(controls_));
  ShowControls();
  if (HasStack() && !window_->settings().Autoprocess_Checked) ProcessButtonClick();
  return true;
}

void WaveletsController::saveschembuttonClick() {
  const QString path = AskSaveFile(window_, "Сохранить схему", "savewaveletdialog", kSchemeFilter, "kwv");
  if (!path.isEmpty()) SaveSchemeTo(path);
}

void WaveletsController::loadschemebuttonClick() {
  const QString path = AskOpenFile(window_, "Загрузить схему", "loadwaveletdialog", {kSchemeFilter}, "kwv");
  if (!path.isEmpty()) LoadSchemeFrom(path);
}

Bitmap24 WaveletsController::OutputBitmap() {
  const Session& s = window_->session();
  auto* stamp = window_->findChild<QAbstractButton*>("StampImage");
  if (!stamp || !stamp->isChecked()) return s.ProcessImage;
  ImageInfo info;
  info.Objectname = SourceObjectName(SourceFile(s));
  info.Datetime = SourceDateTimeText(SourceFile(s));
  info.StackSlider = window_->bench().stack.StackSlider_Value;
  info.DyadicScheme = controls_.Waveletscheme == 0;
  info.GaussianFilter = controls_.Convolvemethod == 1;
  info.LevelStep = controls_.LevelStep;
  info.Multiplicant = controls_.Multiplicant;
  for (int n = 0; n < 6; ++n) {
    info.LayerValues[n] = controls_.Layerslider[n];
    info.LayerEnabled[n] = controls_.Layercheckbox[n];
  }
  Bitmap24 canvas = StampCanvas(s.ProcessImage);
  QImage image(canvas.Data(), canvas.Width(), canvas.Height(), canvas.Stride(),
               QImage::Format_BGR888);
  QPainter painter(&image);
  painter.setPen(Qt::white);
  const int ascent = painter.fontMetrics().ascent();
  for (const StampLine& line : StampLines(info, s.ProcessImage.Height()))
    painter.drawText(line.x, line.y + ascent, QString::fromStdString(line.text));
  painter.end();
  return canvas;
}

bool WaveletsController::SaveProcessedImageTo(const QString& path, int filterIndex) {
  Session& s = window_->session();
  UiPort& ui = window_->ui();
  ReadControls();
  if (!HasStack()) return false;
  if (RegistryStore* registry = window_->registry()) {
    registry->Write("Files", "SaveDir",
                    std::filesystem::path(path.toStdString()).parent_path().string());
    registry->Save();
  }
  if (!stage_.WholeImageProcessed && !s.CommandLineRun && AskProcessWholeImage(ui)) DoAllClick();
  SaveChoice choice;
  choice.path = path.toStdString();
  choice.filter = WaveletSaveFilter(filterIndex);
  const SaveOutcome outcome = SaveWaveletImage(s, ui, choice, OutputBitmap(), controls_.Colourstack);
  // The FITS writer has told the user already.
  if (!outcome.error.empty() && choice.filter.type != SaveType::FIT)
    NewMessagedlg(ui, "File error", outcome.error, "", false, mbOK, MsgKind::Error);
  if (outcome.saved) {
    if (RegistryStore* registry = window_->registry()) {
      registry->Write("Files", "lastwaveletsavetype", SaveTypeName(choice.filter.type));
      registry->Save();
    }
  }
  ui.SetCaption(window_->windowTitle().toStdString());
  return outcome.saved;
}

void WaveletsController::SaveBMP2buttonClick() {
  const Session& s = window_->session();
  QFileDialog dialog(window_, "Сохранить кадр");
  dialog.setObjectName("WaveletSave");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the save asks itself
  QStringList filters;
  for (const char* filter : kWaveletSaveFilters) filters << filter;
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix("bmp");
  std::string directory = std::filesystem::path(SourceFile(s)).parent_path().string();
  int filterIndex = 1;
  if (RegistryStore* registry = window_->registry()) {
    directory = registry->Read("Files", "SaveDir", directory);
    filterIndex = std::max(1, DialogFilterIndex(FileDialog::WaveletSave,
                                                registry->Read("Files", "lastwaveletsavetype", "BMP")));
  }
  dialog.setDirectory(QString::fromStdString(directory));
  dialog.selectNameFilter(filters.value(filterIndex - 1));
  dialog.selectFile(QString::fromStdString(SourceObjectName(SourceFile(s))));
  if (dialog.exec() != QDialog::Accepted) return;
  SaveProcessedImageTo(dialog.selectedFiles().value(0),
                       static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1);
}

}  // namespace kalvinor
