// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/stack_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

#include "align/rank_table.h"
#include "app/chain_controller.h"
#include "app/image_view.h"
#include "app/main_window.h"
#include "app/point_stack_graph.h"
#include "app/points_controller.h"
#include "app/run_lock.h"
#include "app/settings_binding.h"
#include "app/stack_graph.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "input/read_frame.h"
#include "stack/stack_selection.h"
#include "stack/xy_output.h"

namespace kalvinor {

namespace {

template <class T>
T* Find(MainWindow* window, const char* name) {
  T* widget = window->findChild<T*>(name);
  Q_ASSERT(widget);
  return widget;
}

// Each pixel's stack weight as a grey level, the largest weight (at least 1) white.
void WeightsToGrey(const T2dArrays& weight, Bitmap24& grey) {
  float top = 1;
  for (int y = 0; y < grey.Height() && y < weight.Rows(); ++y)
    for (int x = 0; x < grey.Width() && x < weight.Columns(); ++x) top = std::max(top, weight.Row(y)[x]);
  grey.Fill(0);
  for (int y = 0; y < grey.Height() && y < weight.Rows(); ++y) {
    const float* row = weight.Row(y);
    uint8_t* out = grey.Row(y);
    for (int x = 0; x < grey.Width() && x < weight.Columns(); ++x) {
      const auto v = static_cast<uint8_t>(std::clamp(std::lround(row[x] / top * 255), 0L, 255L));
      out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
    }
  }
}

}  // namespace

StackController::StackController(MainWindow* window)
    : window_(window),
      options_(window->stackOptions()),
      ranking_(window->bench().ranking),
      stackButton_(Find<QAbstractButton>(window, "Stackbutton")),
      stackSlider_(Find<QSlider>(window, "StackSlider")),
      differenceSlider_(Find<QSlider>(window, "differencecutslider")),
      limitStack_(Find<QSpinBox>(window, "LimitStack")),
      qualityLabel_(Find<QLabel>(window, "RxLabel5")),
      differenceLabel_(Find<QLabel>(window, "RxLabel4")),
      stackLabel_(Find<QLabel>(window, "Stacklabel")),
      showGraph_(Find<QAbstractButton>(window, "Showstackgraph")),
      showCount_(Find<QAbstractButton>(window, "Showstackcount")),
      multiStackMode_(Find<QComboBox>(window, "Multistackmode")),
      fastStack_(Find<QAbstractButton>(window, "FastStack")),
      seams_(Find<QAbstractButton>(window, "Seams")),
      seamWidths_(Find<QSpinBox>(window, "SeamWidths")),
      deShift_(Find<QAbstractButton>(window, "Macorrect")),
      expand_(Find<QAbstractButton>(window, "Expandstack")),
      edgewidth_(Find<QSpinBox>(window, "Edgewidth")),
      filterSet_(Find<QAbstractButton>(window, "Stackfilterset")),
      filterMethod_(Find<QComboBox>(window, "Stackfiltermethod")),
      view_(Find<ImageView>(window, "Stackimage")),
      graph_(new StackGraph(window)),
      pointGraph_(new PointStackGraph(window, graph_->Window())) {
  for (int i = 0; i < 9; ++i)
    filterWeights_[i] = Find<QSpinBox>(
        window, QString("Stackfilter%1%2").arg(i / 3 + 1).arg(i % 3 + 1).toUtf8().constData());

  connect(stackButton_, &QAbstractButton::clicked, this, &StackController::StackbuttonClick);
  connect(stackSlider_, &QSlider::valueChanged, this, &StackController::StackSliderChange);
  connect(stackSlider_, &QSlider::sliderReleased, this, &StackController::StackSliderChanged);
  connect(differenceSlider_, &QSlider::valueChanged, this, &StackController::StackSliderChange);
  connect(limitStack_, &QSpinBox::valueChanged, this, &StackController::LimitStackChange);
  connect(showGraph_, &QAbstractButton::clicked, this, &StackController::ShowstackgraphClick);
  connect(graph_, &StackGraph::Closed, this, [this] {
    showGraph_->setChecked(false);
    pointGraph_->MarkPoint(0);
  });
  connect(showCount_, &QAbstractButton::toggled, this, &StackController::ShowStackCountClick);
  connect(multiStackMode_, &QComboBox::activated, this, &StackController::MultistackmodeChange);
  for (QAbstractButton* box : {fastStack_, seams_, deShift_})
    connect(box, &QAbstractButton::clicked, this, &StackController::MultistackmodeChange);
  connect(seamWidths_, &QSpinBox::valueChanged, this, &StackController::ReadPointOptions);
  connect(Find<QAbstractButton>(window, "Alignmentpointswindowbutton"), &QAbstractButton::clicked,
          window->points(), &PointsController::ShowPointsWindow);
  connect(window->points(), &PointsController::PointsEnabledChanged, this,
          &StackController::PointsEnabledChanged);
  connect(Find<QAbstractButton>(window, "SaveXYdata"), &QAbstractButton::clicked, this,
          &StackController::SaveXYdataClick);
  connect(filterMethod_, &QComboBox::activated, this, &StackController::StackfiltermethodChange);
  connect(Find<QAbstractButton>(window, "Stackfilterresetbutton"), &QAbstractButton::clicked, this,
          &StackController::StackfilterresetbuttonClick);
  connect(Find<QAbstractButton>(window, "Stackfiltersetbutton"), &QAbstractButton::clicked, this,
          &StackController::StackfiltersetbuttonClick);
  connect(filterSet_, &QAbstractButton::clicked, this, &StackController::StackfiltersetClick);
  connect(expand_, &QAbstractButton::clicked, this, &StackController::ReadControls);
  connect(edgewidth_, &QSpinBox::valueChanged, this, &StackController::ReadControls);
  Find<QWidget>(window, "StackPage")->installEventFilter(this);
  chain_ = new ChainController(window, this);
}

bool StackController::eventFilter(QObject* watched, QEvent* event) {
  // The page opens after a limit, a chain or a project load: it shows where they left things.
  if (event->type() == QEvent::Show) {
    SyncControls();
    UpdateButtons();
  }
  return QObject::eventFilter(watched, event);
}

void StackController::ReadControls() {
  options_.StackSlider_Value = stackSlider_->value();
  options_.differencecutslider_Value = differenceSlider_->value();
  options_.Expandstack_Checked = expand_->isChecked();
  options_.Edgewidth_Value = edgewidth_->value();
  options_.Stackfilterset_Checked = filterSet_->isChecked();
  ReadPointOptions();
}

void StackController::ReadPointOptions() {
  options_.Multistackmode_ItemIndex = multiStackMode_->currentIndex();
  options_.FastStack_Checked = fastStack_->isChecked();
  options_.Seams_Checked = seams_->isChecked();
  options_.Macorrect_Checked = deShift_->isChecked();
  window_->settings().SeamWidths_Value = seamWidths_->value();
}

void StackController::SyncControls() {
  options_.StackSlider_MaxValue = std::max(0, ranking_.SliderMaximum);
  {
    const QSignalBlocker blockQuality(stackSlider_);
    const QSignalBlocker blockDifference(differenceSlider_);
    stackSlider_->setRange(0, options_.StackSlider_MaxValue);
    stackSlider_->setValue(std::clamp(ranking_.StackPosition, 0, options_.StackSlider_MaxValue));
    differenceSlider_->setValue(options_.differencecutslider_Value);
  }
  expand_->setChecked(options_.Expandstack_Checked);
  {
    const QSignalBlocker block(edgewidth_);
    edgewidth_->setValue(options_.Edgewidth_Value);
  }
  filterSet_->setChecked(options_.Stackfilterset_Checked);
  multiStackMode_->setCurrentIndex(options_.Multistackmode_ItemIndex);
  fastStack_->setChecked(options_.FastStack_Checked);
  seams_->setChecked(options_.Seams_Checked);
  deShift_->setChecked(options_.Macorrect_Checked);
  {
    const QSignalBlocker block(seamWidths_);
    seamWidths_->setValue(window_->settings().SeamWidths_Value);
  }
  MultistackmodeChange();
  options_.StackSlider_Value = stackSlider_->value();
  {
    const QSignalBlocker block(limitStack_);
    limitStack_->setMaximum(std::max(1, options_.StackSlider_MaxValue));
    limitStack_->setValue(options_.StackSlider_Value);
  }
  showCount_->setEnabled(!window_->session().StackWeight.Empty() &&
                         !window_->session().Stackimage.Empty());
  ShowSelection();
}

void StackController::MultistackmodeChange() {
  const bool zones = multiStackMode_->currentIndex() == kNearestZones;
  for (QAbstractButton* box : {fastStack_, seams_, deShift_}) box->setEnabled(zones);
  seamWidths_->setEnabled(zones && seams_->isChecked());
  ReadPointOptions();
}

int StackController::SeveralPoints() const {
  const int n = window_->bench().points.Count();
  return window_->points()->MultiPointActive() && n >= 2 ? n : 0;
}

void StackController::UpdateButtons() {
  const Session& s = window_->session();
  const bool locked = running_ || chain_->Active();
  if (!locked)
    stackButton_->setEnabled(s.SourceOpen && s.ProgStatus >= 2 && s.WorkflowStep >= 5);
}

StackHooks StackController::Hooks() {
  StackHooks hooks;
  hooks.label = [this](const std::string& text) {
    stackLabel_->setText(QString::fromStdString(text));
    stackLabel_->setVisible(!text.empty());
  };
  return hooks;
}

void StackController::StackbuttonClick() {
  Session& s = window_->session();
  if (!s.SourceOpen || s.Busy() || running_ || chain_->Active()) return;
  CollectSettingsFromControls(window_, window_->settings());
  ReadControls();
  running_ = true;
  StackResult result;
  {
    RunLock lock(window_, {});
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ChainParts parts = window_->parts();
    result = StackSession(parts, Hooks());
    QApplication::restoreOverrideCursor();
  }
  running_ = false;
  if (result.status == StackStatus::Completed) {
    // The wavelet stage takes its input from the planes of this stack from now on.
    window_->bench().wavelets.NewStack(
        {result.width, result.height, s.StackRangeMin, s.StackRangeMax, false, s.StackPeak});
    StackCompleted(result.lastRank);
  }
  UpdateButtons();
  chain_->UpdateButtons();
  window_->ColourTabs();
}

void StackController::StackCompleted(int lastRank) {
  Session& s = window_->session();
  options_.StackSlider_Tag = lastRank;
  // Each point's frame count where it sits on the stack, for the stack-area view.
  const AlignPointSet& points = window_->bench().points;
  for (int p = 1; p <= points.Count() && p < kAlignEntries; ++p) {
    const int x = points.Point(p).PointX + s.ShiftMaxX, y = points.Point(p).PointY + s.ShiftMaxY;
    const bool inside = x >= 0 && y >= 0 && x < s.StackWeight.Columns() && y < s.StackWeight.Rows();
    options_.Points[p].StackCount = inside ? static_cast<int>(std::lround(s.StackWeight[x][y])) : 0;
  }
  {
    const QSignalBlocker block(showCount_);
    showCount_->setChecked(false);
  }
  view_->SetBitmap(&s.Stackimage);
  view_->SetOverlayText({});
  SyncControls();
}

void StackController::StackSliderChange() {
  if (changing_) return;
  changing_ = true;
  options_.StackSlider_Value = stackSlider_->value();
  options_.differencecutslider_Value = differenceSlider_->value();
  ranking_.StackPosition = options_.StackSlider_Value;
  {
    const QSignalBlocker block(limitStack_);
    limitStack_->setValue(options_.StackSlider_Value);
  }
  const StackSliderInfo info = ShowSelection();
  if (!info.statusText.empty()) window_->ui().SetStatus(3, info.statusText);
  ShowSliderFrame();
  changing_ = false;
}

StackSliderInfo StackController::ShowSelection() {
  Session& s = window_->session();
  if (s.ProgStatus < 2 || s.Ranks.empty()) return {};
  const StackSliderInfo info = kalvinor::StackSliderChange(s, options_, SeveralPoints() > 0);
  qualityLabel_->setText(QString::fromStdString(info.qualityLabel));
  differenceLabel_->setText(QString::fromStdString(info.differenceLabel));

  const RegistrationGraph g = ShowRegistrationGraph(s, ranking_.SliderMaximum, "");
  StackGraphData data;
  data.quality = g.quality;
  data.difference = g.difference;
  data.differenceMax = std::max<double>(g.differenceMax, info.maxDifference);
  data.qualityCut = options_.StackSlider_Value;
  data.differenceLimit =
      StackDifferenceLimit(s, options_.StackSlider_Value, options_.differencecutslider_Value);
  graph_->Show(data);
  return info;
}

// The frame at the quality cut, so the user sees what the last stacked frame looks like.
void StackController::ShowSliderFrame() {
  Session& s = window_->session();
  const int rank = options_.StackSlider_Value;
  if (!s.SourceOpen || s.Busy() || rank < 0 || rank >= static_cast<int>(s.Ranks.size())) return;
  const int frame = s.Ranks[rank].Frame;
  if (frame < 0 || frame >= s.FrameCount) return;
  if (!ReadFrame(s, window_->ui(), frame, nullptr, nullptr, true)) return;
  ReleaseStackCount();
  s.CurrentFrame = frame;
  if (s.InputType == InputKind::SER)
    window_->ui().SetCaption("Kalvinor processing SER: " + s.SerFileName + "  " +
                             std::to_string(frame));
  else if (s.InputType != InputKind::AVI)
    window_->ui().SetStatus(2, "Processing bitmap :" + std::to_string(frame));
  view_->SetBitmap(&s.WorkingBitmap);
  view_->SetOverlayText(QString("Frame %1").arg(frame + 1));
}

void StackController::StackSliderChanged() {
  if (window_->session().WorkflowStep <= 5 || SeveralPoints() == 0) return;
  window_->ui().SetStatus(3, pointGraph_->FollowStackSlider(stackSlider_->value()));
}

void StackController::LimitStackChange(int value) {
  if (value <= 0) return;
  stackSlider_->setValue(std::min(value, stackSlider_->maximum()));
  StackSliderChanged();
}

void StackController::ShowstackgraphClick() {
  QWidget* panel = graph_->Window();
  panel->setVisible(showGraph_->isChecked());
  const int points = SeveralPoints();
  pointGraph_->Panel()->setVisible(points > 0);
  if (!panel->isVisible()) {
    pointGraph_->MarkPoint(0);
    return;
  }
  ShowSelection();
  // With several points the difference cut is each point's own.
  graph_->ShowDifference(points == 0);
  panel->resize(panel->width(), points > 0 ? 609 : 328);
  if (points > 0) pointGraph_->ShowPoints(points);
  panel->raise();
}

void StackController::PointsEnabledChanged() {
  if (graph_->Window()->isVisible() && SeveralPoints() > 0)
    pointGraph_->AlignmentpointstackgraphChange();
}

void StackController::ShowStackCountClick(bool down) {
  Session& s = window_->session();
  if (!down) {
    ClearAreaMarks();
    view_->SetBitmap(&s.Stackimage);
    return;
  }
  if (s.StackWeight.Empty() || s.Stackimage.Empty()) {
    ReleaseStackCount();
    return;
  }
  areaImage_.Resize(s.Stackimage.Width(), s.Stackimage.Height());
  WeightsToGrey(s.StackWeight, areaImage_);
  ImageMarks marks = view_->Marks();
  marks.points.clear();
  const AlignPointSet& points = window_->bench().points;
  for (int p = 1; SeveralPoints() > 0 && p <= points.Count(); ++p) {
    const AlignPoint& point = points.Point(p);
    if (!point.PointEnabled) continue;
    PointMark mark;
    mark.at = QPoint(point.PointX + s.ShiftMaxX, point.PointY + s.ShiftMaxY);
    mark.box = point.PointBoxSize;
    mark.number = p;
    mark.colour = QColor(0, 255, 0);
    mark.above = QString::number(options_.Points[p].StackCount);
    mark.numberAtCentre = true;
    marks.points.push_back(mark);
  }
  view_->SetMarks(marks);
  view_->SetOverlayText({});
  view_->SetBitmap(&areaImage_);
}

void StackController::ReleaseStackCount() {
  if (!showCount_->isChecked()) return;
  {
    const QSignalBlocker block(showCount_);
    showCount_->setChecked(false);
  }
  ClearAreaMarks();
}

void StackController::ClearAreaMarks() {
  ImageMarks marks = view_->Marks();
  marks.points.clear();
  view_->SetMarks(marks);
}

void StackController::SaveXYdataClick() {
  const QString path = QFileDialog::getSaveFileName(
      window_, "XYoutput", QDir::current().filePath("XYoutput.csv"), "CSV (*.csv)");
  if (!path.isEmpty()) SaveXYdataToPath(path.toStdString());
}

std::string StackController::SaveXYdataToPath(const std::string& path) {
  const AlignPointSet& set = window_->bench().points;
  std::vector<PointPosition> points;
  for (int p = 1; p <= set.Count(); ++p) points.push_back({set.Point(p).PointX, set.Point(p).PointY});
  const std::string error = SaveXYdata(window_->session(), points, path);
  if (!error.empty())
    NewMessagedlg(window_->ui(), "XYoutput", error, "", false, mbOK, MsgKind::Error);
  return error;
}

// One kernel serves the optimizer and the stack: the one taken last, from either page.
void StackController::TakeKernel(const std::array<int, 9>& weights) {
  const PrefilterKernel kernel = MakePrefilterKernel(weights);
  options_.Prefilter = kernel;
  window_->bench().optimizer.Prefilter = kernel;
}

void StackController::StackfiltermethodChange(int item) {
  const auto& presets = PrefilterPresets();
  if (item < 0 || item >= static_cast<int>(presets.size())) return;
  for (int i = 0; i < 9; ++i) filterWeights_[i]->setValue(presets[item].weights[i]);
  TakeKernel(presets[item].weights);
}

void StackController::StackfilterresetbuttonClick() {
  std::array<int, 9> flat;
  flat.fill(1);
  for (QSpinBox* weight : filterWeights_) weight->setValue(1);
  TakeKernel(flat);
}

void StackController::StackfiltersetbuttonClick() {
  std::array<int, 9> weights;
  for (int i = 0; i < 9; ++i) weights[i] = filterWeights_[i]->value();
  TakeKernel(weights);
}

void StackController::StackfiltersetClick() {
  options_.Stackfilterset_Checked = filterSet_->isChecked();
}

}  // namespace kalvinor
