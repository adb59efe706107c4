// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/align_controller.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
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
#include "app/halt_window.h"
#include "app/image_view.h"
#include "app/pages.h"
#include "app/points_controller.h"
#include "app/quality_chart.h"
#include "app/registration_graphs.h"
#include "app/settings_binding.h"
#include "app/zoom_copy.h"
#include "common/session.h"
#include "input/preview.h"
#include "input/read_frame.h"

namespace kalvinor {

namespace {

// The zoom label's fixed side. kZoomHalf gives a 128-pixel square around the cursor, shown at
// twice its size.
constexpr int kZoomSide = 256;
constexpr int kZoomHalf = 64;  // the zoom doubles the 128 x 128 pixels around the cursor

// While the blocker lives, no handler connected to the box's signals runs. A value the program
// sets therefore starts no recomputation or registry write.
void SetChecked(QAbstractButton* box, bool on) {
  const QSignalBlocker block(box);
  box->setChecked(on);
}

// The value is rounded to a whole number before it is stored as text under "Settings". Without a
// registry nothing is stored and nothing is reported.
void WriteRegistry(RegistryStore* registry, UiPort& ui, const char* name, double value) {
  if (registry) {
    registry->Write("Settings", name, std::to_string(std::lrint(value)));
    ReportUnstoredSetting(ui, registry->Save());
  }
}

}  // namespace

// The FFT window, graphs, zoom label and halt window are created with the main window as their Qt
// parent, which owns them.
AlignController::AlignController(const WindowContext& context, PointsController& points)
    : context_(context),
      page_(context.pages.align),
      points_(points),
      session_(context.bench.session),
      state_(context.bench.align),
      ranking_(context.bench.ranking),
      fftWindow_(new FFTWindow(context.window)),
      graphs_(new RegistrationGraphs(context.window)),
      zoom_(new QLabel(context.window, Qt::Tool)),
      halt_(new HaltWindow(context.window)) {
  zoom_->setObjectName("Zoomwindow");
  zoom_->setWindowTitle("Zoom");
  zoom_->setFixedSize(kZoomSide, kZoomSide);

  ImageView* preview = page_.PreviewImage;
  connect(page_.FFTsizeGroup, &QButtonGroup::idClicked, this, &AlignController::FFTsizeGroupClick);
  connect(preview, &ImageView::ImageClicked, this, &AlignController::PreviewImageMouseDown);
  connect(preview, &ImageView::ImageMouseMoved, this, &AlignController::PreviewImageMouseMove);
  connect(preview, &ImageView::ImageReleased, this, &AlignController::PreviewImageMouseUp);
  // ForgetFeatureOnNewSource acts only when the reader behind the bitmap has changed, so a redraw
  // of the same source keeps the feature.
  connect(preview, &ImageView::BitmapChanged, this, &AlignController::ForgetFeatureOnNewSource);
  connect(page_.Freebox, &QAbstractButton::clicked, this, &AlignController::FreeboxClick);
  connect(page_.Alignbutton, &QAbstractButton::clicked, this, &AlignController::AlignbuttonClick);
  connect(page_.Setlimitbutton, &QAbstractButton::clicked, this,
          &AlignController::SetlimitbuttonClick);
  connect(page_.Manualalignbox, &QAbstractButton::clicked, this,
          &AlignController::ManualalignboxClick);
  connect(page_.ManualFFT, &QAbstractButton::clicked, this, &AlignController::ManualFFTClick);
  connect(page_.N4, &QAbstractButton::clicked, this, &AlignController::N4Click);
  connect(page_.Contour, &QAbstractButton::clicked, this, &AlignController::ContourClick);
  connect(page_.Autofilter, &QAbstractButton::clicked, this, &AlignController::AutofilterClick);
  connect(page_.ShowFFTbox, &QAbstractButton::clicked, this, &AlignController::ShowFFTboxClick);
  connect(page_.ShowGraphbox, &QAbstractButton::clicked, this, &AlignController::ShowgraphboxClick);
  connect(page_.Previewzoom, &QAbstractButton::clicked, this, &AlignController::PreviewzoomClick);
  connect(page_.FFTFilterspin, &QDoubleSpinBox::valueChanged, this,
          &AlignController::FFTFilterspinChange);
  connect(page_.QualityFilter, &QSpinBox::valueChanged, this,
          &AlignController::QualityFilterChange);
  connect(page_.QualFilterDX, &QSpinBox::valueChanged, this, &AlignController::QualityFilterChange);
  connect(page_.CentralHVS, &QSpinBox::valueChanged, this, &AlignController::CentralHVSChange);
  connect(page_.QualityMethodCombo, &QComboBox::currentIndexChanged, this,
          &AlignController::QualityMethodComboChange);
  connect(fftWindow_->RecalcButton(), &QPushButton::clicked, this,
          &AlignController::RecalcFFTbuttonClick);
  // Closing a child window unticks its box without running the box's click handler, and keeps the
  // stored control state in step.
  connect(fftWindow_, &FFTWindow::Closed, this, [this] {
    SetChecked(page_.ShowFFTbox, false);
    state_.Controls.ShowFFTbox_Checked = false;
  });
  connect(graphs_, &RegistrationGraphs::Closed, this, [this] {
    SetChecked(page_.ShowGraphbox, false);
    state_.Controls.ShowGraphbox_Checked = false;
    graphs_->SetVisible(false);
  });
  // The misalignment-warning choice is written to the registry at once, as the text "True" or
  // "False".
  connect(page_.Misalignwarning, &QAbstractButton::clicked, this, [this](bool on) {
    if (RegistryStore* registry = context_.shell.registry()) {
      registry->Write("Settings", "Misalignwarning", on ? "True" : "False");
      ReportUnstoredSetting(context_.ui, registry->Save());
    }
  });
  // Another frame on the preview: the marks of the last registration no longer apply.
  connect(page_.PreviewSlider, &QSlider::valueChanged, this,
          &AlignController::ClearRegistrationMarks);
  connect(page_.PreviewSlider, &QSlider::valueChanged, this, &AlignController::MoveGraphPointer);
  connect(page_.AlignSlider, &QSlider::valueChanged, this, &AlignController::AlignSliderChange);
  // Halting between frames stops the run; during a click wait it asks for the feature again.
  connect(halt_, &HaltWindow::Halted, this, [this] { state_.UserInterrupt = true; });
  // The cancel button ends a click wait as well.
  connect(context.pages.speedBar.Cancelbutton, &QAction::triggered, this, [this] {
    // The points controller has the first claim on a cancel. A single registration's click wait
    // ends only when the run reports that a cancel was requested.
    if (points_.CancelWait()) return;
    if (state_.WaitingForClick && session_.Run.CancelRequested) CancelClickWait();
  });
  // The points ask for their registrations to be shown and take the features chosen here.
  connect(&points_, &PointsController::RegistrationToShow, this,
          &AlignController::ShowRegistration);
  connect(this, &AlignController::FeatureAccepted, &points_, &PointsController::FeatureAccepted);
  // The caption changes even when the pixmap is null. A null pixmap leaves the previous image and
  // does not show the window.
  connect(&points_, &PointsController::PointZoom, this,
          [this](const QPixmap& zoom, const QString& caption) {
            zoom_->setWindowTitle(caption);
            if (zoom.isNull()) return;
            zoom_->setPixmap(zoom);
            zoom_->show();
          });

  // Only a press on the control itself makes a change the user's: values the program sets
  // keep the automatic settings automatic.
  WatchUserEdits(page_.FFTFilterspin, &state_.UserEditFFT);
  // All three quality spins share one flag, so a press on any of them marks the quality band as
  // the user's.
  for (QWidget* spin :
       {static_cast<QWidget*>(page_.QualityFilter), static_cast<QWidget*>(page_.QualFilterDX),
        static_cast<QWidget*>(page_.CentralHVS)})
    WatchUserEdits(spin, &state_.UserEditQuality);
}

AlignController::~AlignController() = default;

// Spin boxes take key and wheel input through an embedded line edit, so the filter is installed on
// both the control and that child. A control without a line edit gives null, which is skipped. The
// pairs let eventFilter find which flag a watched object sets.
void AlignController::WatchUserEdits(QWidget* control, bool* flag) {
  for (QObject* target :
       {static_cast<QObject*>(control), static_cast<QObject*>(control->findChild<QLineEdit*>())}) {
    if (!target) continue;
    target->installEventFilter(this);
    editFlags_.emplace_back(target, flag);
  }
}

// A mouse press, key press or wheel event sets the flag. The event is never consumed, and the
// change handlers read and clear the flag. A value set from code therefore arrives with the flag
// still false.
bool AlignController::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::Wheel)
    for (auto& [control, flag] : editFlags_)
      if (control == watched) *flag = true;
  return QObject::eventFilter(watched, event);
}

