// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/wavelets_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/clipboard_compare.h"
#include "app/filter_window.h"
#include "app/gamma_window.h"
#include "app/histo_rgb_window.h"
#include "app/histo_window.h"
#include "app/image_info_window.h"
#include "app/image_view.h"
#include "app/pages.h"
#include "app/rgb_shift_panel.h"
#include "app/save_dialogs.h"
#include "app/tonemap_window.h"
#include "app/wave_zoom.h"
#include "app/widgets.h"
#include "chain/processing_chain.h"
#include "common/source_caption.h"
#include "common/ui_port.h"
#include "enhance/colour_actions.h"
#include "enhance/histogram_stretch.h"
#include "enhance/source_reset.h"
#include "enhance/wavelet_files.h"
#include "optimize/align_points.h"
#include "output/image_save.h"
#include "output/output_naming.h"

namespace kalvinor {

namespace {

// Shared by the save and load scheme dialogs, which both also pass kwv as the suffix.
const char* const kSchemeFilter = "Kalvinor Wavelet settings (*.kwv)";
// Overlay set on the processed view while a layer button is held; LayerButtonReleased clears it.
const char* const kLayerMapText = "Red=ослабление , Green=усиление   (*когда слой включен*)    ";

// Sets the busy cursor for its scope and restores it on every exit. Report's error dialog appears
// while it is still set, and the scope closes before ShowProcessed.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Holds references into the workbench, so the page, session, stage and controls must outlive this
// controller. ShowControls uses the tool windows, so it must not run before ConnectToolWindows.
WaveletsController::WaveletsController(const WindowContext& context)
    : context_(context),
      page_(context.pages.wavelets),
      session_(context.bench.session),
      stage_(context.bench.wavelets),
      controls_(context.bench.waveletControls) {
  for (int n = 0; n < 6; ++n) {
    // valueChanged fires on each step of a drag as well as on keys and wheel; LayerSliderMoved
    // tells them apart by isSliderDown, and the release does the final render.
    connect(page_.Layerslider[n], &QSlider::valueChanged, this,
            &WaveletsController::LayerSliderMoved);
    connect(page_.Layerslider[n], &QSlider::sliderReleased, this,
            &WaveletsController::RenderLayers);
    connect(page_.Layercheckbox[n], &QAbstractButton::clicked, this,
            &WaveletsController::LayercheckboxClick);
    // The lambda copies n, so each button passes its own layer, numbered 1..6 for the stage.
    connect(page_.Layerbutton[n], &QAbstractButton::pressed, this,
            [this, n] { LayerButtonPressed(n + 1); });
    connect(page_.Layerbutton[n], &QAbstractButton::released, this,
            &WaveletsController::LayerButtonReleased);
  }
  ImageView* view = page_.ProcessImage;
  // The view gets a pointer to the session's bitmap, not a copy; ShowProcessed passes the same
  // pointer again after each stage run.
  view->SetBitmap(&session_.Wavelets.ProcessImage);
  view->SetFit(page_.ProcessViewfull->isChecked());
  view->installEventFilter(this);  // for the keys held while the pointer moves
  connect(page_.ProcessViewfull, &QAbstractButton::toggled, view, &ImageView::SetFit);
  connect(page_.Showalignpoints, &QAbstractButton::toggled, this, &WaveletsController::ShowMarks);
  for (QSlider* slider : page_.Layerslider) slider->installEventFilter(this);
  connect(view, &ImageView::ImageClicked, this, &WaveletsController::ProcessImageMouseDown);
  connect(view, &ImageView::ImageReleased, this, &WaveletsController::ProcessImageMouseUp);
  connect(view, &ImageView::ImageMouseMoved, this, &WaveletsController::ProcessImageMouseMove);
  connect(page_.Processbutton, &QAbstractButton::clicked, this,
          &WaveletsController::ProcessButtonClick);
  connect(page_.DoAll, &QAbstractButton::clicked, this, &WaveletsController::DoAllClick);
  connect(page_.ResetButton, &QAbstractButton::clicked, this,
          &WaveletsController::ResetButtonClick);
  connect(page_.saveschembutton, &QAbstractButton::clicked, this,
          &WaveletsController::saveschembuttonClick);
  connect(page_.loadschemebutton, &QAbstractButton::clicked, this,
          &WaveletsController::loadschemebuttonClick);
  connect(page_.savebmp2button, &QAbstractButton::clicked, this,
          &WaveletsController::SaveBMP2buttonClick);
  connect(page_.Waveletscheme, &QButtonGroup::idClicked, this,
          &WaveletsController::WaveletschemeClick);
  connect(page_.Convolvemethod, &QButtonGroup::idClicked, this,
          &WaveletsController::ConvolvemethodClick);
  connect(page_.LevelStep, &QDoubleSpinBox::valueChanged, this,
          &WaveletsController::LevelStepChange);
  connect(page_.Multiplicant, &QDoubleSpinBox::valueChanged, this,
          &WaveletsController::LevelStepChange);
  for (QSlider* slider : {page_.ContrastSlider, page_.BrightnessSlider}) {
    connect(slider, &QSlider::valueChanged, this, &WaveletsController::ContrastSliderChange);
    connect(slider, &QSlider::sliderReleased, this, &WaveletsController::RenderLayers);
    slider->installEventFilter(this);
  }
  connect(page_.Showprocessingarea, &QAbstractButton::toggled, this,
          &WaveletsController::ShowProcessed);
  connect(page_.Contrastlevel, &QSpinBox::valueChanged, this,
          &WaveletsController::ContrastlevelChange);
  connect(page_.Brightnesslevel, &QSpinBox::valueChanged, this,
          &WaveletsController::BrightnesslevelChange);
  connect(page_.Contrastreset, &QAbstractButton::clicked, this,
          &WaveletsController::ContrastresetClick);
  ConnectToolWindows();
  ShowCaptions();
}

WaveletsController::~WaveletsController() = default;

// Slots connected to Rendered run in the order they were connected: zoom, histogram, RGB, then
// clipboard comparison. The RGB refresh reads the histogram window's smoothing radius, so histo_
// must exist before that lambda can run.
void WaveletsController::ConnectToolWindows() {
  histo_ = std::make_unique<HistoWindow>(context_);
  gamma_ = std::make_unique<GammaWindow>(context_);
  tonemap_ = std::make_unique<TonemapWindow>(context_);
  rgb_ = std::make_unique<HistoRGBWindow>(
      context_, [this](const std::function<Status()>& operation) { RunStage(operation); });
  filter_ = std::make_unique<FilterWindow>(context_);
  zoom_ = std::make_unique<WaveZoom>(context_.window, session_.Wavelets.ProcessImage);
  zoom_->AttachButton(page_.Wavezoombutton);
  // Refreshed both after each render and when the window opens, because PointerMoved and Refresh
  // do nothing while it is hidden.
  connect(this, &WaveletsController::Rendered, zoom_.get(), &WaveZoom::Refresh);
  connect(zoom_.get(), &ToolWindow::Opened, zoom_.get(), &WaveZoom::Refresh);
  histo_->AttachButton(page_.Histogramspeedbutton);
  gamma_->AttachButton(page_.Gammaspeedbutton);
  tonemap_->AttachButton(page_.Tonemapspeedbutton);
  rgb_->AttachButton(page_.RGBbalancespeedbutton);
  filter_->AttachButton(page_.Waveletfilterspeedbutton);
  connect(histo_.get(), &HistoWindow::RenderNeeded, this, &WaveletsController::RenderLayers);
  connect(gamma_.get(), &GammaWindow::RenderNeeded, this, &WaveletsController::RenderLayers);
  connect(tonemap_.get(), &TonemapWindow::RenderNeeded, this, &WaveletsController::RenderLayers);
  connect(rgb_.get(), &HistoRGBWindow::RenderNeeded, this, &WaveletsController::RenderLayers);
  connect(filter_.get(), &FilterWindow::KernelChanged, this, &WaveletsController::KernelChanged);
  connect(filter_.get(), &ToolWindow::Opened, this, &WaveletsController::RenderLayers);
  connect(this, &WaveletsController::Rendered, histo_.get(), &HistoWindow::Refresh);
  connect(this, &WaveletsController::Rendered, rgb_.get(),
          [this] { rgb_->Refresh(histo_->SmoothingRadius()); });
  connect(rgb_->shiftPanel(), &RgbShiftPanel::AreaMarksChanged, this,
          &WaveletsController::ShowMarks);
  clipboard_ = std::make_unique<ClipboardCompare>(page_, session_.Wavelets.ProcessImage);
  connect(this, &WaveletsController::Rendered, clipboard_.get(), &ClipboardCompare::Rendered);
}

// Consumes a double-click on a layer slider and a Left or Right key on the contrast or brightness
// slider. Mouse moves over ProcessImage are only recorded and passed on, and other keys return
// false. Example: contrast at 250, Left gives 240 and Ctrl+Left 249; setValue then renders through
// ContrastSliderChange.
bool WaveletsController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == page_.ProcessImage && event->type() == QEvent::MouseMove)
    pointerModifiers_ = static_cast<QMouseEvent*>(event)->modifiers();
  const auto layer = std::find(page_.Layerslider.begin(), page_.Layerslider.end(), watched);
  if (layer != page_.Layerslider.end() && event->type() == QEvent::MouseButtonDblClick) {
    Layer1sliderDblClick(*layer);
    return true;
  }
  if (event->type() != QEvent::KeyPress ||
      (watched != page_.ContrastSlider && watched != page_.BrightnessSlider))
    return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Left && key->key() != Qt::Key_Right) return false;
  const int step = key->modifiers() & Qt::ControlModifier ? 1 : 10;
  auto* slider = static_cast<QSlider*>(watched);
  slider->setValue(slider->value() + (key->key() == Qt::Key_Left ? -step : step));
  return true;
}

