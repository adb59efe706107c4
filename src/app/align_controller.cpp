// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/align_controller.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include <cmath>

#include "align/alignment_feature.h"
#include "align/quality_estimator.h"
#include "align/quality_step.h"
#include "app/fft_window.h"
#include "app/image_view.h"
#include "app/main_window.h"
#include "app/points_controller.h"
#include "app/registration_graphs.h"
#include "app/settings_binding.h"
#include "app/source_controller.h"
#include "common/session.h"
#include "input/preview.h"
#include "input/read_frame.h"

namespace kalvinor {

namespace {

constexpr int kZoomSide = 256;
constexpr int kZoomHalf = 64;  // the zoom doubles the 128 x 128 pixels around the cursor

template <class T>
T* Find(MainWindow* window, const char* name) {
  T* widget = window->findChild<T*>(name);
  Q_ASSERT(widget);
  return widget;
}

void SetChecked(QAbstractButton* box, bool on) {
  const QSignalBlocker block(box);
  box->setChecked(on);
}

void WriteRegistry(MainWindow* window, const char* name, double value) {
  if (RegistryStore* registry = window->registry()) {
    registry->Write("Settings", name, std::to_string(std::lrint(value)));
    registry->Save();
  }
}

}  // namespace

AlignController::AlignController(MainWindow* window)
    : QObject(window),
      window_(window),
      state_(window->bench().align),
      ranking_(window->bench().ranking),