// The slider position goes through PreviewFrameAt, which maps it to a frame index; in a ranked
// view the two need not be equal.
int AlignController::ShownFrame() const {
  return PreviewFrameAt(session_, page_.PreviewSlider->value());
}

bool AlignController::ShownFrameExcluded() const {
  return session_.Tables.Frames[ShownFrame()].Ex;
}

// An expired or empty weak pointer locks to null, which differs from any open reader, so the first
// call after a source opens resets everything. The call to FFTsizeGroupClick at the end re-enters
// this method. Because source_ already equals the reader, that call returns at once.
void AlignController::ForgetFeatureOnNewSource() {
  Session& s = session_;
  if (!s.Source.Reader || source_.lock() == s.Source.Reader) return;
  source_ = s.Source.Reader;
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
  page_.PreviewImage->SetMarks({});
  page_.PreviewImage->unsetCursor();
  fftWindow_->ShowPicture(Bitmap24());
  graphs_->Clear();
  page_.Alignbutton->setEnabled(false);
  ShowRankControls();
  // A fresh source gets the chosen box size, reduced to what its frames can hold.
  if (s.Source.SourceOpen && s.Progress.Step == WorkflowStep::SourceOpened)
    FFTsizeGroupClick(std::max(0, page_.FFTsizeGroup->checkedId()));
}