// The sender is null when this is called directly, and that case renders. During a drag without
// Autoprocess only the captions follow; the sliderReleased connection renders at the end.
void WaveletsController::ContrastSliderChange() {
  if (showing_) return;
  auto* slider = qobject_cast<QSlider*>(sender());
  if (slider && slider->isSliderDown() && !page_.Autoprocessbox->isChecked()) {
    ShowCaptions();  // the level spins follow the drag; its release renders
    return;
  }
  RenderLayers();
}

// Weight 1.0 again; the change renders as a moved slider does.
void WaveletsController::Layer1sliderDblClick(QSlider* slider) {
  // 10 is weight 1.0 because the captions scale slider values by 0.1. setValue emits nothing when
  // the slider is already at 10, so that case does not render.
  slider->setValue(10);
}

// The widgets are read first so that whatever the reset keeps is the current state; the result is
// then written back.
void WaveletsController::ResetForNewSource() {
  ReadControls();
  ResetToolsForNewSource(controls_, stage_.Tools, session_.Weights, page_.HoldWavelets->isChecked(),
                         page_.HoldContrastBrightness->isChecked());
  ShowControls();
}

void WaveletsController::RunStage(const std::function<Status()>& operation) {
  ReadControls();
  if (!HasStack()) return;
  {
    const WaitCursor wait;
    Report(operation());
  }
  ShowProcessed();
}