      preview_(Find<ImageView>(window, "PreviewImage")),
      slider_(Find<QSlider>(window, "PreviewSlider")),
      sizeGroup_(Find<QGroupBox>(window, "FFTsizeGroup")->findChild<QButtonGroup*>()),
      freebox_(Find<QAbstractButton>(window, "Freebox")),
      manualAlign_(Find<QAbstractButton>(window, "Manualalignbox")),
      manualFFT_(Find<QAbstractButton>(window, "ManualFFT")),
      n4_(Find<QAbstractButton>(window, "N4")),
      contour_(Find<QAbstractButton>(window, "Contour")),
      autofilter_(Find<QAbstractButton>(window, "Autofilter")),
      showFFT_(Find<QAbstractButton>(window, "ShowFFTbox")),
      showGraph_(Find<QAbstractButton>(window, "ShowGraphbox")),
      previewZoom_(Find<QAbstractButton>(window, "Previewzoom")),
      fftFilter_(Find<QDoubleSpinBox>(window, "FFTFilterspin")),
      qualityFilter_(Find<QSpinBox>(window, "QualityFilter")),
      qualFilterDX_(Find<QSpinBox>(window, "QualFilterDX")),
      centralHVS_(Find<QSpinBox>(window, "CentralHVS")),
      method_(Find<QComboBox>(window, "QualityMethodCombo")),
      fftWindow_(new FFTWindow(window)),
      graphs_(new RegistrationGraphs(window)),
      zoom_(new QLabel(window, Qt::Tool)) {
  zoom_->setObjectName("Zoomwindow");
  zoom_->setWindowTitle("Zoom");
  zoom_->setFixedSize(kZoomSide, kZoomSide);

  connect(sizeGroup_, &QButtonGroup::idClicked, this, &AlignController::FFTsizeGroupClick);
  connect(preview_, &ImageView::ImageClicked, this, &AlignController::PreviewImageMouseDown);
  connect(preview_, &ImageView::ImageMouseMoved, this, &AlignController::PreviewImageMouseMove);
  connect(preview_, &ImageView::ImageReleased, this, &AlignController::PreviewImageMouseUp);
  connect(preview_, &ImageView::BitmapChanged, this, &AlignController::ForgetFeatureOnNewSource);
  connect(freebox_, &QAbstractButton::clicked, this, &AlignController::FreeboxClick);
  connect(Find<QAbstractButton>(window_, "Alignbutton"), &QAbstractButton::clicked, this,
          &AlignController::AlignbuttonClick);
  connect(Find<QAbstractButton>(window_, "Setlimitbutton"), &QAbstractButton::clicked, this,
          &AlignController::SetlimitbuttonClick);
  connect(manualAlign_, &QAbstractButton::clicked, this, &AlignController::ManualalignboxClick);
  connect(manualFFT_, &QAbstractButton::clicked, this, &AlignController::ManualFFTClick);
  connect(n4_, &QAbstractButton::clicked, this, &AlignController::N4Click);
  connect(contour_, &QAbstractButton::clicked, this, &AlignController::ContourClick);
  connect(autofilter_, &QAbstractButton::clicked, this, &AlignController::AutofilterClick);
  connect(showFFT_, &QAbstractButton::clicked, this, &AlignController::ShowFFTboxClick);
  connect(showGraph_, &QAbstractButton::clicked, this, &AlignController::ShowgraphboxClick);
  connect(previewZoom_, &QAbstractButton::clicked, this, &AlignController::PreviewzoomClick);
  connect(fftFilter_, &QDoubleSpinBox::valueChanged, this, &AlignController::FFTFilterspinChange);
  connect(qualityFilter_, &QSpinBox::valueChanged, this, &AlignController::QualityFilterChange);
  connect(qualFilterDX_, &QSpinBox::valueChanged, this, &AlignController::QualityFilterChange);
  connect(centralHVS_, &QSpinBox::valueChanged, this, &AlignController::CentralHVSChange);
  connect(method_, &QComboBox::currentIndexChanged, this,
          &AlignController::QualityMethodComboChange);
  connect(fftWindow_->RecalcButton(), &QPushButton::clicked, this,
          &AlignController::RecalcFFTbuttonClick);
  connect(fftWindow_, &FFTWindow::Closed, this, [this] {
    SetChecked(showFFT_, false);
    state_.Controls.ShowFFTbox_Checked = false;
  });
  connect(graphs_, &RegistrationGraphs::Closed, this, [this] {
    SetChecked(showGraph_, false);
    state_.Controls.ShowGraphbox_Checked = false;
    graphs_->SetVisible(false);
  });
  connect(Find<QAbstractButton>(window, "Misalignwarning"), &QAbstractButton::clicked, this,
          [this](bool on) {
            if (RegistryStore* registry = window_->registry()) {
              registry->Write("Settings", "Misalignwarning", on ? "True" : "False");
              registry->Save();
            }
          });
  // Another frame on the preview: the marks of the last registration no longer apply.
  connect(slider_, &QSlider::valueChanged, this, &AlignController::ClearRegistrationMarks);
  // The cancel button ends a click wait as well.
  connect(Find<QAction>(window, "Cancelbutton"), &QAction::triggered, this, [this] {
    if (window_->points() && window_->points()->CancelWait()) return;
    if (state_.WaitingForClick && window_->session().CancelRequested) CancelClickWait();
  });

  // Only a press on the control itself makes a change the user's: values the program sets
  // keep the automatic settings automatic.
  WatchUserEdits(fftFilter_, &state_.UserEditFFT);
  for (QWidget* spin : {static_cast<QWidget*>(qualityFilter_), static_cast<QWidget*>(qualFilterDX_),
                        static_cast<QWidget*>(centralHVS_)})
    WatchUserEdits(spin, &state_.UserEditQuality);
}

AlignController::~AlignController() = default;

void AlignController::WatchUserEdits(QWidget* control, bool* flag) {
  for (QObject* target : {static_cast<QObject*>(control),
                          static_cast<QObject*>(control->findChild<QLineEdit*>())}) {
    if (!target) continue;
    target->installEventFilter(this);
    editFlags_.emplace_back(target, flag);
  }
}

bool AlignController::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::Wheel)
    for (auto& [control, flag] : editFlags_)
      if (control == watched) *flag = true;
  return QObject::eventFilter(watched, event);
}

int AlignController::ShownFrame() const {
  return PreviewFrameAt(window_->session(), slider_->value());
}

bool AlignController::ShownFrameExcluded() const {
  return window_->session().Frames[ShownFrame()].Ex;
}