// Copies every control into the form settings and the alignment state. Each operation that reads
// those values calls this first, because the handlers do not keep every field up to date.
void AlignController::ReadControls() {
  FormSettings& f = context_.bench.settings;
  CollectSettingsFromControls(context_.window, f);
  f.QualityMethodCombo_ItemIndex = page_.QualityMethodCombo->currentIndex();
  AlignControls& c = state_.Controls;
  c.FFTFilterspin_Value = page_.FFTFilterspin->value();
  c.ManualFFT_Checked = page_.ManualFFT->isChecked();
  c.N4_Checked = page_.N4->isChecked();
  c.CentralHVS_Value = page_.CentralHVS->value();
  c.Blurbox_Checked = page_.Blurbox->isChecked();
  c.Bias_Value = page_.Bias->value();
  c.Manualalignbox_Checked = page_.Manualalignbox->isChecked();
  c.interlaced_Checked = page_.interlaced->isChecked();
  c.Interlacehoriz_Checked = page_.Interlacehoriz->isChecked();
  c.ShowFFTbox_Checked = page_.ShowFFTbox->isChecked();
  c.ShowGraphbox_Checked = page_.ShowGraphbox->isChecked();
  state_.FreeBoxMode = page_.Freebox->isChecked();
  state_.ManualAlignMode = page_.Manualalignbox->isChecked();
  state_.Fft.ContourLines = page_.Contour->isChecked();
}

// Alignment changes some control values itself; they are shown without counting as edits.
void AlignController::PushControls() {
  const FormSettings& f = context_.bench.settings;
  const AlignControls& c = state_.Controls;
  {
    const QSignalBlocker a(page_.FFTFilterspin), b(page_.QualityFilter), d(page_.QualFilterDX);
    page_.FFTFilterspin->setValue(c.FFTFilterspin_Value);
    page_.QualityFilter->setValue(f.QualityFilter_Value);
    page_.QualFilterDX->setValue(f.QualFilterDX_Value);
  }
  SetChecked(page_.ManualFFT, c.ManualFFT_Checked);
  SetChecked(page_.Manualalignbox, c.Manualalignbox_Checked);
  SetChecked(page_.ShowFFTbox, c.ShowFFTbox_Checked);
  SetChecked(page_.ShowGraphbox, c.ShowGraphbox_Checked);
  SetChecked(page_.Freebox, state_.FreeBoxMode);
  SetChecked(page_.Autofilter, f.Autofilter_Checked);
  SetChecked(page_.Ignoredefault, f.Ignoredefault_Checked);
  SetChecked(page_.Misalignwarning, f.Misalignwarning_Checked);
  SetChecked(context_.pages.optimize.Optimizegraph, f.Optimizegraph_Checked);
  // A size index with no matching button gives null and leaves the group as it is.
  if (QAbstractButton* size = page_.FFTsizeGroup->button(f.FFTsizeGroup_ItemIndex))
    SetChecked(size, true);
  fftWindow_->SetBoxSize(session_.Geometry.FFTSize);
  ShowBandMarker();
}

// Every call builds a fresh step, which replaces and destroys the previous one. If Prepare fails,
// quality_ is null and the caller gets null.
QualityStep* AlignController::MakeQualityStep() {
  const Session& s = session_;
  QualitySettings settings = QualitySettingsFromForm(context_.bench.settings, state_.Controls, s);
  settings.FOMspin = page_.FOMspin->value();
  for (int i = 0; i < 3; ++i) settings.Pix[i] = page_.Pix[i]->value();
  quality_ = std::make_unique<QualityStep>(settings, context_.ui);
  if (!quality_->Prepare())
    quality_.reset();  // the user has been told; registration goes on ungraded
  return quality_.get();
}

// The band comes from the spins rather than the stored settings, so the marker follows a value as
// soon as it changes.
void AlignController::ShowBandMarker() {
  QualitySettings band;
  band.QualityFilter = page_.QualityFilter->value();
  band.QualFilterDX = page_.QualFilterDX->value();
  graphs_->SetBandMarker(
      IsSpectrumMethod(QualityMethodFromIndex(page_.QualityMethodCombo->currentIndex())),
      QualityBandMarker(band));
}