// The slider's valueChanged then renders through ContrastSliderChange. ShowCaptions blocks this
// spin while setting it, so the slider and the spin do not keep setting each other.
void WaveletsController::ContrastlevelChange(int level) {
  if (showing_) return;
  page_.ContrastSlider->setValue(ContrastSliderForLevel(level));
}

void WaveletsController::BrightnesslevelChange(int level) {
  if (showing_) return;
  page_.BrightnessSlider->setValue(BrightnessSliderForLevel(level));
}

// Both sliders are blocked so the two setValue calls do not each render; one RenderLayers follows
// once the blockers leave scope.
void WaveletsController::ContrastresetClick() {
  {
    const QSignalBlocker a(page_.ContrastSlider), b(page_.BrightnessSlider);
    page_.ContrastSlider->setValue(250);
    page_.BrightnessSlider->setValue(0);
  }
  RenderLayers();
}

// LayersStale makes the next process rebuild the layers. Without a stack, the staleness waits for
// PageEntered or the next Process.
void WaveletsController::KernelChanged() {
  stage_.LayersStale = true;
  ShowControls();
  if (HasStack()) ProcessButtonClick();
}

// Maps group ids to two values. For Waveletscheme, id 0 gives 0 and any other id (−1 for none
// checked included) gives 1. For Convolvemethod, id 1 gives 1 and anything else gives 0.
void WaveletsController::ReadControls() {
  for (int n = 0; n < 6; ++n) {
    controls_.Layerslider[n] = page_.Layerslider[n]->value();
    controls_.Layercheckbox[n] = page_.Layercheckbox[n]->isChecked();
  }
  controls_.Waveletscheme = page_.Waveletscheme->checkedId() == 0 ? 0 : 1;
  controls_.LevelStep = page_.LevelStep->value();
  controls_.Multiplicant = page_.Multiplicant->value();
  controls_.Convolvemethod = page_.Convolvemethod->checkedId() == 1 ? 1 : 0;
  controls_.Autoprocessbox = page_.Autoprocessbox->isChecked();
  controls_.Showprocessingarea = page_.Showprocessingarea->isChecked();
  controls_.ContrastSlider = page_.ContrastSlider->value();
  controls_.BrightnessSlider = page_.BrightnessSlider->value();
  // The colour mode the stack was made in.
  controls_.Colourstack = context_.bench.settings.Colourstack_Checked;
  controls_.LRGB2 = controls_.Colourstack && context_.pages.stack.LRGB2->isChecked();
}

