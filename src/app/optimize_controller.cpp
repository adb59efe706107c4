// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/optimize_controller.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/align_controller.h"
#include "app/image_view.h"
#include "app/main_window.h"
#include "app/points_controller.h"
#include "app/settings_binding.h"
#include "common/page_gating.h"
#include "common/session.h"
#include "optimize/multi_point_run.h"
#include "optimize/processing_chain.h"

namespace kalvinor {

namespace {

constexpr int kPlotSide = 201;  // shifts of -100..100 around the plot's centre

// Copies the side x side square of `from` centred on (cx, cy) to (left, 0) of `to`; what lies
// outside `from` stays white.
void CopySquare(const Bitmap24& from, int cx, int cy, int side, Bitmap24& to, int left) {
  for (int j = 0; j < side && j < to.Height(); ++j) {
    const int y = cy - side / 2 + j;
    if (y < 0 || y >= from.Height()) continue;
    for (int i = 0; i < side && left + i < to.Width(); ++i) {
      const int x = cx - side / 2 + i;
      if (x < 0 || x >= from.Width()) continue;
      std::copy_n(from.Row(y) + 3 * x, 3, to.Row(j) + 3 * (left + i));
    }
  }
}

template <class T>
T* Find(MainWindow* window, const char* name) {
  T* widget = window->findChild<T*>(name);
  Q_ASSERT(widget);
  return widget;
}

// The page controls a run disables; the cancel button stays.
const char* const kPageControls[] = {"Optimizebutton", "OptimizeQualitySpin", "SearchArea",
                                     "OptimizeSpin",   "FastOptim",           "IntensBalance",
                                     "Warnings",       "Optimizegraph",       "ShowMovementwindow",
                                     "Filtertype",     "Filteralignment",     "Stackbutton"};

}  // namespace

OptimizeController::OptimizeController(MainWindow* window)
    : QObject(window),
      window_(window),
      controls_(window->bench().optimizer),
      state_(window->bench().optimizerState),