// Steps shared by the click and the dragged rectangle before the feature is taken.
void AlignController::PrepareFeatureChoice() {
  // When the automatic band is off and the method index is below 3, the page with the quality
  // filter controls is brought forward.
  if (!page_.Autofilter->isChecked() && page_.QualityMethodCombo->currentIndex() < 3) {
    page_.glPageControl1->setCurrentWidget(page_.QualityFilterPage);
  }
  // The feature is chosen on the frame as it is: a click takes the display filters off.
  if (page_.Negativeimage->isChecked()) page_.Negativeimage->click();
  if (page_.Pregamma->isChecked() && !page_.HoldPreGamma->isChecked()) page_.Pregamma->click();
  for (QWidget* control :
       {static_cast<QWidget*>(page_.QualityMethodCombo), static_cast<QWidget*>(page_.ShowFFTbox),
        static_cast<QWidget*>(page_.ShowGraphbox), static_cast<QWidget*>(page_.Manualalignbox),
        static_cast<QWidget*>(context_.pages.optimize.OptimizeQualitySpin)})
    control->setEnabled(true);
}

// The controls are pushed and the outline and rubber band cleared whatever the result. Only an
// accepted feature enables Align, empties the set of registered frames, shows the feature frame's
// registration and tells the points controller.
void AlignController::AfterFeatureChoice(int result) {
  PushControls();
  ImageMarks marks = page_.PreviewImage->Marks();
  marks.outline = marks.rubberBand = QRect();
  page_.PreviewImage->SetMarks(marks);
  if (static_cast<FeatureChoice>(result) != FeatureChoice::Accepted) return;
  page_.Alignbutton->setEnabled(true);
  registered_.clear();
  fftWindow_->setVisible(page_.ShowFFTbox->isChecked());
  graphs_->SetVisible(page_.ShowGraphbox->isChecked());
  ShowRegistration(state_.FeatureFrame);
  emit FeatureAccepted();
}

// The order of the checks decides what a press means. The points controller goes first. Then come
// a suspended run's click, a single registration's click wait and the start of a free-box drag.
// Only after these is a feature chosen at the point.
void AlignController::PreviewImageMouseDown(int x, int y, Qt::MouseButton button) {
  if (points_.TakePreviewClick(x, y, button)) return;
  if (button != Qt::LeftButton && button != Qt::MiddleButton) return;
  ForgetFeatureOnNewSource();
  Session& s = session_;
  if (!s.Source.SourceOpen) return;
  if (run_ && run_->WaitingFrame() >= 0) {
    const ClickPoint click{x, y};
    AfterRun(run_->ResumeAfterClick(&click));
    return;
  }
  if (state_.WaitingForClick) {
    const ClickPoint click{x, y};
    // The existing quality step is reused, so the estimator that began the registration finishes
    // it. waitingFrame_ was recorded by Finish when the wait began.
    Finish(ResumeRegisterFrame(s, context_.bench.settings, state_, context_.ui, quality_.get(),
                               &click),
           waitingFrame_);
    return;
  }
  if (page_.Freebox->isChecked()) {
    if (button != Qt::LeftButton) return;
    dragging_ = true;
    anchor_ = QPoint(x, y);
    return;
  }
  PrepareFeatureChoice();
  ReadControls();
  const FeatureChoice result =
      ChooseFeatureAt(s, context_.bench.settings, state_, context_.ui, MakeQualityStep(),
                      ShownFrame(), ShownFrameExcluded(), x, y);
  AfterFeatureChoice(static_cast<int>(result));
}

// Ends only a drag begun by a left press in free-box mode. The rectangle runs from the press point
// to the release point.
void AlignController::PreviewImageMouseUp(int x, int y, Qt::MouseButton button) {
  if (!dragging_ || button != Qt::LeftButton) return;
  dragging_ = false;
  Session& s = session_;
  PrepareFeatureChoice();
  ReadControls();
  const FeatureChoice result =
      ChooseFeatureByRectangle(s, context_.bench.settings, state_, context_.ui, MakeQualityStep(),
                               ShownFrame(), ShownFrameExcluded(), anchor_.x(), anchor_.y(), x, y);
  AfterFeatureChoice(static_cast<int>(result));
}