// showing_ makes handlers return early while widgets are set, on top of the blockers. setChecked
// emits no clicked or idClicked. ShowCaptions runs after the flag clears so that the level spins
// follow the new slider values.
void WaveletsController::ShowControls() {
  showing_ = true;
  {
    const QSignalBlocker a(page_.LevelStep), b(page_.Multiplicant), c(page_.ContrastSlider),
        d(page_.BrightnessSlider);
    for (int n = 0; n < 6; ++n) {
      const QSignalBlocker e(page_.Layerslider[n]);
      page_.Layerslider[n]->setValue(controls_.Layerslider[n]);
      page_.Layercheckbox[n]->setChecked(controls_.Layercheckbox[n]);
    }
    page_.Waveletscheme->button(controls_.Waveletscheme == 0 ? 0 : 1)->setChecked(true);
    page_.Convolvemethod->button(controls_.Convolvemethod == 1 ? 1 : 0)->setChecked(true);
    page_.LevelStep->setValue(controls_.LevelStep);
    page_.Multiplicant->setValue(controls_.Multiplicant);
    page_.ContrastSlider->setValue(controls_.ContrastSlider);
    page_.BrightnessSlider->setValue(controls_.BrightnessSlider);
  }
  showing_ = false;
  ShowCaptions();
  rgb_->ShowControls();
  tonemap_->ShowControls();
  filter_->ShowControls();
  histo_->ShowStretch();
  gamma_->ShowControls();
}

