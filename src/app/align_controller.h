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

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace kalvinor {

class FFTWindow;
class FrameReader;
class ImageView;
class MainWindow;
class QualityStep;
class RegistrationGraphs;

// The Align page's alignment side: the box size, the outline that follows the mouse over the
// preview, choosing the feature (click, or a dragged rectangle in free-box mode), the FFT filter
// and quality band controls with their manual flags, the estimator choice, and the FFT and
// registration graph windows. It owns the alignment state; registrations of single frames go
// through RegisterShownFrame, and every registration ends in ShowRegistration.
class AlignController : public QObject {
  Q_OBJECT
 public:
  explicit AlignController(MainWindow* window);
  ~AlignController() override;

  AlignState& state() { return state_; }
  RankingState& ranking() { return ranking_; }
  FFTWindow* fftWindow() const { return fftWindow_; }
  RegistrationGraphs* graphs() const { return graphs_; }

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

 public slots:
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

  MainWindow* window_;
  AlignState& state_;      // in the window's workbench
  RankingState& ranking_;  // in the window's workbench
  std::unique_ptr<QualityStep> quality_;
  std::unique_ptr<AlignAllRun> run_;
  QElapsedTimer redrawClock_;  // a long run redraws its marks and graphs a few times a second
  std::weak_ptr<FrameReader> source_;
  ImageView* preview_;
  QSlider* slider_;
  QButtonGroup* sizeGroup_;
  QAbstractButton *freebox_, *manualAlign_, *manualFFT_, *n4_, *contour_, *autofilter_;
  QAbstractButton *showFFT_, *showGraph_, *previewZoom_;
  QDoubleSpinBox* fftFilter_;
  QSpinBox *qualityFilter_, *qualFilterDX_, *centralHVS_;
  QComboBox* method_;
  FFTWindow* fftWindow_;
  RegistrationGraphs* graphs_;
  QLabel* zoom_;
  int waitingFrame_ = 0;
  bool dragging_ = false;
  QPoint anchor_;
  std::set<int> registered_;  // frames registered since the feature was chosen
  std::vector<std::pair<QObject*, bool*>> editFlags_;  // controls whose presses mark user edits
};

}  // namespace kalvinor