void AlignController::PreviewImageMouseMove(int x, int y) {
  ForgetFeatureOnNewSource();
  Session& s = session_;
  if (!s.Source.SourceOpen) return;
  // Status panel 2 shows the image position as "x-y".
  context_.ui.SetStatus(2, std::to_string(x) + "-" + std::to_string(y));
  ImageMarks marks = page_.PreviewImage->Marks();
  if (dragging_) {
    // Normalised so a drag in any direction works. For example, an anchor at (100,80) and the
    // cursor at (40,120) give corners (40,80) and (100,120).
    marks.rubberBand = QRect(QPoint(std::min(x, anchor_.x()), std::min(y, anchor_.y())),
                             QPoint(std::max(x, anchor_.x()), std::max(y, anchor_.y())));
    page_.PreviewImage->SetMarks(marks);
    return;
  }
  if (state_.WaitingForClick) {
    page_.PreviewImage->setCursor(Qt::CrossCursor);
    return;
  }
  // MoveBoxOutline places the box outline under the cursor and chooses the cursor shape.
  switch (MoveBoxOutline(s, state_, x, y, ShownFrameExcluded())) {
    case PreviewCursor::Cross:
      page_.PreviewImage->setCursor(Qt::CrossCursor);
      break;
    case PreviewCursor::Forbidden:
      page_.PreviewImage->setCursor(Qt::ForbiddenCursor);
      break;
    case PreviewCursor::Arrow:
      page_.PreviewImage->setCursor(Qt::ArrowCursor);
      break;
  }
  const QRect outline(state_.OutlineLeft, state_.OutlineTop, state_.OutlineSize,
                      state_.OutlineSize);
  marks.outline = state_.OutlineShown && !state_.FreeBoxMode ? outline : QRect();
  page_.PreviewImage->SetMarks(marks);
  // While Control is held the zoom is not updated, so the last zoomed view stays.
  if (page_.Previewzoom->isChecked() && !(QApplication::keyboardModifiers() & Qt::ControlModifier))
    UpdateZoom(x, y);
}

// The QImage wraps the bitmap's rows at three bytes per pixel without copying them. scaled makes
// the copy. The bounds are strict: a 640-pixel-wide frame zooms only for x from 65 to 575.
void AlignController::UpdateZoom(int x, int y) {
  const Bitmap24& frame = session_.Frame.WorkingBitmap;
  // The copy stays inside the bitmap, whatever size a stack has grown the image to.
  if (!(kZoomHalf < x && x < frame.Width() - kZoomHalf && kZoomHalf < y &&
        y < frame.Height() - kZoomHalf))
    return;
  const QImage image(frame.Row(y - kZoomHalf) + 3 * (x - kZoomHalf), 2 * kZoomHalf, 2 * kZoomHalf,
                     frame.Stride(), QImage::Format_BGR888);
  QPixmap zoomed = QPixmap::fromImage(image.scaled(kZoomSide, kZoomSide));
  QPainter painter(&zoomed);
  painter.setPen(Qt::yellow);
  // A ring of radius 10 at the centre of the zoom marks the cursor position.
  painter.drawEllipse(QPoint(kZoomSide / 2, kZoomSide / 2), 10, 10);
  painter.end();
  zoom_->setPixmap(zoomed);
}

void AlignController::PreviewzoomClick() {
  zoom_->setVisible(page_.Previewzoom->isChecked());
}

// The outline drawn in the other mode no longer applies, so it is hidden until the cursor moves
// again.
void AlignController::FreeboxClick() {
  state_.FreeBoxMode = page_.Freebox->isChecked();
  state_.OutlineShown = false;
  ImageMarks marks = page_.PreviewImage->Marks();
  marks.outline = QRect();
  page_.PreviewImage->SetMarks(marks);
}

// Manual alignment and the misalignment warning are kept opposite: turning one on turns the other
// off.
void AlignController::ManualalignboxClick() {
  const bool on = page_.Manualalignbox->isChecked();
  state_.ManualAlignMode = state_.Controls.Manualalignbox_Checked = on;
  context_.bench.settings.Misalignwarning_Checked = !on;
  SetChecked(page_.Misalignwarning, !on);
}

void AlignController::FFTsizeGroupClick(int item) {
  ForgetFeatureOnNewSource();
  Session& s = session_;
  const bool hadFeature = state_.FeatureChosen;
  ReadControls();
  ChooseBoxSize(s, context_.bench.settings, state_, context_.ui, item);
  // ChooseBoxSize may drop the chosen feature. When it does, Align stays disabled until a feature
  // is chosen again.
  if (hadFeature && !state_.FeatureChosen) page_.Alignbutton->setEnabled(false);
  state_.OutlineShown = false;
  PushControls();
  ImageMarks marks = page_.PreviewImage->Marks();
  marks.outline = QRect();
  page_.PreviewImage->SetMarks(marks);
}

// Nothing is recomputed without a feature, during a click wait or while a run is busy. In the
// unranked view the preview is first moved to the feature frame; that move also clears the old
// registration marks.
void AlignController::Recalc() {
  Session& s = session_;
  if (!state_.FeatureChosen || state_.WaitingForClick || s.Run.Busy()) return;
  if (!s.Tables.RankedView && page_.PreviewSlider->value() != state_.FeatureFrame)
    page_.PreviewSlider->setValue(state_.FeatureFrame);
  ReadControls();
  RecalcReference(s, context_.bench.settings, state_, context_.ui, MakeQualityStep());
  PushControls();
  ShowRegistration(state_.FeatureFrame);
}