// Reads the widgets rather than controls_, so it works mid-drag before ReadControls. A slider at
// 15 is captioned as weight 1.5. A slider is enabled only while its box is checked, and LevelStep
// and Multiplicant only for a scheme id other than 0.
void WaveletsController::ShowCaptions() {
  const auto spacing = LayerSpacing(page_.Waveletscheme->checkedId() == 0 ? 0 : 1,
                                    page_.LevelStep->value(), page_.Multiplicant->value());
  for (int n = 0; n < 6; ++n) {
    page_.Layercheckbox[n]->setText(
        QString::fromStdString(LayerCheckboxCaption(n + 1, spacing[n])));
    page_.Layerbutton[n]->setText(
        QString::fromStdString(LayerWeightCaption(page_.Layerslider[n]->value() * 0.1)));
    page_.Layerslider[n]->setEnabled(page_.Layercheckbox[n]->isChecked());
  }
  const bool linear = page_.Waveletscheme->checkedId() != 0;
  page_.LevelStep->setEnabled(linear);
  page_.Multiplicant->setEnabled(linear);
  // Blocked so that setting the level spins does not call ContrastlevelChange or
  // BrightnesslevelChange, which would set the sliders again.
  const QSignalBlocker a(page_.Contrastlevel), b(page_.Brightnesslevel);
  page_.Contrastlevel->setValue(ContrastLevel(page_.ContrastSlider->value()));
  page_.Brightnesslevel->setValue(BrightnessLevel(page_.BrightnessSlider->value()));
}

bool WaveletsController::HasStack() const {
  return stage_.Stack().Width > 0;
}

// Builds fresh marks on each call. The area is clipped to the stack: AreaLeft 100 and AreaWidth
// 256 on a 300-wide stack give an outline 200 wide. The RGB shift area is added with or without a
// stack.
void WaveletsController::ShowMarks() {
  const Session& s = session_;
  ImageMarks marks;
  if (HasStack() && page_.Showprocessingarea->isChecked())
    marks.outline =
        QRect(s.Geometry.AreaLeft, s.Geometry.AreaTop, s.Geometry.AreaWidth, s.Geometry.AreaHeight)
            .intersected(QRect(0, 0, stage_.Stack().Width, stage_.Stack().Height));
  if (HasStack() && page_.Showalignpoints->isChecked()) AddPointMarks(marks);
  rgb_->shiftPanel()->AddAreaMarks(marks);
  page_.ProcessImage->SetMarks(marks);
}

// The alignment points, or the one feature, where the stack has them: a frame pixel covers
// Scale stack pixels, and an expanded stack is shifted by its canvas offset.
void WaveletsController::AddPointMarks(ImageMarks& marks) const {
  const Session& s = session_;
  const double scale = s.Stack.Scale;
  // Maps a frame position onto the processed image: with Scale 2 and ShiftMaxX 5, x = 101 lands at
  // 207, and a box of 32 becomes 64.
  auto add = [&](int x, int y, int box, int number) {
    PointMark mark;
    mark.at = QPoint(static_cast<int>(std::lround(x * scale)) + s.Stack.ShiftMaxX,
                     static_cast<int>(std::lround(y * scale)) + s.Stack.ShiftMaxY);
    mark.box = static_cast<int>(std::lround(box * scale));
    mark.number = number;
    mark.colour = QColor(0, 255, 0);
    marks.points.push_back(mark);
  };
  const AlignPointSet& points = context_.bench.points;
  // Points are numbered from 1. With one point or none, the single mark is the align centre, boxed
  // by the FFT size.
  if (points.Count() > 1) {
    for (int p = 1; p <= points.Count(); ++p)
      add(points.Point(p).PointX, points.Point(p).PointY, points.Point(p).PointBoxSize, p);
  } else {
    add(s.Geometry.AlignCentreX, s.Geometry.AlignCentreY, s.Geometry.FFTSize, 1);
  }
}

// Passes the same bitmap pointer again after the stage rewrote its pixels. Rendered is emitted
// even without a stack, so the tool windows follow on page entry too.
void WaveletsController::ShowProcessed() {
  const Session& s = session_;
  ShowMarks();
  page_.ProcessImage->SetBitmap(&s.Wavelets.ProcessImage);
  page_.savebmp2button->setEnabled(HasStack());
  emit Rendered();
}

bool WaveletsController::Report(const Status& status) {
  if (status.ok()) return true;
  NewMessagedlg(context_.ui, "Wavelets", status.reason(), "", false, mbOK, MsgKind::Error);
  return false;
}

void WaveletsController::ProcessButtonClick() {
  ReadControls();
  {
    const WaitCursor wait;
    Report(stage_.ProcessButtonClick(session_, controls_, &context_.ui));
  }
  ShowProcessed();
}

