// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/optimize_controller.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/image_view.h"
#include "app/pages.h"
#include "app/points_controller.h"
#include "app/prefilter_editor.h"
#include "app/settings_binding.h"
#include "common/source_caption.h"
#include "common/session.h"
#include "optimize/multi_point_run.h"
#include "chain/processing_chain.h"

namespace kalvinor {

namespace {

// The odd side gives the plot a centre pixel at 100, with 100 pixels on each side.
constexpr int kPlotSide = 201;  // shifts of -100..100 around the plot's centre

// Copies the side x side square of `from` centred on (cx, cy) to (left, 0) of `to`; what lies
// outside `from` stays white.
void CopySquare(const Bitmap24& from, int cx, int cy, int side, Bitmap24& to, int left) {
  // Both loops also stop at the destination's edges, so a square larger than `to` is cut off
  // rather than written past it. For example, with side 64 and cy 20, row j reads y = j − 12, so
  // the first 12 rows are skipped.
  for (int j = 0; j < side && j < to.Height(); ++j) {
    const int y = cy - side / 2 + j;
    if (y < 0 || y >= from.Height()) continue;
    for (int i = 0; i < side && left + i < to.Width(); ++i) {
      const int x = cx - side / 2 + i;
      if (x < 0 || x >= from.Width()) continue;
      // Copies the three bytes of one pixel; byte offsets are 3 × the column in both bitmaps.
      std::copy_n(from.Row(y) + 3 * x, 3, to.Row(j) + 3 * (left + i));
    }
  }
}

}  // namespace

OptimizeController::OptimizeController(const WindowContext& context, RegistrationGraphs& graphs,
                                       PointsController& points)
    : context_(context),
      page_(context.pages.optimize),
      graphs_(graphs),
      points_(points),
      controls_(context.bench.optimizer),
      state_(context.bench.optimizerState),
      movements_(new QWidget(context.window, Qt::Tool)) {
  // The movement window is a tool window of the main window. It stays hidden until
  // ShowMovementwindowClick or a run makes it visible.
  movements_->setObjectName("movements");
  movements_->setWindowTitle("Movements");
  auto* layout = new QVBoxLayout(movements_);
  plot_ = new QLabel;
  plot_->setObjectName("Movementplot");
  plot_->setFixedSize(kPlotSide, kPlotSide);
  sumX_ = new QLabel("x sum:");
  sumX_->setObjectName("Xsumlabel");
  sumY_ = new QLabel("y sum:");
  sumY_->setObjectName("Ysumlabel");
  for (QWidget* w :
       {static_cast<QWidget*>(plot_), static_cast<QWidget*>(sumX_), static_cast<QWidget*>(sumY_)})
    layout->addWidget(w);
  // Draws the empty framed plot and zero sums at once, so the window is never blank when first
  // shown.
  ShowMovements();

  connect(page_.Optimizebutton, &QAbstractButton::clicked, this,
          &OptimizeController::OptimizebuttonClick);
  connect(page_.SearchArea, &QSpinBox::valueChanged, this, &OptimizeController::SearchAreaChange);
  connect(page_.ShowMovementwindow, &QAbstractButton::clicked, this,
          &OptimizeController::ShowMovementwindowClick);
  connect(page_.Optimizegraph, &QAbstractButton::clicked, this,
          &OptimizeController::OptimizegraphClick);
  // The editor is parented to this controller, which owns it. It ties the page's nine weights,
  // preset combo and buttons to the settings' Prefilter.
  new PrefilterEditor(page_.page, page_.Prefilter, page_.Filtertype, page_.Resetprefilter,
                      page_.SetPrefilter, page_.Filteralignment, context.bench.settings.Prefilter,
                      this);
}

void OptimizeController::SearchAreaChange(int value) {
  const double margin = ClampSearchArea(value);
  if (margin != value) {
    // Blocking signals keeps the corrected setValue from calling this slot a second time.
    const QSignalBlocker block(page_.SearchArea);
    page_.SearchArea->setValue(static_cast<int>(margin));
  }
  controls_.SearchArea_Value = margin;
  if (RegistryStore* registry = context_.shell.registry()) {
    // The setting is stored rounded to a whole number. Without a registry it is kept only in
    // controls_, and a failed Save is reported rather than ignored.
    registry->Write("Settings", "SearchArea", std::to_string(std::lrint(margin)));
    ReportUnstoredSetting(context_.ui, registry->Save());
  }
}

void OptimizeController::ShowMovementwindowClick() {
  // Mirrored into controls_, so the next run shows or hides the window to match.
  controls_.ShowMovementwindow_Checked = page_.ShowMovementwindow->isChecked();
  movements_->setVisible(controls_.ShowMovementwindow_Checked);
}

void OptimizeController::OptimizegraphClick() {
  context_.bench.settings.Optimizegraph_Checked = page_.Optimizegraph->isChecked();
  graphs_.FramesWindow()->setVisible(page_.Optimizegraph->isChecked());
}

void ReadOptimizerControls(const WindowContext& context) {
  const OptimizePage& page = context.pages.optimize;
  OptimizerControls& controls = context.bench.optimizer;
  // All window settings are collected first; the Optimize page's values written below then take
  // precedence.
  CollectSettingsFromControls(context.window, context.bench.settings);
  controls.SearchArea_Value = ClampSearchArea(page.SearchArea->value());
  controls.OptimizeSpin_Value = page.OptimizeSpin->value();
  controls.ShowMovementwindow_Checked = page.ShowMovementwindow->isChecked();
  controls.Filteralignment_Checked = page.Filteralignment->isChecked();
  // The optimizer compares what the display gamma shows when the preview applies it.
  controls.Pregamma_Checked = context.pages.align.Pregamma->isChecked();
  controls.PreviewGamma = context.pages.align.Previewgamma->value();
}

void OptimizeController::ReadControls() {
  ReadOptimizerControls(context_);
}

// A run disables the page's controls (and the Stack button); the cancel button stays.
void OptimizeController::SetPageEnabled(bool on) {
  const OptimizePage& p = page_;
  for (QWidget* control : std::initializer_list<QWidget*>{
           p.Optimizebutton, p.OptimizeQualitySpin, p.SearchArea, p.OptimizeSpin, p.FastOptim,
           p.IntensBalance, p.Warnings, p.Optimizegraph, p.ShowMovementwindow, p.Filtertype,
           p.Resetprefilter, p.SetPrefilter, p.Filteralignment, context_.pages.stack.Stackbutton})
    control->setEnabled(on);
  // The prefilter weights are an array of their own, so they are handled outside the list above.
  for (QWidget* weight : p.Prefilter) weight->setEnabled(on);
}

void OptimizeController::FrameOptimised(int frame) {
  const FrameRecord& rec = context_.bench.session.Tables.Frames[frame];
  const AlignEntry& e = rec.Entries[0];
  // Keyed by frame, so a frame optimised again in a later pass replaces its point instead of
  // adding a second one.
  optimised_[frame] = {frame, e.Q, e.Peak, e.D};
  // Redrawing the graph after every frame would cost more than optimising it.
  if (redrawClock_.isValid() && redrawClock_.elapsed() < 200) return;
  redrawClock_.start();
  ShowDifferences();
  ShowMovements();
  ShowComparison(frame);
}

// AlignImage: the reference's box at the top left, the frame's box at its new shift beside it.
void OptimizeController::ShowComparison(int frame) {
  const Session& s = context_.bench.session;
  const AlignEntry& e = s.Tables.Frames[frame].Entries[0];
  const int c = s.Geometry.FFTSize;
  // There is room for two FFT-sized boxes with a 20-pixel gap, and 70 white rows below them. For
  // example, FFTSize 128 gives 276 × 198, with the frame's box starting at x = 148.
  comparison_.Resize(2 * c + 20, c + 70);
  comparison_.Fill(255);
  CopySquare(context_.bench.align.Image1, s.Geometry.AlignCentreX, s.Geometry.AlignCentreY, c,
             comparison_, 0);
  // The frame's box is centred on the alignment centre moved by the frame's shift, so a correct
  // shift shows the same detail in both boxes.
  CopySquare(s.Frame.WorkingBitmap, s.Geometry.AlignCentreX + e.X, s.Geometry.AlignCentreY + e.Y, c,
             comparison_, c + 20);
  ImageView* view = page_.AlignImage;
  view->SetFit(false);
  view->SetBitmap(&comparison_);
  view->SetOverlayText(QString(" Reference   Current   Processing %1").arg(frame + 1));
}

void OptimizeController::ShowDifferences() {
  std::vector<RegisteredPoint> points;
  points.reserve(optimised_.size());
  // The map is ordered by frame number, so the graph gets its points in frame order.
  for (const auto& [frame, point] : optimised_) points.push_back(point);
  graphs_.ShowFrames(points);
  // The window title changes only when the optimizer has set a caption; the run clears it at its
  // start.
  if (!state_.DifferenceCaption.empty())
    graphs_.FramesWindow()->setWindowTitle(QString::fromStdString(state_.DifferenceCaption));
}

void OptimizeController::ShowMovements() {
  // The plot is redrawn from nothing on each call from state_.Movements, as 1-pixel-radius red
  // dots inside a black border.
  QPixmap pixmap(kPlotSide, kPlotSide);
  pixmap.fill(Qt::white);
  QPainter painter(&pixmap);
  painter.setPen(Qt::black);
  painter.drawRect(0, 0, kPlotSide - 1, kPlotSide - 1);
  painter.setPen(Qt::red);
  painter.setBrush(Qt::red);
  for (const auto& [x, y] : state_.Movements) painter.drawEllipse(QPoint(x, y), 1, 1);
  painter.end();
  plot_->setPixmap(pixmap);
  sumX_->setText("x sum:" + QString::number(state_.SumX));
  sumY_->setText("y sum:" + QString::number(state_.SumY));
}

void OptimizeController::OptimizebuttonClick() {
  Session& s = context_.bench.session;
  // Does nothing without an open source or while another run is busy.
  if (!s.Source.SourceOpen || s.Run.Busy()) return;
  ReadControls();
  Workbench& bench = context_.bench;
  // Clears the last run's points, its caption and the redraw clock before anything is drawn.
  // ShowDifferences then shows an empty graph.
  optimised_.clear();
  state_.DifferenceCaption.clear();
  redrawClock_.invalidate();
  ShowDifferences();
  graphs_.FramesWindow()->setVisible(page_.Optimizegraph->isChecked());
  movements_->setVisible(controls_.ShowMovementwindow_Checked);
  SetPageEnabled(false);
  // The run below finishes within this call, so the cursor and the page controls are restored
  // right after it.
  QApplication::setOverrideCursor(Qt::WaitCursor);

  OptimizerHooks hooks;
  // The first argument of the hook is ignored; only the frame index is used.
  hooks.frameDone = [this](int, int frame) { FrameOptimised(frame); };
  hooks.passDone = [this] {
    ShowDifferences();
    ShowMovements();
  };
  const bool severalPoints = points_.MultiPointAligned();
  // Each point is optimised on its own only after a multi-point alignment in zone stacking mode.
  // Otherwise the whole-frame optimizer runs once.
  if (severalPoints && bench.stack.Multistackmode_ItemIndex == kNearestZones) {
    // The points controller's progress hooks are kept, and the optimizer hooks are placed in them,
    // so the graph and plot still follow each frame.
    MultiPointHooks multi = points_.ProgressHooks();
    multi.optimize = hooks;
    Optimize_AllAlignpoints(s, bench.settings, bench.align, bench.ranking, controls_, state_,
                            bench.points, bench.stack, context_.ui, multi);
  } else {
    const OptimizeStatus whole = Optimizer(s, bench.settings, bench.align, bench.ranking, controls_,
                                           state_, context_.ui, hooks)
                                     .Optimize_Alignpoint();
    // The smooth warp measures every point in one pass.
    if (severalPoints && whole == OptimizeStatus::Completed) {
      ChainParts parts = context_.Parts();
      MeasureKeptPoints(parts);
    }
  }

  QApplication::restoreOverrideCursor();
  SetPageEnabled(true);
  // SetPageEnabled(true) has just enabled Stack; it is set again from the workflow step, so it
  // stays off until the limit has been set.
  context_.pages.stack.Stackbutton->setEnabled(s.Progress.Step >= WorkflowStep::LimitSet);
  ShowDifferences();
  ShowMovements();
  // The comparison is drawn only if some frame was optimised, and then for the run's current
  // frame.
  if (!optimised_.empty()) ShowComparison(s.Run.CurrentFrame);
  context_.shell.ColourTabs();
}

}  // namespace kalvinor