void AlignController::RecalcFFTbuttonClick() {
  Recalc();
}

// The flag is read and cleared first, so the next change made by code is not taken for the user's.
// A negative value is replaced by kFFTFilterMin. The ManualFFT box is shown again because
// SetFFTFilterRadius may change it.
void AlignController::FFTFilterspinChange(double value) {
  const bool user = state_.UserEditFFT;
  state_.UserEditFFT = false;
  if (value < 0) value = kFFTFilterMin;
  WriteRegistry(context_.shell.registry(), context_.ui, "FFTFilter", value);
  const bool recompute = SetFFTFilterRadius(session_, state_, value, user);
  SetChecked(page_.ManualFFT, state_.Controls.ManualFFT_Checked);
  fftWindow_->RecalcButton()->setEnabled(true);
  if (recompute) Recalc();
}

void AlignController::ManualFFTClick() {
  state_.ManualFFTRadius = state_.Controls.ManualFFT_Checked = page_.ManualFFT->isChecked();
}

void AlignController::N4Click() {
  state_.Controls.N4_Checked = page_.N4->isChecked();
  // The mask is rebuilt only once a reference has given the FFT data a size. Before that, Recalc
  // returns without a feature anyway.
  if (state_.Fft.Size() > 0)
    BuildFFTFilterMask(state_.Fft, state_.Controls.FFTFilterspin_Value, state_.Controls.N4_Checked);
  Recalc();
}

void AlignController::ContourClick() {
  state_.Fft.ContourLines = page_.Contour->isChecked();
  Recalc();
}

// A band the user set by hand stays until the automatic band is asked for again.
void AlignController::QualityFilterChange() {
  FormSettings& f = context_.bench.settings;
  const bool user = state_.UserEditQuality;
  state_.UserEditQuality = false;
  f.QualityFilter_Value = page_.QualityFilter->value();
  f.QualFilterDX_Value = page_.QualFilterDX->value();
  ShowBandMarker();
  WriteRegistry(context_.shell.registry(), context_.ui, "QualityFilter", f.QualityFilter_Value);
  if (user) {
    state_.ManualQualityBand = true;
    f.Autofilter_Checked = false;
    SetChecked(page_.Autofilter, false);
  }
  if (IsSpectrumMethod(QualityMethodFromIndex(page_.QualityMethodCombo->currentIndex()))) Recalc();
}

// The central value feeds only the Visual method, so other methods skip the recomputation.
void AlignController::CentralHVSChange() {
  const bool user = state_.UserEditQuality;
  state_.UserEditQuality = false;
  state_.Controls.CentralHVS_Value = page_.CentralHVS->value();
  if (user) {
    state_.ManualQualityBand = true;
    context_.bench.settings.Autofilter_Checked = false;
    SetChecked(page_.Autofilter, false);
  }
  if (QualityMethodFromIndex(page_.QualityMethodCombo->currentIndex()) == QualityMethod::Visual)
    Recalc();
}

// Turning the automatic band on drops a band the user set by hand; turning it off keeps the
// current band as the user's.
void AlignController::AutofilterClick() {
  const bool on = page_.Autofilter->isChecked();
  context_.bench.settings.Autofilter_Checked = on;
  state_.ManualQualityBand = !on;
  Recalc();
}

// An index of −1 comes from an emptied combo and is ignored. RecalcMode is true only for the
// duration of this recomputation. The status is written afterwards because reading the feature
// frame overwrites the same panel.
void AlignController::QualityMethodComboChange(int index) {
  if (index < 0) return;
  context_.bench.settings.QualityMethodCombo_ItemIndex = index;
  ShowBandMarker();
  state_.RecalcMode = true;
  Recalc();
  state_.RecalcMode = false;
  // Reading the feature frame reports on the same panel; the estimator is what stays shown.
  context_.ui.SetStatus(2, kQualityMethods[static_cast<size_t>(index)].Status);
}

void AlignController::ShowFFTboxClick() {
  state_.Controls.ShowFFTbox_Checked = page_.ShowFFTbox->isChecked();
  fftWindow_->setVisible(page_.ShowFFTbox->isChecked());
}

void AlignController::ShowgraphboxClick() {
  state_.Controls.ShowGraphbox_Checked = page_.ShowGraphbox->isChecked();
  graphs_->SetVisible(page_.ShowGraphbox->isChecked());
}