void WaveletsController::DoAllClick() {
  ReadControls();
  {
    const WaitCursor wait;
    Report(stage_.DoAllClick(session_, controls_, context_.ui));
  }
  ShowProcessed();
}

// Only LevelStep, Multiplicant and the six weights are reset, each slider to 10 (weight 1.0); the
// boxes, scheme and contrast stay as read. The layers are marked stale so the process rebuilds
// them with the new spacing.
void WaveletsController::ResetButtonClick() {
  ReadControls();
  controls_.LevelStep = 1;
  controls_.Multiplicant = 0;
  controls_.Layerslider.fill(10);
  ShowControls();
  stage_.LayersStale = true;
  if (HasStack()) ProcessButtonClick();
}

// The recombination runs on every step, drag included. The render follows only with Autoprocess
// off and the slider not held, which covers keys, wheel and the double-click reset.
void WaveletsController::LayerSliderMoved() {
  if (showing_) return;
  ReadControls();
  ShowCaptions();
  if (!HasStack()) return;
  Session& s = session_;
  Report(stage_.Layer1sliderChange(s, controls_, &context_.ui));
  // Keys and wheel move a slider without a release: they render at once, as a release does.
  auto* slider = qobject_cast<QSlider*>(sender());
  if (!controls_.Autoprocessbox && !(slider && slider->isSliderDown()))
    Report(stage_.Layer1sliderChanged(s, controls_));
  ShowProcessed();
}

// The captions are set first, so they follow even without a stack.
void WaveletsController::RenderLayers() {
  if (showing_) return;
  ReadControls();
  ShowCaptions();
  if (!HasStack()) return;
  Report(stage_.Layer1sliderChanged(session_, controls_));
  ShowProcessed();
}

void WaveletsController::LayercheckboxClick() {
  ReadControls();
  ShowCaptions();
  if (HasStack()) ProcessButtonClick();
}

// Marked stale before reading, so the process rebuilds the layers for the new scheme.
void WaveletsController::WaveletschemeClick() {
  stage_.LayersStale = true;
  ReadControls();
  ShowCaptions();
  if (HasStack()) ProcessButtonClick();
}

// With Autoprocess the change processes at once. Otherwise the user is reminded until they tick
// the dialog's box, and after that the reminder stays off for this controller's lifetime.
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
  NewMessagedlg(context_.ui, "Wavelet setup changed",
                "Press Process to update \n\r or set Autoprocess ", "Do not repeat this message",
                true, mbOK, MsgKind::Information, &dontAsk);
  remindSpacing_ = !dontAsk;
}

// Index 1 selects the Gaussian method, which reports nothing; any other index goes through
// SetwaveletbuttonClick, whose failure is reported.
void WaveletsController::ConvolvemethodClick(int index) {
  ReadControls();
  if (index == 1)
    stage_.GaussianClick(controls_);
  else
    Report(stage_.SetwaveletbuttonClick(controls_));
  if (HasStack() && controls_.Autoprocessbox) ProcessButtonClick();
}

// The index is ignored and the shell's current page decides. Processing happens only for stale
// layers, but the image and marks are shown on every entry.
void WaveletsController::PageEntered(int) {
  if (context_.shell.CurrentPage() != kWaveletsPage) return;
  ReadControls();
  // A stack made since the page was last shown is processed on entering.
  if (HasStack() && stage_.LayersStale) ProcessButtonClick();
  ShowProcessed();
}

// Returns false at once when the source is not a single image, and also when the chain stops short
// of Completed. Only a completed chain advances the workflow and shows the page.
bool WaveletsController::StackSingleImage() {
  Session& s = session_;
  if (!s.Source.SingleImage) return false;
  ReadControls();
  context_.bench.ranking.SliderMaximum = 0;  // the one image, read as both of its frames
  ChainParts parts = context_.Parts();
  ChainStatus status;
  {
    const WaitCursor wait;
    status = StackAndProcess(parts);
  }
  if (status != ChainStatus::Completed) return false;
  s.Progress.Step = WorkflowStep::WaveletsPageSeen;
  context_.shell.ShowPage(kWaveletsPage);
  context_.shell.ColourTabs();
  ShowProcessed();
  return true;
}

