// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/stack_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>

#include "align/rank_table.h"
#include "app/chain_controller.h"
#include "app/fine_grid_controls.h"
#include "app/image_view.h"
#include "app/pages.h"
#include "app/point_stack_graph.h"
#include "app/points_controller.h"
#include "app/prefilter_editor.h"
#include "app/run_lock.h"
#include "app/settings_binding.h"
#include "app/stack_graph.h"
#include "app/stack_save.h"
#include "chain/auto_stack_size.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "input/read_frame.h"
#include "stack/stack_selection.h"
#include "stack/xy_output.h"

namespace kalvinor {

namespace {

// Each pixel's stack weight as a grey level, the largest weight (at least 1) white.
void WeightsToGrey(const T2dArrays& weight, Bitmap24& grey) {
  // Starting at 1 keeps the divisor non-zero and stops small weights from being stretched to
  // white: if every weight is at most 0.5, a weight of 0.5 gives 0.5 / 1 × 255 = 127.5, which
  // rounds to 128.
  float top = 1;
  // Both scans cover only the overlap of the bitmap and the weight array, so a size mismatch never
  // reads past either of them.
  for (int y = 0; y < grey.Height() && y < weight.Rows(); ++y)
    for (int x = 0; x < grey.Width() && x < weight.Columns(); ++x)
      top = std::max(top, weight.Row(y)[x]);
  // Blackens every pixel first, so any pixel outside the weight array's reach stays black.
  grey.Fill(0);
  for (int y = 0; y < grey.Height() && y < weight.Rows(); ++y) {
    const float* row = weight.Row(y);
    uint8_t* out = grey.Row(y);
    for (int x = 0; x < grey.Width() && x < weight.Columns(); ++x) {
      // Example: with top 40, a weight of 10 gives 10 / 40 × 255 = 63.75, which rounds to 64. The
      // clamp sends any negative weight to 0.
      const auto v = static_cast<uint8_t>(std::clamp(std::lround(row[x] / top * 255), 0L, 255L));
      // Three bytes per pixel that all hold the same value give a grey.
      out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
    }
  }
}

}  // namespace

// graph_ is parented to the window and kept as a plain pointer. pointGraph_ is built from
// graph_->Window(); this works only because graph_ is declared, and so initialised, before it.
StackController::StackController(const WindowContext& context, const PointsController& points)
    : context_(context),
      page_(context.pages.stack),
      points_(points),
      session_(context.bench.session),
      options_(context.bench.stack),
      ranking_(context.bench.ranking),
      graph_(new StackGraph(context.window)),
      pointGraph_(
          std::make_unique<PointStackGraph>(context.bench, page_.Stackimage, graph_->Window())) {
  save_ = std::make_unique<StackSave>(context);
  connect(page_.Stackbutton, &QAbstractButton::clicked, this, &StackController::StackFromButton);
  // Both cut sliders feed CutMoved. Only the release of the quality slider makes the per-point
  // cuts follow.
  connect(page_.StackSlider, &QSlider::valueChanged, this, &StackController::CutMoved);
  connect(page_.StackSlider, &QSlider::sliderReleased, this, &StackController::QualityCutReleased);
  connect(page_.differencecutslider, &QSlider::valueChanged, this, &StackController::CutMoved);
  // A value typed in LimitStack moves StackSlider, which runs CutMoved in turn.
  connect(page_.LimitStack, &QSpinBox::valueChanged, this, &StackController::LimitStackChange);
  connect(page_.Showstackgraph, &QAbstractButton::clicked, this,
          &StackController::ShowstackgraphClick);
  // Closing the graph window unchecks its box and gives the point graph MarkPoint(0), as hiding
  // the panel from ShowstackgraphClick does.
  connect(graph_, &StackGraph::Closed, this, [this] {
    page_.Showstackgraph->setChecked(false);
    pointGraph_->MarkPoint(0);
  });
  connect(page_.Showstackcount, &QAbstractButton::toggled, this,
          &StackController::ShowStackCountClick);
  connect(page_.Multistackmode, &QComboBox::activated, this,
          &StackController::MultistackmodeChange);
  // Each zone option runs MultistackmodeChange again, so SeamWidths' enabled state follows Seams.
  for (QAbstractButton* box : {page_.FastStack, page_.Seams, page_.Macorrect})
    connect(box, &QAbstractButton::clicked, this, &StackController::MultistackmodeChange);
  // Only the point options are read here, so other controls that the user is still editing keep
  // their options.
  connect(page_.SeamWidths, &QSpinBox::valueChanged, this, &StackController::ReadPointOptions);
  connect(&points_, &PointsController::PointsEnabledChanged, this,
          &StackController::PointsEnabledChanged);
  connect(page_.SaveXYdata, &QAbstractButton::clicked, this, &StackController::SaveXYdataClick);
  // The editor is not kept in a member. It receives this controller as its last argument.
  new PrefilterEditor(page_.page, page_.Stackfilter, page_.Stackfiltermethod,
                      page_.Stackfilterresetbutton, page_.Stackfiltersetbutton,
                      page_.Stackfilterset, context.bench.settings.Prefilter, this);
  connect(page_.Stackfilterset, &QAbstractButton::clicked, this,
          &StackController::StackfiltersetClick);
  connect(page_.Expandstack, &QAbstractButton::clicked, this, &StackController::ReadControls);
  connect(page_.Edgewidth, &QSpinBox::valueChanged, this, &StackController::ReadControls);
  // Lets eventFilter refresh the page each time it is shown.
  page_.page->installEventFilter(this);
  // The chain is handed this controller.
  chain_ = std::make_unique<ChainController>(context, *this);
  fineGrid_ = std::make_unique<FineGridControls>(context);
}

// Defined here rather than in the header, so that the unique_ptr members of forward-declared types
// are destroyed where those types are complete.
StackController::~StackController() = default;

bool StackController::eventFilter(QObject* watched, QEvent* event) {
  // The page opens after a limit, a chain or a project load: it shows where they left things.
  if (event->type() == QEvent::Show) {
    SyncControls();
    UpdateButtons();
  }
  // The show event is passed on unchanged, so the page still shows.
  return QObject::eventFilter(watched, event);
}

void StackController::ReadControls() {
  options_.StackSlider_Value = page_.StackSlider->value();
  options_.differencecutslider_Value = page_.differencecutslider->value();
  options_.Expandstack_Checked = page_.Expandstack->isChecked();
  options_.Edgewidth_Value = page_.Edgewidth->value();
  options_.Stackfilterset_Checked = page_.Stackfilterset->isChecked();
  options_.AutoStackSize = page_.Keepautomatic->isChecked();
  options_.QualityWeighted_Checked = page_.Qualityweighted->isChecked();
  // The point options and the fine-grid controls are read last, through their own readers.
  ReadPointOptions();
  fineGrid_->ReadControls();
}

void StackController::ReadPointOptions() {
  options_.Multistackmode_ItemIndex = page_.Multistackmode->currentIndex();
  options_.FastStack_Checked = page_.FastStack->isChecked();
  options_.Seams_Checked = page_.Seams->isChecked();
  options_.Macorrect_Checked = page_.Macorrect->isChecked();
  // The seam width goes into the shared settings, not into options_.
  context_.bench.settings.SeamWidths_Value = page_.SeamWidths->value();
}

void StackController::SyncControls() {
  // A negative maximum becomes 0, so setRange always gets a valid range.
  options_.StackSlider_MaxValue = std::max(0, ranking_.SliderMaximum);
  {
    // The handlers are silenced so that setRange and setValue do not run CutMoved on half-synced
    // options. ShowSelection at the end does its work once instead.
    const QSignalBlocker blockQuality(page_.StackSlider);
    const QSignalBlocker blockDifference(page_.differencecutslider);
    page_.StackSlider->setRange(0, options_.StackSlider_MaxValue);
    // Example: with a maximum of 99, a stored position of 150 puts the slider at 99.
    page_.StackSlider->setValue(
        std::clamp(ranking_.StackPosition, 0, options_.StackSlider_MaxValue));
    page_.differencecutslider->setValue(options_.differencecutslider_Value);
  }
  page_.Expandstack->setChecked(options_.Expandstack_Checked);
  fineGrid_->SyncControls();
  {
    // If Edgewidth's valueChanged ran ReadControls here, it would copy the not-yet-synced controls
    // back over options_.
    const QSignalBlocker block(page_.Edgewidth);
    page_.Edgewidth->setValue(options_.Edgewidth_Value);
  }
  page_.Stackfilterset->setChecked(options_.Stackfilterset_Checked);
  page_.Keepautomatic->setChecked(options_.AutoStackSize);
  page_.Qualityweighted->setChecked(options_.QualityWeighted_Checked);
  // setCurrentIndex does not emit activated, and setChecked does not emit clicked, so these lines
  // run no handlers.
  page_.Multistackmode->setCurrentIndex(options_.Multistackmode_ItemIndex);
  page_.FastStack->setChecked(options_.FastStack_Checked);
  page_.Seams->setChecked(options_.Seams_Checked);
  page_.Macorrect->setChecked(options_.Macorrect_Checked);
  {
    const QSignalBlocker block(page_.SeamWidths);
    page_.SeamWidths->setValue(context_.bench.settings.SeamWidths_Value);
  }
  // Sets the enabled state of the zone options for the restored mode and reads the point options
  // back.
  MultistackmodeChange();
  // Takes the slider's value after the clamp, so the option matches what is shown.
  options_.StackSlider_Value = page_.StackSlider->value();
  {
    const QSignalBlocker block(page_.LimitStack);
    // A maximum of at least 1 keeps the spin box's range non-empty when nothing is ranked.
    page_.LimitStack->setMaximum(std::max(1, options_.StackSlider_MaxValue));
    page_.LimitStack->setValue(options_.StackSlider_Value);
  }
  // The count view needs both the weights and the stacked image.
  page_.Showstackcount->setEnabled(!session_.Stack.StackWeight.Empty() &&
                                   !session_.Stack.Stackimage.Empty());
  page_.SaveButton->setEnabled(!session_.Stack.Stackimage.Empty());
  ShowSelection();
}

void StackController::MultistackmodeChange() {
  const bool zones = page_.Multistackmode->currentIndex() == kNearestZones;
  for (QAbstractButton* box : {page_.FastStack, page_.Seams, page_.Macorrect})
    box->setEnabled(zones);
  // SeamWidths is editable only in zones mode with Seams ticked.
  page_.SeamWidths->setEnabled(zones && page_.Seams->isChecked());
  ReadPointOptions();
}

int StackController::SeveralPoints() const {
  const int n = context_.bench.points.Count();
  // Example: multi-point active with only one point gives 0.
  return points_.MultiPointActive() && n >= 2 ? n : 0;
}

void StackController::UpdateButtons() {
  const Session& s = session_;
  // While a run or a chain is on, the buttons are left as they stand.
  const bool locked = running_ || chain_->Active();
  if (!locked) {
    page_.Stackbutton->setEnabled(s.Source.SourceOpen && s.Progress.ReadyToStack());
    page_.Statisticalstackbutton->setEnabled(page_.Stackbutton->isEnabled());
  }
}

StackHooks StackController::Hooks() {
  StackHooks hooks;
  // The label hides itself when the text is empty.
  hooks.label = [this](const std::string& text) {
    page_.Stacklabel->setText(QString::fromStdString(text));
    page_.Stacklabel->setVisible(!text.empty());
  };
  return hooks;
}

StackStatus StackController::StackFromButton() {
  Session& s = session_;
  // Returns before anything changes if no source is open or any run is already on. running_ also
  // blocks a second click during this run.
  if (!s.Source.SourceOpen || s.Run.Busy() || running_ || chain_->Active())
    return StackStatus::NotReady;
  CollectSettingsFromControls(context_.window, context_.bench.settings);
  ReadControls();
  running_ = true;
  StackResult result;
  {
    // The lock and the wait cursor last only for the run. The cursor is restored inside the scope,
    // before the lock goes.
    RunLock lock(context_.window, context_.pages.speedBar, {});
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ChainParts parts = context_.Parts();
    result = StackToWavelets(parts, Hooks());
    QApplication::restoreOverrideCursor();
  }
  running_ = false;
  // Only a completed stack updates the views, but the buttons and the tab colours are refreshed
  // for every status.
  if (result.status == StackStatus::Completed) StackCompleted(result.lastRank);
  UpdateButtons();
  chain_->UpdateButtons();
  context_.shell.ColourTabs();
  return result.status;
}

void StackController::StackCompleted(int lastRank) {
  Session& s = session_;
  options_.StackSlider_Tag = lastRank;
  // Each point's frame count where it sits on the stack, for the stack-area view.
  const AlignPointSet& points = context_.bench.points;
  // Points are numbered from 1. The kAlignEntries bound keeps p inside options_.Points.
  for (int p = 1; p <= points.Count() && p < kAlignEntries; ++p) {
    // Moves the point into stack coordinates. Example: a point at (100, 50) with shifts (3, 2)
    // lands at (103, 52).
    const int x = points.Point(p).PointX + s.Stack.ShiftMaxX,
              y = points.Point(p).PointY + s.Stack.ShiftMaxY;
    // A point whose place falls outside the weight array gets a count of 0.
    const bool inside =
        x >= 0 && y >= 0 && x < s.Stack.StackWeight.Columns() && y < s.Stack.StackWeight.Rows();
    options_.Points[p].StackCount =
        inside ? static_cast<int>(std::lround(s.Stack.StackWeight[x][y])) : 0;
  }
  {
    // Unchecked silently, so its handler does not run, because the stacked image is shown next.
    const QSignalBlocker block(page_.Showstackcount);
    page_.Showstackcount->setChecked(false);
  }
  page_.Stackimage->SetBitmap(&s.Stack.Stackimage);
  page_.Stackimage->SetOverlayText({});
  ShowAtStackScale(page_.Stackimage);
  ShowAtStackScale(context_.pages.wavelets.ProcessImage);
  // Reports the scale only for a resampled stack without drizzle and with a scale other than 1.
  if (options_.Resampled_Checked && !options_.Drizzling_Checked && s.Stack.Scale != 1)
    context_.ui.AppendStatus(3,
                             " Resample " + QString::number(s.Stack.Scale, 'g', 15).toStdString());
  // The automatic size moved the quality cut: the slider follows, the status says why.
  if (options_.AutoStackSize) ranking_.StackPosition = options_.StackSlider_Value;
  SyncControls();
  // Written after SyncControls, so the status that its refresh sets is replaced by the size text.
  if (options_.AutoStackSize)
    context_.ui.SetStatus(3, StackSizeText(options_.AutoSize, options_.MultiPointMode));
}

void StackController::CutMoved() {
  // changing_ stops a nested run while this handler still holds half-updated values.
  if (changing_) return;
  changing_ = true;
  options_.StackSlider_Value = page_.StackSlider->value();
  options_.differencecutslider_Value = page_.differencecutslider->value();
  // Stored in the ranking, so SyncControls later puts the slider back here.
  ranking_.StackPosition = options_.StackSlider_Value;
  {
    // Blocked, so LimitStackChange does not move the slider again or make the point cuts follow on
    // every drag step.
    const QSignalBlocker block(page_.LimitStack);
    page_.LimitStack->setValue(options_.StackSlider_Value);
  }
  const StackSliderInfo info = ShowSelection();
  // An empty text, as given before alignment, leaves the status as it is.
  if (!info.statusText.empty()) context_.ui.SetStatus(3, info.statusText);
  ShowSliderFrame();
  changing_ = false;
}

StackSliderInfo StackController::ShowSelection() {
  Session& s = session_;
  // Before alignment, or with no ranks, nothing is drawn and an empty info is returned.
  if (s.Progress.Status < ProgStatus::Aligned || s.Tables.Ranks.empty()) return {};
  const StackSliderInfo info = StackSliderChange(s, options_, SeveralPoints() > 0);
  page_.RxLabel5->setText(QString::fromStdString(info.qualityLabel));
  page_.RxLabel4->setText(QString::fromStdString(info.differenceLabel));

  const RegistrationGraph g = ShowRegistrationGraph(s, ranking_.SliderMaximum, "");
  StackGraphData data;
  data.quality = g.quality;
  data.difference = g.difference;
  // The difference axis is stretched to cover both maxima.
  data.differenceMax = std::max<double>(g.differenceMax, info.maxDifference);
  data.qualityCut = options_.StackSlider_Value;
  data.differenceLimit =
      StackDifferenceLimit(s, options_.StackSlider_Value, options_.differencecutslider_Value);
  // Without the automatic size, the size vectors stay empty, so ShowSizes only removes old dots.
  if (options_.AutoStackSize) {
    data.sizeCounts = options_.AutoSize.counts;
    data.sizeScores = options_.AutoSize.scores;
    data.sizeChosen = options_.AutoSize.chosen;
  }
  graph_->Show(data);
  return info;
}

// The frame at the quality cut, so the user sees what the last stacked frame looks like.
void StackController::ShowSliderFrame() {
  Session& s = session_;
  const int rank = options_.StackSlider_Value;
  // The cut is used as an index into the rank table, so a cut outside it, a busy run or a closed
  // source shows nothing.
  if (!s.Source.SourceOpen || s.Run.Busy() || rank < 0 ||
      rank >= static_cast<int>(s.Tables.Ranks.size()))
    return;
  const int frame = s.Tables.Ranks[rank].Frame;
  if (frame < 0 || frame >= s.Source.FrameCount) return;
  // If the read fails, the view keeps what it showed.
  if (!ReadFrame(s, context_.ui, frame, nullptr, true).ok()) return;
  // Leaves the count view before a frame replaces the picture, so its box and point marks are not
  // left over the frame.
  ReleaseStackCount();
  s.Run.CurrentFrame = frame;
  // A SER source names the frame in the caption. Other non-AVI sources name it in the status, and
  // AVI sources get neither.
  if (s.Source.InputType == InputKind::SER)
    context_.ui.SetCaption("Kalvinor processing SER: " + s.Source.SerFileName + "  " +
                           std::to_string(frame));
  else if (s.Source.InputType != InputKind::AVI)
    context_.ui.SetStatus(2, "Processing bitmap :" + std::to_string(frame));
  page_.Stackimage->SetFit(true);
  page_.Stackimage->SetBitmap(&s.Frame.WorkingBitmap);
  // Shown counting from 1: frame 0 reads "Frame 1".
  page_.Stackimage->SetOverlayText(QString("Frame %1").arg(frame + 1));
}

// A stack on a finer grid shows at its own size around the feature, since fitting it to the
// view would throw its detail away; a stack on the frames' grid is fitted.
void StackController::ShowAtStackScale(ImageView* view) const {
  const Session& s = session_;
  const double scale = s.Stack.Scale;
  // The frame point r lies at (r + 0.5) x scale - 0.5 on the finer grid.
  const auto place = [scale](int r) {
    // Example: at scale 2, r = 10 gives 10.5 × 2 − 0.5 = 20.5, which rounds to 21. At scale 1, r
    // maps to itself.
    return static_cast<int>(std::lround((r + 0.5) * scale - 0.5));
  };
  // The view is fitted only when the scale is exactly 1. Otherwise it keeps its own size and
  // scrolls to the shifted align centre.
  view->SetFit(scale == 1);
  view->ScrollTo(QPoint(place(s.Geometry.AlignCentreX + s.Stack.ShiftMaxX),
                        place(s.Geometry.AlignCentreY + s.Stack.ShiftMaxY)));
}

void StackController::ShowRankFrame(int rank) {
  // Example: with a maximum of 99, a rank of 120 becomes 99.
  rank = std::clamp(rank, 0, page_.StackSlider->maximum());
  if (page_.StackSlider->value() != rank)
    page_.StackSlider->setValue(rank);  // CutMoved shows the frame
  else
    ShowSliderFrame();
}

void StackController::QualityCutReleased() {
  // Does nothing until the workflow is past LimitSet or with fewer than two points. Otherwise the
  // status shows the text that FollowStackSlider returns.
  if (session_.Progress.Step <= WorkflowStep::LimitSet || SeveralPoints() == 0) return;
  context_.ui.SetStatus(3, pointGraph_->FollowStackSlider(page_.StackSlider->value()));
}

void StackController::LimitStackChange(int value) {
  // Zero or a negative value is ignored. Larger values are cut to the slider's maximum, and
  // setValue then runs CutMoved.
  if (value <= 0) return;
  page_.StackSlider->setValue(std::min(value, page_.StackSlider->maximum()));
  QualityCutReleased();
}

void StackController::ShowstackgraphClick() {
  QWidget* panel = graph_->Window();
  panel->setVisible(page_.Showstackgraph->isChecked());
  const int points = SeveralPoints();
  // The per-point panel is shown only when the stack follows several points.
  pointGraph_->Panel()->setVisible(points > 0);
  if (!panel->isVisible()) {
    pointGraph_->MarkPoint(0);
    return;
  }
  ShowSelection();
  // With several points the difference cut is each point's own.
  graph_->ShowDifference(points == 0);
  // The panel is taller with the per-point graph (609) and back to the graph's own height
  // otherwise (328).
  panel->resize(panel->width(), points > 0 ? 609 : 328);
  if (points > 0) pointGraph_->ShowPoints(points);
  panel->raise();
}

void StackController::PointsEnabledChanged() {
  if (graph_->Window()->isVisible() && SeveralPoints() > 0)
    pointGraph_->AlignmentpointstackgraphChange();
}

void StackController::ShowStackCountClick(bool down) {
  Session& s = session_;
  // Unchecked: the point marks go and the stacked image returns at its stack scale.
  if (!down) {
    ClearAreaMarks();
    page_.Stackimage->SetBitmap(&s.Stack.Stackimage);
    ShowAtStackScale(page_.Stackimage);
    return;
  }
  // With no weights or no image, the box is unchecked again without running this handler.
  if (s.Stack.StackWeight.Empty() || s.Stack.Stackimage.Empty()) {
    ReleaseStackCount();
    return;
  }
  // Sized like the stacked image. WeightsToGrey leaves black any part the weights do not cover.
  areaImage_.Resize(s.Stack.Stackimage.Width(), s.Stack.Stackimage.Height());
  WeightsToGrey(s.Stack.StackWeight, areaImage_);
  ImageMarks marks = page_.Stackimage->Marks();
  marks.points.clear();
  const AlignPointSet& points = context_.bench.points;
  // SeveralPoints() is in the loop condition, so a single-point stack gets the grey view without
  // marks.
  for (int p = 1; SeveralPoints() > 0 && p <= points.Count(); ++p) {
    const AlignPoint& point = points.Point(p);
    if (!point.PointEnabled) continue;
    PointMark mark;
    mark.at = QPoint(point.PointX + s.Stack.ShiftMaxX, point.PointY + s.Stack.ShiftMaxY);
    mark.box = point.PointBoxSize;
    mark.number = p;
    mark.colour = QColor(0, 255, 0);
    // Shows the count that StackCompleted stored for this point.
    mark.above = QString::number(options_.Points[p].StackCount);
    mark.numberAtCentre = true;
    marks.points.push_back(mark);
  }
  page_.Stackimage->SetMarks(marks);
  page_.Stackimage->SetOverlayText({});
  page_.Stackimage->SetBitmap(&areaImage_);
  ShowAtStackScale(page_.Stackimage);
}

void StackController::ReleaseStackCount() {
  // Nothing to undo when the box is already off. No bitmap is set here: each caller shows its own
  // picture.
  if (!page_.Showstackcount->isChecked()) return;
  {
    const QSignalBlocker block(page_.Showstackcount);
    page_.Showstackcount->setChecked(false);
  }
  ClearAreaMarks();
}

void StackController::ClearAreaMarks() {
  // Only the point marks are cleared. The other marks stay as they are.
  ImageMarks marks = page_.Stackimage->Marks();
  marks.points.clear();
  page_.Stackimage->SetMarks(marks);
}

void StackController::SaveXYdataClick() {
  const QString path = QFileDialog::getSaveFileName(
      context_.window, "XYoutput", QDir::current().filePath("XYoutput.csv"), "CSV (*.csv)");
  // A cancelled dialog gives an empty path, and nothing is written.
  if (!path.isEmpty())
    static_cast<void>(SaveXYdataToPath(path.toStdString()));  // it reports a failure itself
}

Status StackController::SaveXYdataToPath(const std::string& path) {
  const AlignPointSet& set = context_.bench.points;
  std::vector<PointPosition> points;
  // Point p goes to index p − 1, so the list holds every point in number order.
  for (int p = 1; p <= set.Count(); ++p)
    points.push_back({set.Point(p).PointX, set.Point(p).PointY});
  const Status saved = SaveXYdata(session_, points, path);
  if (!saved.ok())
    NewMessagedlg(context_.ui, "XYoutput", saved.reason(), "", false, mbOK, MsgKind::Error);
  return saved;
}

void StackController::StackfiltersetClick() {
  // Kept in the options at once, not only at the next ReadControls.
  options_.Stackfilterset_Checked = page_.Stackfilterset->isChecked();
}

}  // namespace kalvinor