// The frame is read again, so the working bitmap holds the frame itself. Each registration of the
// shown frame gets a new quality step.
RegisterOutcome AlignController::RegisterShownFrame() {
  ForgetFeatureOnNewSource();
  Session& s = session_;
  if (!state_.FeatureChosen || state_.WaitingForClick || s.Run.Busy())
    return {RegisterStatus::NotReady};
  ReadControls();
  const int frame = ShownFrame();
  // Registration reads the frame itself, not the negative or gamma the preview may show.
  if (!ReadFrame(s, context_.ui, frame).ok()) return {RegisterStatus::NotReady};
  s.Run.CurrentFrame = frame;
  return Finish(RegisterFrame(s, context_.bench.settings, state_, context_.ui, MakeQualityStep()),
                frame);
}

// CurrentFrame is set again because a resume can arrive after the preview has moved. A Realign is
// registered once more here with the same quality step. A Realign coming from that second
// registration is shown like Done.
RegisterOutcome AlignController::Finish(RegisterOutcome outcome, int frame) {
  Session& s = session_;
  s.Run.CurrentFrame = frame;
  if (outcome.status == RegisterStatus::Realign)
    outcome = RegisterFrame(s, context_.bench.settings, state_, context_.ui, quality_.get());
  PushControls();
  if (outcome.status == RegisterStatus::WaitingForClick) {
    waitingFrame_ = frame;
    page_.PreviewImage->setCursor(Qt::CrossCursor);
    return outcome;
  }
  page_.PreviewImage->unsetCursor();
  if (outcome.status == RegisterStatus::Done || outcome.status == RegisterStatus::Realign)
    ShowRegistration(frame);
  return outcome;
}

// Resuming with a null click cancels the wait. Without a wait this returns NotReady and changes
// nothing.
RegisterOutcome AlignController::CancelClickWait() {
  if (!state_.WaitingForClick) return {RegisterStatus::NotReady};
  return Finish(ResumeRegisterFrame(session_, context_.bench.settings, state_, context_.ui,
                                    quality_.get(), nullptr),
                waitingFrame_);
}

// Removes only the registered window and the feature mark; the outline and rubber band stay.
void AlignController::ClearRegistrationMarks() {
  ImageMarks marks = page_.PreviewImage->Marks();
  marks.window = QRect();
  marks.feature = false;
  page_.PreviewImage->SetMarks(marks);
}

// Adds the frame to the registered set. The frame graph is then redrawn from every registered
// frame, in the set's order, using each frame's first alignment entry.
void AlignController::ShowRegistration(int frame) {
  Session& s = session_;
  registered_.insert(frame);
  const RegistrationMarks& m = state_.Marks;
  ImageMarks marks = page_.PreviewImage->Marks();
  marks.outline = QRect();
  marks.window = m.valid && m.drawWindow
                     ? QRect(m.windowLeft, m.windowTop, m.windowSize, m.windowSize)
                     : QRect();
  marks.feature = m.valid;
  marks.featureCircle = m.featureCircle;
  marks.featureAt = QPoint(m.featureX, m.featureY);
  page_.PreviewImage->SetMarks(marks);
  page_.PreviewImage->SetBitmap(&s.Frame.WorkingBitmap);
  fftWindow_->ShowPicture(state_.CorrelationPicture);
  const QString title = quality_ ? QString::fromStdString(quality_->GraphTitle()) : QString();
  graphs_->ShowProfile(state_.Fft.RadialProfile(), state_.Fft.RadialProfileMax(), title);
  graphs_->SetOffscreen(m.valid && m.offscreen);
  std::vector<RegisteredPoint> points;
  for (int f : registered_) {
    const AlignEntry& e = s.Tables.Frames[f].Entries[0];
    points.push_back({f, e.Q, e.Peak, e.D});
  }
  graphs_->ShowFrames(points);
}

// With several points active the points controller runs the alignment instead.
void AlignController::AlignbuttonClick() {
  Session& s = session_;
  if (!s.Source.SourceOpen || s.Run.Busy()) return;
  ReadControls();
  if (points_.MultiPointActive()) {
    points_.AlignbuttonClick();
    return;
  }
  registered_.clear();
  AlignAllHooks hooks;
  // The first frame of a run is always shown, then the clock restarts. Once 200 ms have passed,
  // the flag is raised and the next frame is shown. At 20 ms a frame, frame 0 is shown, frame 10
  // raises the flag and frame 11 is shown.
  hooks.frameDone = [this](int frame) {
    registered_.insert(frame);
    // Redrawing the graphs of every frame would cost more than registering them: a few times a
    // second the next frame is measured for the graph too, and shown.
    if (state_.ProfileWanted) {
      ShowRegistration(frame);
      redrawClock_.start();
      state_.ProfileWanted = false;
    } else if (redrawClock_.elapsed() >= 200) {
      state_.ProfileWanted = true;
    }
  };
  state_.ProfileWanted = true;
  run_ = std::make_unique<AlignAllRun>(s, context_.bench.settings, state_, ranking_, context_.ui,
                                       hooks);
  page_.Alignbutton->setEnabled(false);
  // The area being aligned stays in view while the preview runs through the frames.
  zoom_->setPixmap(
      ZoomCopy(s.Frame.WorkingBitmap, s.Geometry.AlignCentreX, s.Geometry.AlignCentreY));
  zoom_->show();
  halt_->show();
  // Alignallframes may return WaitingForClick. The run then stays in run_, and the next click on
  // the preview resumes it.
  AfterRun(run_->Alignallframes());
}