// Acts only on an unmodified left click inside the stack. The RGB shift panel gets the press first
// and may consume it. Otherwise the feature and the area origin move, and areaPressed_ makes the
// release process the region.
void WaveletsController::ProcessImageMouseDown(int x, int y, Qt::MouseButton button) {
  Session& s = session_;
  if (button != Qt::LeftButton || QApplication::keyboardModifiers() != Qt::NoModifier ||
      !HasStack() || x < 0 || y < 0 || x >= stage_.Stack().Width || y >= stage_.Stack().Height)
    return;
  if (rgb_->shiftPanel()->AreaMouseDown(x, y)) return;
  PlaceFeatureAtStackPoint(s, stage_.Stack(), x, y);
  const TileOrigin origin =
      WaveletStage::AreaOriginForClick(x, y, s.Geometry.AreaWidth, s.Geometry.AreaHeight);
  s.Geometry.AreaLeft = origin.x;
  s.Geometry.AreaTop = origin.y;
  areaPressed_ = true;
  ShowProcessed();
}

// The shift panel sees only left releases. A release with no area press before it does nothing.
void WaveletsController::ProcessImageMouseUp(int x, int y, Qt::MouseButton button) {
  if (button == Qt::LeftButton && rgb_->shiftPanel()->AreaMouseUp(x, y)) return;
  if (!areaPressed_) return;
  areaPressed_ = false;
  ReadControls();
  {
    const WaitCursor wait;
    Report(stage_.ProcessRegion(session_, controls_, &context_.ui));
  }
  ShowProcessed();
}

// The shift panel sees every move, outside the stack too. A plane smaller than the stack reads 0
// where it has no pixel, and values print with one decimal, so 12.34 shows as 12.3.
void WaveletsController::ProcessImageMouseMove(int x, int y) {
  rgb_->shiftPanel()->AreaMouseMove(x, y);
  const Session& s = session_;
  if (!HasStack() || x < 0 || y < 0 || x >= stage_.Stack().Width || y >= stage_.Stack().Height)
    return;
  auto at = [x, y](const T2dArrays& plane) {
    return x < plane.Columns() && y < plane.Rows() ? plane.Row(y)[x] : 0.0f;
  };
  auto number = [](float v) { return QString::number(v, 'f', 1).toStdString(); };
  context_.ui.SetStatus(
      3, "pixel x:" + std::to_string(x) + " y:" + std::to_string(y) + " stacksize: " +
             number(at(s.Stack.StackWeight)) + " R: " + number(at(s.Wavelets.Input[0])) +
             " G: " + number(at(s.Wavelets.Input[1])) + " B: " + number(at(s.Wavelets.Input[2])));
  zoom_->PointerMoved(x, y, pointerModifiers_ & Qt::ControlModifier);
}

// The current image is copied before the layer map is painted over it, so the release can put it
// back.
void WaveletsController::LayerButtonPressed(int layer) {
  Session& s = session_;
  if (!HasStack()) return;
  backup_ = s.Wavelets.ProcessImage;
  if (!Report(stage_.PaintLayerMap(s, layer))) return;
  page_.ProcessImage->SetOverlayText(kLayerMapText);
  page_.ProcessImage->SetBitmap(&s.Wavelets.ProcessImage);
}

void WaveletsController::LayerButtonReleased() {
  // An empty backup means nothing was saved on press. Clearing it makes a second release do
  // nothing.
  if (backup_.Empty()) return;
  Session& s = session_;
  s.Wavelets.ProcessImage = backup_;
  backup_ = Bitmap24();
  page_.ProcessImage->SetOverlayText({});
  ShowProcessed();
}

bool WaveletsController::SaveSchemeTo(const QString& path) {
  ReadControls();
  return kalvinor::saveschembuttonClick(context_.ui, path.toStdString(), controls_);
}