void AlignController::ForgetFeatureOnNewSource() {
  Session& s = window_->session();
  if (!s.Reader || source_.lock() == s.Reader) return;
  source_ = s.Reader;
  state_.FeatureChosen = false;
  state_.ReferenceSize = 0;
  state_.WaitingForClick = false;
  state_.Pending = PendingRegistration{};
  state_.FeatureFrame = 0;
  state_.OutlineShown = false;
  state_.Marks = RegistrationMarks{};
  state_.CorrelationPicture = Bitmap24();
  state_.LastPeak = 0;
  state_.RealignPending = false;
  state_.ZeroTracking();
  quality_.reset();
  registered_.clear();
  dragging_ = false;
  preview_->SetMarks({});
  preview_->unsetCursor();
  fftWindow_->ShowPicture(Bitmap24());
  graphs_->Clear();
  Find<QWidget>(window_, "Alignbutton")->setEnabled(false);
  // A fresh source gets the chosen box size, reduced to what its frames can hold.
  if (s.SourceOpen && s.WorkflowStep == 1) FFTsizeGroupClick(std::max(0, sizeGroup_->checkedId()));
}

void AlignController::ReadControls() {
  FormSettings& f = window_->settings();
  CollectSettingsFromControls(window_, f);
  f.QualityMethodCombo_ItemIndex = method_->currentIndex();
  AlignControls& c = state_.Controls;
  auto checked = [this](const char* name) { return Find<QAbstractButton>(window_, name)->isChecked(); };
  c.FFTFilterspin_Value = fftFilter_->value();
  c.ManualFFT_Checked = manualFFT_->isChecked();
  c.N4_Checked = n4_->isChecked();
  c.CentralHVS_Value = centralHVS_->value();
  c.Blurbox_Checked = checked("Blurbox");
  c.Bias_Value = Find<QSpinBox>(window_, "Bias")->value();
  c.Manualalignbox_Checked = manualAlign_->isChecked();
  c.interlaced_Checked = checked("interlaced");
  c.Interlacehoriz_Checked = checked("Interlacehoriz");
  c.ShowFFTbox_Checked = showFFT_->isChecked();
  c.ShowGraphbox_Checked = showGraph_->isChecked();
  state_.FreeBoxMode = freebox_->isChecked();
  state_.ManualAlignMode = manualAlign_->isChecked();
  state_.Fft.ContourLines = contour_->isChecked();
}

// Alignment changes some control values itself; they are shown without counting as edits.
void AlignController::PushControls() {
  const FormSettings& f = window_->settings();
  const AlignControls& c = state_.Controls;
  {
    const QSignalBlocker a(fftFilter_), b(qualityFilter_), d(qualFilterDX_);
    fftFilter_->setValue(c.FFTFilterspin_Value);
    qualityFilter_->setValue(f.QualityFilter_Value);
    qualFilterDX_->setValue(f.QualFilterDX_Value);
  }
  SetChecked(manualFFT_, c.ManualFFT_Checked);
  SetChecked(manualAlign_, c.Manualalignbox_Checked);
  SetChecked(showFFT_, c.ShowFFTbox_Checked);
  SetChecked(showGraph_, c.ShowGraphbox_Checked);
  SetChecked(freebox_, state_.FreeBoxMode);
  SetChecked(autofilter_, f.Autofilter_Checked);
  SetChecked(Find<QAbstractButton>(window_, "Ignoredefault"), f.Ignoredefault_Checked);
  SetChecked(Find<QAbstractButton>(window_, "Misalignwarning"), f.Misalignwarning_Checked);
  SetChecked(Find<QAbstractButton>(window_, "Optimizegraph"), f.Optimizegraph_Checked);
  if (QAbstractButton* size = sizeGroup_->button(f.FFTsizeGroup_ItemIndex)) SetChecked(size, true);
  fftWindow_->SetBoxSize(window_->session().FFTSize);
  ShowBandMarker();
}

QualityStep* AlignController::MakeQualityStep() {
  const Session& s = window_->session();
  QualitySettings settings = QualitySettingsFromForm(window_->settings(), state_.Controls, s);
  settings.FOMspin = Find<QSpinBox>(window_, "FOMspin")->value();
  for (int i = 0; i < 3; ++i)
    settings.Pix[i] = Find<QSpinBox>(window_, QString("Pix%1").arg(i + 1).toUtf8().constData())->value();
  quality_ = std::make_unique<QualityStep>(settings, window_->ui());
  if (!quality_->Prepare()) quality_.reset();  // the user has been told; registration goes on ungraded
  return quality_.get();
}

