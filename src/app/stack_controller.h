// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <array>
#include <memory>
#include <string>

#include "app/window_context.h"
#include "common/bitmap24.h"
#include "stack/stack_engine.h"
#include "stack/stack_selection.h"
#include "common/status.h"

namespace kalvinor {

class ChainController;
class FineGridControls;
class ImageView;
class PointStackGraph;
class PointsController;
class StackGraph;
class StackSave;
struct StackPage;

// The Stack page: the Stack button, the quality and difference cuts with their labels and the
// stack graph (with each alignment point's own cuts), the stack-area view, the canvas,
// prefilter and multi-point options, the position export and the
// save of the stack (StackSave). The chain buttons of
// the Optimize page (ChainController) hang off it, since they end in the same stack.
// It owns the chain, so a reference still waiting when the window goes puts its settings back
// while the workbench exists. `points` tells whether the stack follows several points.
class StackController : public QObject {
  Q_OBJECT
 public:
  StackController(const WindowContext& context, const PointsController& points);
  ~StackController() override;

  StackGraph* graph() const { return graph_; }
  PointStackGraph* pointGraph() const { return pointGraph_.get(); }
  // The grey picture of the stack weights that Showstackcount shows.
  const Bitmap24& areaImage() const { return areaImage_; }
  ChainController* chain() const { return chain_.get(); }
  // The page's save of the stack.
  StackSave* save() const { return save_.get(); }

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
  // StackSlider moves to `rank` and the stack view shows that rank's frame, as a move of the
  // slider by hand does (also when it already stands there).
  void ShowRankFrame(int rank);
  // Writes the positions of every frame's alignment points; returns "" or the reason shown.
  Status SaveXYdataToPath(const std::string& path);

 public slots:
  // The Stack button: stacks with the page's options (the stage itself is StackButtonClick).
  StackStatus StackFromButton();
  // Either cut moved: labels, status text, graph markers and the frame at the quality cut.
  void CutMoved();
  // StackSlider let go (or typed in LimitStack): with several points, every point's quality
  // cut follows.
  void QualityCutReleased();
  void LimitStackChange(int value);
  void ShowstackgraphClick();
  void ShowStackCountClick(bool down);
  void MultistackmodeChange();
  // Points were enabled or disabled: the per-point graph shows it.
  void PointsEnabledChanged();
  void SaveXYdataClick();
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
  // Shows a picture of the stack's size at the stack's scale.
  void ShowAtStackScale(ImageView* view) const;

  const WindowContext context_;
  const StackPage& page_;
  const PointsController& points_;
  Session& session_;  // in the window's workbench, like the two below
  StackOptions& options_;
  RankingState& ranking_;
  StackGraph* graph_;  // its window is the window's
  std::unique_ptr<PointStackGraph> pointGraph_;
  std::unique_ptr<ChainController> chain_;
  std::unique_ptr<FineGridControls> fineGrid_;
  std::unique_ptr<StackSave> save_;
  Bitmap24 areaImage_;
  bool changing_ = false;  // a cut's handler is running
  bool running_ = false;   // the Stack button's run is on
};

}  // namespace kalvinor
