// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "align/align_all.h"
#include "align/align_state.h"
#include "align/rank_table.h"
#include "align/register_frame.h"
#include "app/window_context.h"

class QAbstractButton;
class QLabel;
class QWidget;

namespace kalvinor {

class FFTWindow;
class FrameReader;
class HaltWindow;
class PointsController;
class QualityStep;
class RegistrationGraphs;
struct AlignPage;

// The Align page's alignment side: the box size, the outline that follows the mouse over the
// preview, choosing the feature (click, or a dragged rectangle in free-box mode), the FFT filter
// and quality band controls with their manual flags, the estimator choice, and the FFT and
// registration graph windows. It works the workbench's alignment state; registrations of single
// frames go through RegisterShownFrame, and every registration ends in ShowRegistration. With
// several points the Align button, preview clicks and click waits go to `points` first.
class AlignController : public QObject {
  Q_OBJECT
 public:
  AlignController(const WindowContext& context, PointsController& points);
  ~AlignController() override;

  AlignState& state() { return state_; }
  RankingState& ranking() { return ranking_; }
  FFTWindow* fftWindow() const { return fftWindow_; }
  RegistrationGraphs* graphs() const { return graphs_; }
  HaltWindow* haltWindow() const { return halt_; }

  // Registers the frame the preview shows against the reference. While a click is needed the
  // result is WaitingForClick and the next click on the preview finishes it.
  RegisterOutcome RegisterShownFrame();
  // Ends a click wait without a click (the user cancelled).
  RegisterOutcome CancelClickWait();
  // Updates the preview marks, the FFT picture and the graphs after frame `frame` was registered.
  void ShowRegistration(int frame);

 signals:
  // A click or a dragged rectangle chose the alignment feature.
  void FeatureAccepted();
  // The preview should show the frame at the slider as it is read.
  void PreviewRefreshNeeded();

 public slots:
  // A run that waits for a click ends as cancelled (another source, or the window closes).
  void EndSuspendedRun();
  // Registers, grades and ranks every frame; a click the run waits for arrives on the preview.
  void AlignbuttonClick();
  // Keeps the best frames up to the preview position and opens the next page.
  void SetlimitbuttonClick();
  void FFTsizeGroupClick(int item);
  void PreviewImageMouseDown(int x, int y, Qt::MouseButton button);
  void PreviewImageMouseMove(int x, int y);
  void PreviewImageMouseUp(int x, int y, Qt::MouseButton button);
  void FreeboxClick();
  void ManualalignboxClick();
  void RecalcFFTbuttonClick();
  void FFTFilterspinChange(double value);
  void ManualFFTClick();
  void N4Click();
  void ContourClick();
  void QualityFilterChange();
  void CentralHVSChange();
  void AutofilterClick();
  void QualityMethodComboChange(int index);
  void ShowFFTboxClick();
  void ShowgraphboxClick();
  void PreviewzoomClick();
  // Reads the frame of the align slider's rank into the preview.
  void AlignSliderChange(int position);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ForgetFeatureOnNewSource();
  void ReadControls();
  void PushControls();
  QualityStep* MakeQualityStep();
  RegisterOutcome Finish(RegisterOutcome outcome, int frame);
  void AfterFeatureChoice(int result);
  void PrepareFeatureChoice();
  void Recalc();
  void ShowBandMarker();
  void ClearRegistrationMarks();
  int ShownFrame() const;
  bool ShownFrameExcluded() const;
  void UpdateZoom(int x, int y);
  void WatchUserEdits(QWidget* control, bool* flag);
  void AfterRun(AlignRunStatus status);
  // The quality chart and the align slider over ranks 0 .. the slider maximum, or hidden.
  void ShowRankControls();
  void MoveGraphPointer();

  const WindowContext context_;
  const AlignPage& page_;
  PointsController& points_;
  Session& session_;  // in the window's workbench, like the two below
  AlignState& state_;
  RankingState& ranking_;
  std::unique_ptr<QualityStep> quality_;
  std::unique_ptr<AlignAllRun> run_;
  QElapsedTimer redrawClock_;  // a long run redraws its marks and graphs a few times a second
  std::weak_ptr<FrameReader> source_;
  FFTWindow* fftWindow_;
  RegistrationGraphs* graphs_;
  QLabel* zoom_;
  HaltWindow* halt_;
  int waitingFrame_ = 0;
  bool dragging_ = false;
  QPoint anchor_;
  std::set<int> registered_;  // frames registered since the feature was chosen
  std::vector<std::pair<QObject*, bool*>> editFlags_;  // controls whose presses mark user edits
};

}  // namespace kalvinor
