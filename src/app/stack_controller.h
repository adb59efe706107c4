// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <array>
#include <string>

#include "common/bitmap24.h"
#include "stack/stack_engine.h"
#include "stack/stack_selection.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace kalvinor {

class ChainController;
class ImageView;
class MainWindow;
class PointStackGraph;
class StackGraph;
struct RankingState;

// The Stack page: the Stack button, the quality and difference cuts with their labels and the
// stack graph (with each alignment point's own cuts), the stack-area view, the canvas,
// prefilter and multi-point options and the position export. The chain buttons of
// the Optimize page (ChainController) hang off it, since they end in the same stack.
// The window owns it as a member declared after the workbench, so a reference run still waiting
// when the window goes can put its settings back while the workbench exists.
class StackController : public QObject {
  Q_OBJECT
 public:
  explicit StackController(MainWindow* window);

  StackGraph* graph() const { return graph_; }
  PointStackGraph* pointGraph() const { return pointGraph_; }
  // The grey picture of the stack weights that Showstackcount shows.
  const Bitmap24& areaImage() const { return areaImage_; }
  ChainController* chain() const { return chain_; }

  // Takes the page's controls into the stack options.
  void ReadControls();
  // Shows the options and the kept ranks in the controls (without running their handlers) and
  // recomputes the labels and the graph.
  void SyncControls();
  // A stack of ranks 0..lastRank finished: Stackimage is shown, the graph and sliders follow.
  void StackCompleted(int lastRank);
  // Hooks that show a run's progress label.
  StackHooks Hooks();
  // Enables the Stack button once the frames are aligned and limited.
  void UpdateButtons();
  // Writes the positions of every frame's alignment points; returns "" or the reason shown.
  std::string SaveXYdataToPath(const std::string& path);

 public slots:
  void StackbuttonClick();
  // Either cut moved: labels, status text, graph markers and the frame at the quality cut.
  void StackSliderChange();
  // StackSlider let go: with several points, every point's quality cut follows.
  void StackSliderChanged();
  void LimitStackChange(int value);
  void ShowstackgraphClick();
  void ShowStackCountClick(bool down);
  void MultistackmodeChange();
  // Points were enabled or disabled: the per-point graph shows it.
  void PointsEnabledChanged();
  void SaveXYdataClick();
  void StackfiltermethodChange(int item);
  void StackfilterresetbuttonClick();
  void StackfiltersetbuttonClick();
  void StackfiltersetClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The labels and the graph for the cuts as they stand.
  StackSliderInfo ShowSelection();
  void ShowSliderFrame();
  // The number of alignment points the stack follows: 2 or more, else 0.
  int SeveralPoints() const;
  // The stacked image returns in place of the stack-area view.
  void ReleaseStackCount();
  // The stack-area view's point marks go.
  void ClearAreaMarks();
  // Only the multi-point options, so that a change of one of them leaves the rest alone.
  void ReadPointOptions();
  void TakeKernel(const std::array<int, 9>& weights);

  MainWindow* window_;
  StackOptions& options_;  // in the window's workbench
  RankingState& ranking_;  // in the window's workbench
  QAbstractButton* stackButton_;
  QSlider* stackSlider_;
  QSlider* differenceSlider_;
  QSpinBox* limitStack_;
  QLabel* qualityLabel_;
  QLabel* differenceLabel_;
  QLabel* stackLabel_;
  QAbstractButton* showGraph_;
  QAbstractButton* showCount_;
  QComboBox* multiStackMode_;
  QAbstractButton* fastStack_;
  QAbstractButton* seams_;
  QSpinBox* seamWidths_;
  QAbstractButton* deShift_;
  QAbstractButton* expand_;
  QSpinBox* edgewidth_;
  QAbstractButton* filterSet_;
  QComboBox* filterMethod_;
  std::array<QSpinBox*, 9> filterWeights_{};
  ImageView* view_;
  StackGraph* graph_;
  PointStackGraph* pointGraph_;
  ChainController* chain_;
  Bitmap24 areaImage_;
  bool changing_ = false;  // a cut's handler is running
  bool running_ = false;   // the Stack button's run is on
};

}  // namespace kalvinor