// The kernel is rebuilt from the loaded controls before the widgets show them.
bool WaveletsController::LoadSchemeFrom(const QString& path) {
  ReadControls();
  if (!kalvinor::loadschemebuttonClick(context_.ui, path.toStdString(), controls_)) return false;
  Report(stage_.RebuildLoadedKernel(controls_));
  ShowControls();
  if (HasStack() && !context_.bench.settings.Autoprocess_Checked) ProcessButtonClick();
  return true;
}

void WaveletsController::saveschembuttonClick() {
  const QString path =
      AskSaveFile(context_.window, "Сохранить схему", "savewaveletdialog", kSchemeFilter, "kwv");
  if (!path.isEmpty()) SaveSchemeTo(path);
}

void WaveletsController::loadschemebuttonClick() {
  const QString path =
      AskOpenFile(context_.window, "Загрузить схему", "loadwaveletdialog", {kSchemeFilter}, "kwv");
  if (!path.isEmpty()) LoadSchemeFrom(path);
}

// Without a stamp the processed image is returned as it is. With one, the QImage wraps the canvas
// memory, so painting writes into the returned canvas. Adding the ascent turns each line's y into
// the baseline that drawText expects.
Bitmap24 WaveletsController::OutputBitmap() {
  const Session& s = session_;
  const ImageInfoWindow& imageInfo = *context_.pages.imageInfo;
  if (!imageInfo.Stamped()) return s.Wavelets.ProcessImage;
  const ImageInfo info = imageInfo.Values();
  Bitmap24 canvas = StampCanvas(s.Wavelets.ProcessImage);
  QImage image(canvas.Data(), canvas.Width(), canvas.Height(), canvas.Stride(),
               QImage::Format_BGR888);
  QPainter painter(&image);
  painter.setPen(Qt::white);
  const int ascent = painter.fontMetrics().ascent();
  for (const StampLine& line : StampLines(info, s.Wavelets.ProcessImage.Height()))
    painter.drawText(line.x, line.y + ascent, QString::fromStdString(line.text));
  painter.end();
  return canvas;
}

bool WaveletsController::SaveProcessedImageTo(const QString& path, int filterIndex) {
  Session& s = session_;
  UiPort& ui = context_.ui;
  ReadControls();
  if (!HasStack()) return false;
  // The folder is stored before the save, whether or not the save succeeds; without a registry
  // nothing is stored.
  if (RegistryStore* registry = context_.shell.registry()) {
    registry->Write("Files", "SaveDir",
                    std::filesystem::path(path.toStdString()).parent_path().string());
    ReportUnstoredSetting(ui, registry->Save());
  }
  // Offers a whole-image process only when just the area was processed, and never in a
  // command-line run.
  if (!stage_.WholeImageProcessed && !s.Run.CommandLineRun && AskProcessWholeImage(ui))
    DoAllClick();
  SaveChoice choice;
  choice.path = path.toStdString();
  choice.filter = WaveletSaveFilter(filterIndex);
  const SaveOutcome outcome =
      SaveWaveletImage(s, ui, choice, OutputBitmap(), controls_.Colourstack);
  // The FITS writer has told the user already.
  if (!outcome.error.empty() && choice.filter.type != SaveType::FIT)
    NewMessagedlg(ui, "File error", outcome.error, "", false, mbOK, MsgKind::Error);
  // The last save type is remembered only after a successful save.
  if (outcome.saved) {
    if (RegistryStore* registry = context_.shell.registry()) {
      registry->Write("Files", "lastwaveletsavetype", SaveTypeName(choice.filter.type));
      ReportUnstoredSetting(ui, registry->Save());
    }
  }
  ui.SetCaption(context_.window->windowTitle().toStdString());
  return outcome.saved;
}

void WaveletsController::SaveBMP2buttonClick() {
  if (const std::optional<SaveAnswer> answer = AskWaveletSaveFile(context_, "Сохранить кадр"))
    SaveProcessedImageTo(answer->path, answer->filterIndex);
}

}  // namespace kalvinor
