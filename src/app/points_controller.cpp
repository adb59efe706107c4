// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/points_controller.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>

#include <cstdio>
#include <filesystem>

#include "app/image_view.h"
#include "app/multialign_window.h"
#include "app/pages.h"
#include "app/zone_borders.h"
#include "app/zoom_copy.h"
#include "common/paths.h"
#include "common/session.h"
#include "input/preview.h"

namespace kalvinor {

namespace {

// The milliseconds of "Time left: hh:mm:ss"; 0 when the text holds no time.
long RemainingMilliseconds(const std::string& text) {
  // The time is parsed after the first ": ". For "Time left: 01:02:03" this gives ((1 * 60 + 2) *
  // 60 + 3) * 1000 = 3723000. Text with fewer than three numbers there gives 0.
  const size_t colon = text.find(": ");
  int h = 0, m = 0, sec = 0;
  if (colon == std::string::npos ||
      std::sscanf(text.c_str() + colon + 2, "%d:%d:%d", &h, &m, &sec) != 3)
    return 0;
  // The 60L makes the arithmetic run in long.
  return ((h * 60L + m) * 60 + sec) * 1000;
}

}  // namespace

// The multi-point window and the progress window are created once and kept for the controller's
// lifetime. They are only shown and hidden as multi-point mode starts and ends.
PointsController::PointsController(const WindowContext& context)
    : context_(context),
      session_(context.bench.session),
      points_(context.bench.points),
      window2_(new MultialignWindow(context.window)),
      progress_(new MultiAlignProgressWindow(context.window)) {
  connect(context.pages.align.Alignmethod, &QButtonGroup::idClicked, this,
          &PointsController::AlignmethodClick);
  connect(window2_->suggest(), &QAbstractButton::clicked, this,
          &PointsController::EstimatebestalignClick);
  connect(window2_->clear(), &QAbstractButton::clicked, this,
          &PointsController::ClearAlignmentpointsClick);
  connect(window2_->save(), &QAbstractButton::clicked, this, &PointsController::SavePointsClick);
  connect(window2_->load(), &QAbstractButton::clicked, this, &PointsController::LoadpointsClick);
  // The window's start button does nothing of its own: it clicks the align page's Alignbutton, so
  // both buttons take the same path.
  connect(window2_->start(), &QAbstractButton::clicked, context.pages.align.Alignbutton,
          &QAbstractButton::click);
  connect(window2_, &MultialignWindow::DeletePressed, this, &PointsController::stringgrid1delrow);
  connect(window2_->grid(), &QTableWidget::itemSelectionChanged, this,
          &PointsController::StringGrid1Click);
  // These three settings are written straight into the point set, so they are saved and loaded
  // with the points.
  connect(window2_->maxDist(), &QSpinBox::valueChanged, this,
          [this](int value) { points_.MaxDist_Value = value; });
  connect(window2_->multiAlign(), &QButtonGroup::idClicked, this,
          [this](int item) { points_.MultiAlign_ItemIndex = item; });
  connect(window2_->fullOptim(), &QAbstractButton::toggled, this,
          [this](bool on) { points_.MultiFullOptim_Checked = on; });
  connect(window2_->reset(), &QAbstractButton::clicked, this,
          &PointsController::ResetalignpointsClick);
  connect(window2_->zones(), &QAbstractButton::clicked, this,
          &PointsController::AlignmentzonesClick);
  connect(window2_->stackZones(), &QAbstractButton::clicked, this,
          &PointsController::AlignmentpointsClick);
  connect(window2_->pointList(), &QListWidget::itemChanged, this,
          &PointsController::AlignmentpointlistClick);
  connect(context.pages.stack.Alignmentpointswindowbutton, &QAbstractButton::clicked, this,
          &PointsController::ShowPointsWindow);
  // After the window's cancel question: a confirmed cancel takes the progress away.
  connect(context.pages.speedBar.Cancelbutton, &QAction::triggered, this, [this] {
    // The progress window is hidden only if the cancel was confirmed, which is why this lambda
    // checks CancelRequested rather than hiding unconditionally.
    if (session_.Run.CancelRequested) progress_->hide();
  });
}

PointsController::~PointsController() = default;

bool PointsController::MultiPointActive() const {
  return active_;
}

bool PointsController::MultiPointAligned() const {
  // Multi-point results count only for at least two points that have been aligned.
  return active_ && aligned_ && points_.Count() >= 2;
}

void PointsController::AlignmethodClick(int item) {
  Session& s = session_;
  const bool wasActive = active_;
  // The last argument is true only when leaving multi-point mode for the one-point method.
  kalvinor::AlignmethodClick(s, context_.bench.align, context_.bench.ranking, item,
                             wasActive && item == kOnePointMethod);
  if (item == kSeveralPointsMethod) {
    // Choosing the several-points method again while already active changes nothing.
    if (!wasActive) Multialignsetup();
    return;
  }
  if (wasActive) LeaveMultiPoint();
  if (item == kNoPointMethod && s.Source.SourceOpen) {
    // With no point method and an open source, limiting and stacking become possible at once.
    // Optimizing does not.
    context_.pages.align.Setlimitbutton->setEnabled(true);
    context_.pages.stack.Stackbutton->setEnabled(true);
    context_.pages.optimize.Optimizebutton->setEnabled(false);
    context_.pages.align.PreviewSlider->setValue(context_.bench.ranking.PreviewPosition);
  }
}

void PointsController::Multialignsetup() {
  Session& s = session_;
  // A cancel left over from an earlier run is cleared so that it does not stop the new one.
  s.Run.CancelRequested = false;
  active_ = placing_ = true;
  aligned_ = false;
  context_.pages.optimize.Optimizebutton->setEnabled(false);
  // Points are placed by clicks, not by dragged rectangles.
  if (context_.pages.align.Freebox->isChecked()) context_.pages.align.Freebox->click();
  points_.Points.clear();
  // Setting the spin box fires its valueChanged lambda, which stores the clamped value in
  // MaxDist_Value.
  window2_->maxDist()->setValue(s.Geometry.FFTSize / 2);  // held to the spin box's range
  // The points of the last multi-point session come back when they fit this source.
  AlignPointSet restored = points_;
  const std::string temp = TemporaryPointsFile();
  if (s.Source.SourceOpen && std::filesystem::exists(temp) &&
      ReadPointsFile(temp, s.Geometry.FrameWidth, s.Geometry.FrameHeight, restored).ok()) {
    savedName_ = "temp";
    points_ = restored;
    s.Progress.AdvanceTo(WorkflowStep::FeatureSet);
    auto* slider = context_.pages.align.PreviewSlider;
    // The saved frame is restored only if the slider can reach it.
    if (points_.FrameNumber <= slider->maximum()) slider->setValue(points_.FrameNumber);
    SelectBoxOfFirstPoint();
  }
  window2_->show();
  window2_->raise();
  RefreshPointViews();
}

void PointsController::LeaveMultiPoint() {
  // Dropping the run ends any run that is waiting for a click.
  run_.reset();
  EnsureDir(CacheDir());
  // The current preview frame is stored with the points, so Multialignsetup can return the slider
  // to it.
  points_.FrameNumber = context_.pages.align.PreviewSlider->value();
  // A failure only loses the convenience of finding them again.
  static_cast<void>(WritePointsFile(TemporaryPointsFile(), points_));
  points_.Points.clear();
  active_ = placing_ = aligned_ = false;
  window2_->hide();
  // An empty caption hides the progress window and stops its countdown.
  ShowProgress({});
  // active_ is already false here, so the refresh removes the point marks from both images.
  RefreshPointViews();
}

void PointsController::RefreshPointViews() {
  window2_->ShowPoints(points_);
  DrawPoints();
  DrawStackZones();
}

void PointsController::DrawPoints() {
  auto* preview = context_.pages.align.PreviewImage;
  ImageMarks marks = preview->Marks();
  marks.points.clear();
  marks.zones.clear();
  const int selected = window2_->SelectedPoint();
  std::vector<QPoint> centres;
  // Points are drawn only in multi-point mode. Point numbers count from 1, and the window's
  // selected point is highlighted.
  for (int p = 1; active_ && p <= points_.Count(); ++p) {
    const AlignPoint& point = points_.Point(p);
    PointMark mark;
    mark.at = QPoint(point.PointX, point.PointY);
    mark.box = point.PointBoxSize;
    mark.number = p;
    mark.selected = p == selected;
    marks.points.push_back(mark);
    centres.emplace_back(point.PointX, point.PointY);
  }
  if (window2_->zones()->isChecked()) {
    const Session& s = session_;
    // Zones are drawn over the frame, around every point, enabled or not.
    marks.zones = ZoneBorders(centres, s.Geometry.FrameWidth, s.Geometry.FrameHeight);
  }
  preview->SetMarks(marks);
}

void PointsController::AlignmentzonesClick() {
  DrawPoints();
}

void PointsController::AlignmentpointsClick() {
  DrawStackZones();
}

void PointsController::DrawStackZones() {
  const Session& s = session_;
  auto* view = context_.pages.stack.Stackimage;
  ImageMarks marks = view->Marks();
  marks.zones.clear();
  // Stack zones need a stacked image. Only enabled points take part, moved into stacked-image
  // coordinates by ShiftMaxX/ShiftMaxY.
  if (window2_->stackZones()->isChecked() && active_ && !s.Stack.Stackimage.Empty()) {
    std::vector<QPoint> centres;
    for (const AlignPoint& point : points_.Points)
      if (point.PointEnabled)
        centres.emplace_back(point.PointX + s.Stack.ShiftMaxX, point.PointY + s.Stack.ShiftMaxY);
    marks.zones = ZoneBorders(centres, s.Stack.Stackimage.Width(), s.Stack.Stackimage.Height());
  }
  view->SetMarks(marks);
}

void PointsController::AlignmentpointlistClick() {
  QListWidget* list = window2_->pointList();
  // List rows map to points 1 onwards, and rows beyond the point count are ignored.
  for (int row = 0; row < list->count() && row < points_.Count(); ++row)
    points_.Point(row + 1).PointEnabled = list->item(row)->checkState() == Qt::Checked;
  // Listeners are told first, and then the zones are redrawn without the points that were switched
  // off.
  emit PointsEnabledChanged();
  DrawStackZones();
}

void PointsController::ResetalignpointsClick() {
  Session& s = session_;
  // Nothing is reset while a run is busy or with fewer than two points.
  if (s.Run.Busy() || points_.Count() < 2) return;
  if (NewMessagedlg(
          context_.ui, "Reset alignment ",
          "This will reset all alignmentpoints to the initial values for alignmentpoint 1", "",
          false, mbYes | mbNo, MsgKind::Confirmation) == mrYes)
    ResetPointsToFirst(s, points_);
}

void PointsController::ShowPointsWindow() {
  window2_->show();
  window2_->raise();
}

void PointsController::StringGrid1Click() {
  DrawPoints();
}

void PointsController::SelectBoxOfFirstPoint() {
  if (points_.Count() == 0) return;
  QButtonGroup* sizes = context_.pages.align.FFTsizeGroup;
  // The first point's PointBoxIndex is used as a button id in the FFT size group. A missing button
  // is ignored, and an already checked one is not clicked again, so its handler does not run
  // twice.
  QAbstractButton* box = sizes->button(points_.Point(1).PointBoxIndex);
  if (box && sizes->checkedButton() != box) box->click();
}

void PointsController::FeatureAccepted() {
  // Features are taken as points only while points are being placed.
  if (!placing_) return;
  const Session& s = session_;
  points_.Add(s.Geometry.AlignCentreX, s.Geometry.AlignCentreY, s.Geometry.FFTSize);
  aligned_ = false;
  RefreshPointViews();
  // The warning comes again for every point added once the count has reached kMaxAlignPoints.
  if (points_.Count() >= kMaxAlignPoints)
    NewMessagedlg(context_.ui, "Maximum alignmentpoints used",
                  "next alignmentpoint will overwrite the last", "", false, mbOK, MsgKind::Warning);
}

bool PointsController::TakePreviewClick(int x, int y, Qt::MouseButton button) {
  if (!active_) return false;
  // While a run waits for a click, every click on the preview is consumed. A right click is
  // ignored, and any other button resumes the run at that spot.
  if (run_ && run_->WaitingFrame() >= 0) {
    if (button == Qt::RightButton) return true;
    const ClickPoint click{x, y};
    AfterRun(run_->ResumeAfterClick(&click));
    return true;
  }
  if (!placing_) return false;
  // A return of false hands left clicks back to the caller. A right click removes the point under
  // it, if there is one, and is consumed either way.
  if (button != Qt::RightButton) return false;
  if (const int p = points_.PointAt(x, y); p > 0) {
    points_.Remove(p);
    aligned_ = false;
    RefreshPointViews();
  }
  return true;
}

void PointsController::stringgrid1delrow() {
  const int p = window2_->SelectedPoint();
  // Nothing happens without a valid selected point.
  if (p < 1 || p > points_.Count()) return;
  points_.Remove(p);
  aligned_ = false;
  RefreshPointViews();
}

void PointsController::ClearAlignmentpointsClick() {
  points_.Points.clear();
  aligned_ = false;
  RefreshPointViews();
}

void PointsController::EstimatebestalignClick() {
  Session& s = session_;
  if (!active_ || !s.Source.SourceOpen || s.Run.Busy()) return;
  // The refresh must come first, so SuggestPoints works on the plain frame.
  emit PreviewRefreshNeeded();  // the frame as it is, without negative or gamma
  const int frame = PreviewFrameAt(s, context_.pages.align.PreviewSlider->value());
  // The suggested points replace all current ones. Aligning is allowed only if at least one point
  // was suggested.
  points_.Points = SuggestPoints(s.Frame.WorkingBitmap, points_.MaxDist_Value, s.Geometry.FFTSize);
  context_.bench.align.FeatureFrame = frame;
  s.Progress.AdvanceTo(WorkflowStep::FeatureSet);
  aligned_ = false;
  placing_ = true;
  context_.pages.align.Alignbutton->setEnabled(points_.Count() > 0);
  RefreshPointViews();
}

QString PointsController::DefaultFileName() const {
  // After points were restored from the temporary file, the default name becomes "temp.KAP".
  return (savedName_.isEmpty() ? QString("points") : savedName_) + ".KAP";
}

bool PointsController::SavePointsTo(const QString& path) {
  // The overwrite question is asked here because the save dialog is told not to ask.
  if (QFileInfo::exists(path)) {
    if (NewMessagedlg(context_.ui, "File exists", " Overwrite existing alignmentpointsettings ?",
                      "", false, mbYes | mbNo, MsgKind::Confirmation) != mrYes)
      return false;
  }
  // The preview frame is written with the points so that loading can return to it.
  points_.FrameNumber = context_.pages.align.PreviewSlider->value();
  if (const Status written = WritePointsFile(path.toStdString(), points_); !written.ok()) {
    NewMessagedlg(context_.ui, "Alignmentpoints", written.reason(), "", false, mbOK,
                  MsgKind::Error);
    return false;
  }
  // The name is remembered only after a successful write.
  savedName_ = QFileInfo(path).completeBaseName();
  return true;
}

bool PointsController::LoadPointsFrom(const QString& path) {
  Session& s = session_;
  // The file is read into a copy, so a failed read keeps the current points and reports the
  // reason.
  AlignPointSet loaded = points_;
  if (const Status read =
          ReadPointsFile(path.toStdString(), s.Geometry.FrameWidth, s.Geometry.FrameHeight, loaded);
      !read.ok()) {
    NewMessagedlg(context_.ui, "Alignmentpoints", read.reason(), "", false, mbOK, MsgKind::Error);
    return false;
  }
  points_ = loaded;
  savedName_ = QFileInfo(path).completeBaseName();
  s.Progress.AdvanceTo(WorkflowStep::FeatureSet);
  aligned_ = false;
  auto* slider = context_.pages.align.PreviewSlider;
  if (points_.FrameNumber < slider->maximum()) slider->setValue(points_.FrameNumber);
  // The feature frame follows the slider, whether or not the slider could be moved to the file's
  // frame.
  context_.bench.align.FeatureFrame = PreviewFrameAt(s, slider->value());
  SelectBoxOfFirstPoint();
  context_.pages.align.Alignbutton->setEnabled(points_.Count() > 0);
  RefreshPointViews();
  return true;
}

void PointsController::SavePointsClick() {
  const QString path = QFileDialog::getSaveFileName(
      window2_, "Save alignmentpoints", DefaultFileName(), "Alignmentpoints (*.KAP *.kap)", nullptr,
      QFileDialog::DontConfirmOverwrite);  // the overwrite question is the window's own
  if (!path.isEmpty()) SavePointsTo(path);
}

void PointsController::LoadpointsClick() {
  // Loading needs an open source, because the file is checked against its frame size.
  if (!session_.Source.SourceOpen) return;
  const QString path = QFileDialog::getOpenFileName(
      window2_, "Load alignmentpoints", DefaultFileName(), "Alignmentpoints (*.KAP *.kap)");
  if (!path.isEmpty()) LoadPointsFrom(path);
}

void PointsController::ShowProgress(const PointProgress& p) {
  if (p.caption.empty()) {
    progress_->hide();
    progress_->SetCountdown(0);
    return;
  }
  progress_->Show(QString::fromStdString(p.caption), p.done, p.total);
  progress_->SetCountdown(RemainingMilliseconds(p.timeLeft));
}

MultiPointHooks PointsController::ProgressHooks() {
  MultiPointHooks hooks;
  hooks.pointStarted = [this](const PointProgress& p) {
    ShowProgress(p);
    // Points count from 1 into zooms_. A progress report with no caption and no valid point clears
    // the zoom.
    if (p.point >= 1 && p.point <= static_cast<int>(zooms_.size()))
      emit PointZoom(zooms_[static_cast<size_t>(p.point - 1)],
                     QString("Зона совмещ.   %1").arg(p.point));
    else if (p.caption.empty())
      emit PointZoom(QPixmap(), "Zoom");
  };
  return hooks;
}

void PointsController::AlignbuttonClick() {
  Session& s = session_;
  // A second click is refused while a run exists, even one that is waiting for a click.
  if (!active_ || points_.Count() == 0 || s.Run.Busy() || run_) return;
  placing_ = false;
  window2_->hide();
  zooms_.clear();
  // One zoom per point is copied from the working frame before the run starts, in point order.
  for (int p = 1; p <= points_.Count(); ++p)
    zooms_.push_back(
        ZoomCopy(s.Frame.WorkingBitmap, points_.Point(p).PointX, points_.Point(p).PointY));
  MultiPointHooks hooks = ProgressHooks();
  hooks.align.frameDone = [this](int frame) {
    // Redrawing the graphs of every frame would cost more than registering them.
    if (redrawClock_.isValid() && redrawClock_.elapsed() < 200) return;
    redrawClock_.start();
    emit RegistrationToShow(frame);
  };
  redrawClock_.invalidate();
  run_ = std::make_unique<MultiPointRun>(s, context_.bench.settings, context_.bench.align,
                                         context_.bench.ranking, points_, context_.ui, hooks);
  context_.pages.align.Alignbutton->setEnabled(false);
  AfterRun(run_->AlignAllPoints());
}

void PointsController::AfterRun(MultiPointStatus status) {
  auto* preview = context_.pages.align.PreviewImage;
  // A run waiting for a click keeps run_. TakePreviewClick or CancelWait resumes it later.
  if (status == MultiPointStatus::WaitingForClick) {
    preview->setCursor(Qt::CrossCursor);
    return;
  }
  preview->unsetCursor();
  run_.reset();
  aligned_ = status == MultiPointStatus::Completed;
  // Cancelled or refused: the points stay and may be placed further.
  placing_ = !aligned_;
  if (placing_) window2_->show();
  context_.pages.align.Alignbutton->setEnabled(true);
  context_.pages.align.Setlimitbutton->setEnabled(aligned_);
  context_.pages.optimize.Optimizebutton->setEnabled(aligned_);
  if (aligned_) {
    QSlider* slider = context_.pages.align.PreviewSlider;
    // The slider's signal is blocked, so restoring the preview position starts no handler.
    const QSignalBlocker block(slider);
    slider->setValue(context_.bench.ranking.PreviewPosition);
  }
  emit PreviewRefreshNeeded();
  emit RegistrationToShow(session_.Run.CurrentFrame);
  DrawPoints();
  context_.shell.ColourTabs();
}

void PointsController::EndSuspendedRun() {
  // Only a run that is waiting for a click is ended here.
  if (!run_ || run_->WaitingFrame() < 0) return;
  run_.reset();  // a dropped run stops as cancelled and frees the session
  aligned_ = false;
  placing_ = true;  // the points stay and may be placed further
  ShowProgress({});
  context_.pages.align.PreviewImage->unsetCursor();
  context_.pages.align.Alignbutton->setEnabled(true);
}

bool PointsController::CancelWait() {
  // This resumes a waiting run without a click, but only once a cancel has been requested.
  // AfterRun then finishes it.
  if (!run_ || run_->WaitingFrame() < 0 || !session_.Run.CancelRequested) return false;
  AfterRun(run_->ResumeAfterClick(nullptr));
  return true;
}

void PointsController::AfterLimit() {
  // Per-point limits apply only to an aligned multi-point session with the several-points choice.
  if (!MultiPointAligned() || points_.MultiAlign_ItemIndex != kSeveralPoints) return;
  RankingState& ranking = context_.bench.ranking;
  LimitPerPoint(session_, ranking, points_, context_.bench.stack);
  // The slider's maximum, the stack position and the last stack list entry are all set to the new
  // frame limit.
  ranking.SliderMaximum = ranking.StackPosition = ranking.StackListLast = ranking.FrameLimit;
  // A new rank table: the stack list, and with it each point's graph, reaches every kept rank.
  context_.bench.stack.StackSlider_Tag = ranking.FrameLimit;
}

}  // namespace kalvinor