void AlignController::ShowBandMarker() {
  QualitySettings band;
  band.QualityFilter = qualityFilter_->value();
  band.QualFilterDX = qualFilterDX_->value();
  graphs_->SetBandMarker(IsSpectrumMethod(QualityMethodFromIndex(method_->currentIndex())),
                         QualityBandMarker(band));
}

// Steps shared by the click and the dragged rectangle before the feature is taken.
void AlignController::PrepareFeatureChoice() {
  if (!autofilter_->isChecked() && method_->currentIndex() < 3) {
    auto* tabs = Find<QTabWidget>(window_, "glPageControl1");
    tabs->setCurrentWidget(Find<QWidget>(window_, "QualityFilterPage"));
  }
  auto* negative = Find<QAbstractButton>(window_, "Negativeimage");
  if (negative->isChecked()) {
    negative->setChecked(false);
    window_->sources()->NegativeimageClick();
  }
  auto* pregamma = Find<QAbstractButton>(window_, "Pregamma");
  if (pregamma->isChecked() && !Find<QAbstractButton>(window_, "HoldPreGamma")->isChecked()) {
    pregamma->setChecked(false);
    window_->sources()->PregammaClick();
  }
  for (const char* name : {"QualityMethodCombo", "ShowFFTbox", "ShowGraphbox", "Manualalignbox",
                           "OptimizeQualitySpin"})
    Find<QWidget>(window_, name)->setEnabled(true);
}

void AlignController::AfterFeatureChoice(int result) {
  PushControls();
  ImageMarks marks = preview_->Marks();
  marks.outline = marks.rubberBand = QRect();
  preview_->SetMarks(marks);
  if (static_cast<FeatureChoice>(result) != FeatureChoice::Accepted) return;
  Find<QWidget>(window_, "Alignbutton")->setEnabled(true);
  registered_.clear();
  fftWindow_->setVisible(showFFT_->isChecked());
  graphs_->SetVisible(showGraph_->isChecked());
  ShowRegistration(state_.FeatureFrame);
  emit FeatureAccepted();
}

void AlignController::PreviewImageMouseDown(int x, int y, Qt::MouseButton button) {
  if (window_->points() && window_->points()->PreviewClick(x, y, button)) return;
  if (button != Qt::LeftButton && button != Qt::MiddleButton) return;
  ForgetFeatureOnNewSource();
  Session& s = window_->session();
  if (!s.SourceOpen) return;
  if (run_ && run_->WaitingFrame() >= 0) {
    const ClickPoint click{x, y};
    AfterRun(run_->ResumeAfterClick(&click));
    return;
  }
  if (state_.WaitingForClick) {
    const ClickPoint click{x, y};
    Finish(ResumeRegisterFrame(s, window_->settings(), state_, window_->ui(), quality_.get(), &click),
           waitingFrame_);
    return;
  }
  if (freebox_->isChecked()) {
    if (button != Qt::LeftButton) return;
    dragging_ = true;
    anchor_ = QPoint(x, y);
    return;
  }
  PrepareFeatureChoice();
  ReadControls();
  const FeatureChoice result =
      ChooseFeatureAt(s, window_->settings(), state_, window_->ui(), MakeQualityStep(), ShownFrame(),
                      ShownFrameExcluded(), x, y);
  AfterFeatureChoice(static_cast<int>(result));
}

void AlignController::PreviewImageMouseUp(int x, int y, Qt::MouseButton button) {
  if (!dragging_ || button != Qt::LeftButton) return;
  dragging_ = false;
  Session& s = window_->session();
  PrepareFeatureChoice();
  ReadControls();
  const FeatureChoice result = ChooseFeatureByRectangle(
      s, window_->settings(), state_, window_->ui(), MakeQualityStep(), ShownFrame(),
      ShownFrameExcluded(), anchor_.x(), anchor_.y(), x, y);
  AfterFeatureChoice(static_cast<int>(result));
}