      searchArea_(Find<QSpinBox>(window, "SearchArea")),
      showMovements_(Find<QAbstractButton>(window, "ShowMovementwindow")),
      graph_(Find<QAbstractButton>(window, "Optimizegraph")),
      movements_(new QWidget(window, Qt::Tool)) {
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
  for (QWidget* w : {static_cast<QWidget*>(plot_), static_cast<QWidget*>(sumX_),
                     static_cast<QWidget*>(sumY_)})
    layout->addWidget(w);
  ShowMovements();

  connect(Find<QAbstractButton>(window, "Optimizebutton"), &QAbstractButton::clicked, this,
          &OptimizeController::OptimizebuttonClick);
  connect(searchArea_, &QSpinBox::valueChanged, this, &OptimizeController::SearchAreaChange);
  connect(showMovements_, &QAbstractButton::clicked, this,
          &OptimizeController::ShowMovementwindowClick);
  connect(graph_, &QAbstractButton::clicked, this, &OptimizeController::OptimizegraphClick);
}

void OptimizeController::SearchAreaChange(int value) {
  const double margin = ClampSearchArea(value);
  if (margin != value) {
    const QSignalBlocker block(searchArea_);
    searchArea_->setValue(static_cast<int>(margin));
  }
  controls_.SearchArea_Value = margin;
  if (RegistryStore* registry = window_->registry()) {
    registry->Write("Settings", "SearchArea", std::to_string(std::lrint(margin)));
    registry->Save();
  }
}

void OptimizeController::ShowMovementwindowClick() {
  controls_.ShowMovementwindow_Checked = showMovements_->isChecked();
  movements_->setVisible(controls_.ShowMovementwindow_Checked);
}

void OptimizeController::OptimizegraphClick() {
  window_->settings().Optimizegraph_Checked = graph_->isChecked();
  window_->aligner()->graphs()->FramesWindow()->setVisible(graph_->isChecked());
}

void OptimizeController::ReadControls() {
  CollectSettingsFromControls(window_, window_->settings());
  controls_.SearchArea_Value = ClampSearchArea(searchArea_->value());
  controls_.OptimizeSpin_Value = Find<QSpinBox>(window_, "OptimizeSpin")->value();
  controls_.ShowMovementwindow_Checked = showMovements_->isChecked();
  controls_.Filteralignment_Checked = Find<QAbstractButton>(window_, "Filteralignment")->isChecked();
  const int preset = std::max(0, Find<QComboBox>(window_, "Filtertype")->currentIndex());
  controls_.Prefilter = MakePrefilterKernel(PrefilterPresets()[static_cast<size_t>(preset)].weights);
  // The optimizer compares what the display gamma shows when the preview applies it.
  controls_.Pregamma_Checked = Find<QAbstractButton>(window_, "Pregamma")->isChecked();
  controls_.PreviewGamma = Find<QDoubleSpinBox>(window_, "Previewgamma")->value();
}

void OptimizeController::SetPageEnabled(bool on) {
  for (const char* name : kPageControls)
    if (QWidget* control = window_->findChild<QWidget*>(name)) control->setEnabled(on);
}

void OptimizeController::FrameOptimised(int frame) {
  const FrameRecord& rec = window_->session().Frames[frame];
  const AlignEntry& e = rec.Entries[0];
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
  const Session& s = window_->session();
  const AlignEntry& e = s.Frames[frame].Entries[0];
  const int c = s.FFTSize;
  comparison_.Resize(2 * c + 20, c + 70);
  comparison_.Fill(255);
  CopySquare(window_->aligner()->state().Image1, s.AlignCentreX, s.AlignCentreY, c, comparison_, 0);
  CopySquare(s.WorkingBitmap, s.AlignCentreX + e.X, s.AlignCentreY + e.Y, c, comparison_, c + 20);
  auto* view = Find<ImageView>(window_, "AlignImage");
  view->SetFit(false);
  view->SetBitmap(&comparison_);
  view->SetOverlayText(QString(" Reference   Current   Processing %1").arg(frame + 1));
}

void OptimizeController::ShowDifferences() {
  RegistrationGraphs* graphs = window_->aligner()->graphs();
  std::vector<RegisteredPoint> points;
  points.reserve(optimised_.size());
  for (const auto& [frame, point] : optimised_) points.push_back(point);
  graphs->ShowFrames(points);
  if (!state_.DifferenceCaption.empty())
    graphs->FramesWindow()->setWindowTitle(QString::fromStdString(state_.DifferenceCaption));
}

void OptimizeController::ShowMovements() {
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
  Session& s = window_->session();
  if (!s.SourceOpen || s.Busy()) return;
  ReadControls();
  AlignController* aligner = window_->aligner();
  PointsController* points = window_->points();
  optimised_.clear();
  state_.DifferenceCaption.clear();
  redrawClock_.invalidate();
  ShowDifferences();
  aligner->graphs()->FramesWindow()->setVisible(graph_->isChecked());
  movements_->setVisible(controls_.ShowMovementwindow_Checked);
  SetPageEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);

  OptimizerHooks hooks;
  hooks.frameDone = [this](int, int frame) { FrameOptimised(frame); };
  hooks.passDone = [this] {
    ShowDifferences();
    ShowMovements();
  };
  StackOptions& stack = window_->stackOptions();
  const bool severalPoints = points && points->MultiPointAligned();
  if (severalPoints && stack.Multistackmode_ItemIndex == kNearestZones) {
    MultiPointHooks multi = points->ProgressHooks();
    multi.optimize = hooks;
    Optimize_AllAlignpoints(s, window_->settings(), aligner->state(), aligner->ranking(),
                            controls_, state_, points->points(), stack, window_->ui(), multi);
  } else {
    const OptimizeStatus whole = Optimizer(s, window_->settings(), aligner->state(), aligner->ranking(),
                                           controls_, state_, window_->ui(), hooks)
                                     .Optimize_Alignpoint();
    // The smooth warp measures every point in one pass.
    if (severalPoints && whole == OptimizeStatus::Completed) {
      ChainParts parts = window_->parts();
      MeasureKeptPoints(parts);
    }
  }

  QApplication::restoreOverrideCursor();
  SetPageEnabled(true);
  Find<QWidget>(window_, "Stackbutton")->setEnabled(s.WorkflowStep >= 5);
  ShowDifferences();
  ShowMovements();
  if (!optimised_.empty()) ShowComparison(s.CurrentFrame);
  window_->ColourTabs();
}

}  // namespace kalvinor