// A suspended run keeps run_, the halt window and the cross cursor. Any other status ends the run.
// Set limit and Optimize are enabled only after a completed run.
void AlignController::AfterRun(AlignRunStatus status) {
  state_.ProfileWanted = true;  // every other registration shows its own
  if (status == AlignRunStatus::WaitingForClick) {
    page_.PreviewImage->setCursor(Qt::CrossCursor);
    return;
  }
  page_.PreviewImage->unsetCursor();
  run_.reset();
  halt_->hide();
  zoom_->setVisible(page_.Previewzoom->isChecked());
  if (!registered_.empty()) ShowRegistration(*registered_.rbegin());
  page_.Alignbutton->setEnabled(true);
  page_.Setlimitbutton->setEnabled(status == AlignRunStatus::Completed);
  context_.pages.optimize.Optimizebutton->setEnabled(status == AlignRunStatus::Completed);
  if (status == AlignRunStatus::Completed) {
    // Blocked so the move to the ranked preview position neither clears the marks nor moves the
    // graph pointer; the refresh requested below redraws the preview.
    const QSignalBlocker block(page_.PreviewSlider);
    page_.PreviewSlider->setValue(ranking_.PreviewPosition);
  }
  emit PreviewRefreshNeeded();
  ShowRankControls();
  context_.shell.ColourTabs();
}

// Only a run suspended for a click is dropped here. A running or absent run is left alone.
void AlignController::EndSuspendedRun() {
  if (!run_ || run_->WaitingFrame() < 0) return;
  run_.reset();  // a dropped run stops as cancelled and frees the session
  halt_->hide();
  page_.PreviewImage->unsetCursor();
  page_.Alignbutton->setEnabled(true);
}

void AlignController::SetlimitbuttonClick() {
  Session& s = session_;
  // The limit needs an aligned session with no run busy.
  if (!s.Source.SourceOpen || s.Run.Busy() || s.Progress.Status < ProgStatus::Aligned) return;
  const int page = SetLimitClick(s, context_.bench.settings, ranking_, context_.ui);
  points_.AfterLimit();
  ShowRankControls();
  context_.shell.ColourTabs();
  context_.shell.OpenPage(page);
}

void AlignController::ShowRankControls() {
  const Session& s = session_;
  // The rank controls appear only for a ranked view of an open source of more than one image.
  const bool ranked = s.Source.SourceOpen && s.Tables.RankedView && !s.Source.SingleImage;
  page_.Chart8->setVisible(ranked);
  page_.AlignSlider->setVisible(ranked);
  page_.Framelabel->setVisible(ranked);
  if (!ranked) return;
  // The ranks included after the run, those kept after the limit.
  const int last = std::max(
      0, s.Progress.PageLimit > kAlignPage ? ranking_.FrameLimit : s.Tables.IncludedCount - 1);
  page_.Chart8->ShowGrades(s, last);
  MoveGraphPointer();
  // Blocked so resetting the range and position does not read the frame at rank 1.
  const QSignalBlocker block(page_.AlignSlider);
  page_.AlignSlider->setRange(0, last);
  page_.AlignSlider->setValue(0);
  page_.Framelabel->setText(QString("Rank 1/%1").arg(last + 1));
}

void AlignController::MoveGraphPointer() {
  if (!session_.Tables.RankedView || !page_.Chart8->isVisible()) return;
  page_.Chart8->MovePointer(session_, page_.PreviewSlider->value());
}

void AlignController::AlignSliderChange(int position) {
  Session& s = session_;
  if (!s.Source.SourceOpen || !s.Tables.RankedView || s.Run.Busy()) return;
  // The slider position is a rank index. The frame comes from the rank table.
  const int frame = s.Tables.Ranks[position].Frame;
  if (!ReadFrame(s, context_.ui, frame).ok()) return;
  const InputKind kind = s.Source.InputType;
  // Only inputs that are not AVI or SER put the frame's file name in the caption.
  if (kind != InputKind::AVI && kind != InputKind::SER)
    context_.ui.SetCaption("Kalvinor processing : " + s.Source.FrameFileNames[frame]);
  page_.Framelabel->setText(QString("Rank %1/%2: frame %3")
                                .arg(position + 1)
                                .arg(page_.AlignSlider->maximum() + 1)
                                .arg(frame + 1));
  ClearRegistrationMarks();
  page_.PreviewImage->SetBitmap(&s.Frame.WorkingBitmap);
}

}  // namespace kalvinor