void AlignController::PreviewImageMouseMove(int x, int y) {
  ForgetFeatureOnNewSource();
  Session& s = window_->session();
  if (!s.SourceOpen) return;
  window_->ui().SetStatus(2, std::to_string(x) + "-" + std::to_string(y));
  ImageMarks marks = preview_->Marks();
  if (dragging_) {
    marks.rubberBand = QRect(QPoint(std::min(x, anchor_.x()), std::min(y, anchor_.y())),
                             QPoint(std::max(x, anchor_.x()), std::max(y, anchor_.y())));
    preview_->SetMarks(marks);
    return;
  }
  if (state_.WaitingForClick) {
    preview_->setCursor(Qt::CrossCursor);
    return;
  }
  switch (MoveBoxOutline(s, state_, x, y, ShownFrameExcluded())) {
    case PreviewCursor::Cross: preview_->setCursor(Qt::CrossCursor); break;
    case PreviewCursor::Forbidden: preview_->setCursor(Qt::ForbiddenCursor); break;
    case PreviewCursor::Arrow: preview_->setCursor(Qt::ArrowCursor); break;
  }
  const QRect outline(state_.OutlineLeft, state_.OutlineTop, state_.OutlineSize, state_.OutlineSize);
  marks.outline = state_.OutlineShown && !state_.FreeBoxMode ? outline : QRect();
  preview_->SetMarks(marks);
  if (previewZoom_->isChecked() && !(QApplication::keyboardModifiers() & Qt::ControlModifier))
    UpdateZoom(x, y);
}

void AlignController::UpdateZoom(int x, int y) {
  const Bitmap24& frame = window_->session().WorkingBitmap;
  // The copy stays inside the bitmap, whatever size a stack has grown the image to.
  if (!(kZoomHalf < x && x < frame.Width() - kZoomHalf && kZoomHalf < y &&
        y < frame.Height() - kZoomHalf))
    return;
  const QImage image(frame.Row(y - kZoomHalf) + 3 * (x - kZoomHalf), 2 * kZoomHalf, 2 * kZoomHalf,
                     frame.Stride(), QImage::Format_BGR888);
  QPixmap zoomed = QPixmap::fromImage(image.scaled(kZoomSide, kZoomSide));
  QPainter painter(&zoomed);
  painter.setPen(Qt::yellow);
  painter.drawEllipse(QPoint(kZoomSide / 2, kZoomSide / 2), 10, 10);
  painter.end();
  zoom_->setPixmap(zoomed);
}

void AlignController::PreviewzoomClick() { zoom_->setVisible(previewZoom_->isChecked()); }

void AlignController::FreeboxClick() {
  state_.FreeBoxMode = freebox_->isChecked();
  state_.OutlineShown = false;
  ImageMarks marks = preview_->Marks();
  marks.outline = QRect();
  preview_->SetMarks(marks);
}

void AlignController::ManualalignboxClick() {
  const bool on = manualAlign_->isChecked();
  state_.ManualAlignMode = state_.Controls.Manualalignbox_Checked = on;
  window_->settings().Misalignwarning_Checked = !on;
  SetChecked(Find<QAbstractButton>(window_, "Misalignwarning"), !on);
}

void AlignController::FFTsizeGroupClick(int item) {
  ForgetFeatureOnNewSource();
  Session& s = window_->session();
  const bool hadFeature = state_.FeatureChosen;
  ReadControls();
  ChooseBoxSize(s, window_->settings(), state_, window_->ui(), item);
  if (hadFeature && !state_.FeatureChosen) Find<QWidget>(window_, "Alignbutton")->setEnabled(false);
  state_.OutlineShown = false;
  PushControls();
  ImageMarks marks = preview_->Marks();
  marks.outline = QRect();
  preview_->SetMarks(marks);
}

void AlignController::Recalc() {
  Session& s = window_->session();
  if (!state_.FeatureChosen || state_.WaitingForClick || s.Busy()) return;
  if (!s.RankedView && slider_->value() != state_.FeatureFrame) slider_->setValue(state_.FeatureFrame);
  ReadControls();
  RecalcReference(s, window_->settings(), state_, window_->ui(), MakeQualityStep());
  PushControls();
  ShowRegistration(state_.FeatureFrame);
}

void AlignController::RecalcFFTbuttonClick() { Recalc(); }

void AlignController::FFTFilterspinChange(double value) {
  const bool user = state_.UserEditFFT;
  state_.UserEditFFT = false;
  if (value < 0) value = kFFTFilterMin;
  WriteRegistry(window_, "FFTFilter", value);
  const bool recompute = SetFFTFilterRadius(window_->session(), state_, value, user);
  SetChecked(manualFFT_, state_.Controls.ManualFFT_Checked);
  fftWindow_->RecalcButton()->setEnabled(true);
  if (recompute) Recalc();
}

void AlignController::ManualFFTClick() {
  state_.ManualFFTRadius = state_.Controls.ManualFFT_Checked = manualFFT_->isChecked();
}

void AlignController::N4Click() {
  state_.Controls.N4_Checked = n4_->isChecked();
  if (state_.Fft.Size() > 0)
    BuildFFTFilterMask(state_.Fft, state_.Controls.FFTFilterspin_Value, state_.Controls.N4_Checked);
  Recalc();
}

void AlignController::ContourClick() {
  state_.Fft.ContourLines = contour_->isChecked();
  Recalc();
}

// A band the user set by hand stays until the automatic band is asked for again.
void AlignController::QualityFilterChange() {
  FormSettings& f = window_->settings();
  const bool user = state_.UserEditQuality;
  state_.UserEditQuality = false;
  f.QualityFilter_Value = qualityFilter_->value();
  f.QualFilterDX_Value = qualFilterDX_->value();
  ShowBandMarker();
  WriteRegistry(window_, "QualityFilter", f.QualityFilter_Value);
  if (user) {
    state_.ManualQualityBand = true;
    f.Autofilter_Checked = false;
    SetChecked(autofilter_, false);
  }
  if (IsSpectrumMethod(QualityMethodFromIndex(method_->currentIndex()))) Recalc();
}

void AlignController::CentralHVSChange() {
  const bool user = state_.UserEditQuality;
  state_.UserEditQuality = false;
  state_.Controls.CentralHVS_Value = centralHVS_->value();
  if (user) {
    state_.ManualQualityBand = true;
    window_->settings().Autofilter_Checked = false;
    SetChecked(autofilter_, false);
  }
  if (QualityMethodFromIndex(method_->currentIndex()) == QualityMethod::Visual) Recalc();
}

void AlignController::AutofilterClick() {
  const bool on = autofilter_->isChecked();
  window_->settings().Autofilter_Checked = on;
  state_.ManualQualityBand = !on;
  Recalc();
}

void AlignController::QualityMethodComboChange(int index) {
  if (index < 0) return;
  window_->settings().QualityMethodCombo_ItemIndex = index;
  ShowBandMarker();
  state_.RecalcMode = true;
  Recalc();
  state_.RecalcMode = false;
  // Reading the feature frame reports on the same panel; the estimator is what stays shown.
  window_->ui().SetStatus(2, kQualityMethods[static_cast<size_t>(index)].Status);
}

void AlignController::ShowFFTboxClick() {
  state_.Controls.ShowFFTbox_Checked = showFFT_->isChecked();
  fftWindow_->setVisible(showFFT_->isChecked());
}

void AlignController::ShowgraphboxClick() {
  state_.Controls.ShowGraphbox_Checked = showGraph_->isChecked();
  graphs_->SetVisible(showGraph_->isChecked());
}

RegisterOutcome AlignController::RegisterShownFrame() {
  ForgetFeatureOnNewSource();
  Session& s = window_->session();
  if (!state_.FeatureChosen || state_.WaitingForClick || s.Busy()) return {RegisterStatus::NotReady};
  ReadControls();
  const int frame = ShownFrame();
  // Registration reads the frame itself, not the negative or gamma the preview may show.
  if (!ReadFrame(s, window_->ui(), frame)) return {RegisterStatus::NotReady};
  s.CurrentFrame = frame;
  return Finish(RegisterFrame(s, window_->settings(), state_, window_->ui(), MakeQualityStep()), frame);
}

RegisterOutcome AlignController::Finish(RegisterOutcome outcome, int frame) {
  Session& s = window_->session();
  s.CurrentFrame = frame;
  if (outcome.status == RegisterStatus::Realign)
    outcome = RegisterFrame(s, window_->settings(), state_, window_->ui(), quality_.get());
  PushControls();
  if (outcome.status == RegisterStatus::WaitingForClick) {
    waitingFrame_ = frame;
    preview_->setCursor(Qt::CrossCursor);
    return outcome;
  }
  preview_->unsetCursor();
  if (outcome.status == RegisterStatus::Done || outcome.status == RegisterStatus::Realign)
    ShowRegistration(frame);
  return outcome;
}

RegisterOutcome AlignController::CancelClickWait() {
  if (!state_.WaitingForClick) return {RegisterStatus::NotReady};
  return Finish(ResumeRegisterFrame(window_->session(), window_->settings(), state_, window_->ui(),
                                    quality_.get(), nullptr),
                waitingFrame_);
}

void AlignController::ClearRegistrationMarks() {
  ImageMarks marks = preview_->Marks();
  marks.window = QRect();
  marks.feature = false;
  preview_->SetMarks(marks);
}

void AlignController::ShowRegistration(int frame) {
  Session& s = window_->session();
  registered_.insert(frame);
  const RegistrationMarks& m = state_.Marks;
  ImageMarks marks = preview_->Marks();
  marks.outline = QRect();
  marks.window = m.valid && m.drawWindow ? QRect(m.windowLeft, m.windowTop, m.windowSize, m.windowSize)
                                         : QRect();
  marks.feature = m.valid;
  marks.featureCircle = m.featureCircle;
  marks.featureAt = QPoint(m.featureX, m.featureY);
  preview_->SetMarks(marks);
  preview_->SetBitmap(&s.WorkingBitmap);
  fftWindow_->ShowPicture(state_.CorrelationPicture);
  const QString title = quality_ ? QString::fromStdString(quality_->GraphTitle()) : QString();
  graphs_->ShowProfile(state_.Fft.RadialProfile(), state_.Fft.RadialProfileMax(), title);
  graphs_->SetOffscreen(m.valid && m.offscreen);
  std::vector<RegisteredPoint> points;
  for (int f : registered_) {
    const AlignEntry& e = s.Frames[f].Entries[0];
    points.push_back({f, e.Q, e.Peak, e.D});
  }
  graphs_->ShowFrames(points);
}

void AlignController::AlignbuttonClick() {
  Session& s = window_->session();
  if (!s.SourceOpen || s.Busy()) return;
  ReadControls();
  if (window_->points() && window_->points()->MultiPointActive()) {
    window_->points()->AlignbuttonClick();
    return;
  }
  registered_.clear();
  AlignAllHooks hooks;
  hooks.frameDone = [this](int frame) {
    registered_.insert(frame);
    // Redrawing the graphs of every frame would cost more than registering them.
    if (redrawClock_.isValid() && redrawClock_.elapsed() < 200) return;
    redrawClock_.start();
    ShowRegistration(frame);
  };
  redrawClock_.invalidate();
  run_ = std::make_unique<AlignAllRun>(s, window_->settings(), state_, ranking_, window_->ui(),
                                       hooks);
  Find<QWidget>(window_, "Alignbutton")->setEnabled(false);
  AfterRun(run_->Alignallframes());
}

void AlignController::AfterRun(AlignRunStatus status) {
  if (status == AlignRunStatus::WaitingForClick) {
    preview_->setCursor(Qt::CrossCursor);
    return;
  }
  preview_->unsetCursor();
  run_.reset();
  if (!registered_.empty()) ShowRegistration(*registered_.rbegin());
  Find<QWidget>(window_, "Alignbutton")->setEnabled(true);
  Find<QWidget>(window_, "Setlimitbutton")->setEnabled(status == AlignRunStatus::Completed);
  Find<QWidget>(window_, "Optimizebutton")->setEnabled(status == AlignRunStatus::Completed);
  if (status == AlignRunStatus::Completed) {
    const QSignalBlocker block(slider_);
    slider_->setValue(ranking_.PreviewPosition);
  }
  window_->sources()->PreviewSliderChange();
  window_->ColourTabs();
}

void AlignController::SetlimitbuttonClick() {
  Session& s = window_->session();
  if (!s.SourceOpen || s.Busy() || s.ProgStatus < 2) return;
  const int page = SetLimitClick(s, window_->settings(), ranking_, window_->ui());
  if (window_->points()) window_->points()->AfterLimit();
  window_->ColourTabs();
  window_->TabpagesChange(page);
}

}  // namespace kalvinor
