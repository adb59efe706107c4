// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "align/align_state.h"
#include "align/prefilter.h"
#include "align/rank_table.h"
#include "common/bitmap24.h"
#include "optimize/enlarged_windows.h"
#include "optimize/optimizer_search.h"

namespace kalvinor {

class FrameReadAhead;

struct Session;
struct FormSettings;
class UiPort;

// Optimize page controls the settings file does not keep (FastOptim and Optimizegraph live in
// FormSettings; Blurbox, Bias, Usedarkframe and interlacing in AlignControls).
struct OptimizerControls {
  double SearchArea_Value = 2;  // search margin in pixels, 1..10; kept in registry "Settings"
  int OptimizeSpin_Value = 1;   // minimum improvement of a pass, percent, 1..50
  bool ShowMovementwindow_Checked = false;
  bool Filteralignment_Checked = false;
  bool Pregamma_Checked = false;
  double PreviewGamma = 1;  // the display gamma Pregamma applies
};

// SearchAreaChange: the margin held to 1..10.
double ClampSearchArea(double value);

// What the optimizer keeps between runs and shows.
struct OptimizerState {
  bool ReferenceMade = false;
  Bitmap24 ReferenceImage;        // the stacked reference (once ReferenceMade)
  std::string ImprovementText;    // "(% improvement : n)"
  std::string DifferenceCaption;  // caption of the second registration window
  std::string ResultText;         // status panel 3 after the run
  // Movement plot of the last pass: one dot per optimised frame at (X + 100, Y + 100).
  std::vector<std::pair<int, int>> Movements;
  long SumX = 0, SumY = 0;  // Σ|X| and Σ|Y| of the last pass
};

enum class OptimizeStatus { Completed, Cancelled, Failed, NotReady };

struct OptimizerHooks {
  std::function<void(int rank, int frame)> frameDone;  // after each optimised frame
  std::function<void()> passDone;                      // after each pass
};

// Refines the shifts of the ranked frames by direct comparison with the reference (Image1,
// or the stacked reference once one was made): a search around each frame's shift for the
// smallest mean squared difference, pass after pass until a pass improves the total
// difference by less than OptimizeSpin percent. Ranks 0 .. ranking.SliderMaximum take part.
class Optimizer {
 public:
  Optimizer(Session& session, FormSettings& settings, AlignState& align, RankingState& ranking,
            OptimizerControls& controls, OptimizerState& state, UiPort& ui,
            OptimizerHooks hooks = {});

  // The driver with its passes, for the feature at AlignCentreX/AlignCentreY.
  OptimizeStatus Optimize_Alignpoint();
  // The passes of the align-optimize-stack chain: after a new reference every frame starts
  // unmeasured, and the passes go on until settled even with FastOptim.
  OptimizeStatus OptimizeBeforeStack();
  // One pass over the ranked frames; false when cancelled or a frame could not be read.
  bool Run_Optimizer();
  // Refines frame f, which the working bitmap holds (one field of it when interlaced).
  void OptimizeFrame(int f);

  // Whether rank r passes the quality ratio of the limit step.
  bool PassesQuality(int r) const;

 private:
  // The square of radius `radius` around (x, y) of `bitmap`, clipped to it, with the
  // prefilter and the gamma applied as the controls ask; returns its top-left corner.
  void PrepareRegion(const Bitmap24& bitmap, int x, int y, int radius, Bitmap24& region, int& left,
                     int& top);
  // Loads one window around (cx + sx, cy + sy) of the region; cells outside the image hold
  // the window's mean, so they add nothing once the mean is removed.
  void LoadWindow(bool reference, const Bitmap24& bitmap, int sx, int sy);
  int Margin() const;
  // A search's accepted shift in frame pixels: whole X, Y and fractions within ±0.5.
  struct FoundShift {
    bool accepted = false;
    double difference = 0;
    int x = 0, y = 0;
    double fx = 0, fy = 0;
  };
  // The shift found on the enlarged windows around the whole-pixel best (wx, wy), accepted
  // against `from` as the whole-pixel search accepts.
  FoundShift RefineEnlarged(int wx, int wy, double from, bool strict);
  OptimizeStatus Interrupted();

  struct FlagDrop {  // OptimizingActive drops however a run ends
    Session& s;
    ~FlagDrop();
  };
  struct Start {
    double sum = 0, largest = 0;
  };
  bool Begin();
  int LastRank() const;
  // Every kept frame back at its registered shift, its difference the registration's (or
  // unmeasured) and its improvement 90.
  Start StartFromRegistration(bool unmeasured);
  void OpenEveryFrame(bool unmeasured);
  // Passes while each gains more than OptimizeSpin percent on the one before; `beforePass`
  // sees the previous total. False when a pass was cancelled or failed.
  bool PassesUntilSettled(double& p, const std::function<void(double p)>& beforePass);
  std::string ImprovementPercent(double p) const;
  bool ReadForOptimizing(int frame, FrameReadAhead& ahead);

  Session& s_;
  FormSettings& f_;
  AlignState& align_;
  RankingState& ranking_;
  OptimizerControls& controls_;
  OptimizerState& state_;
  UiPort& ui_;
  OptimizerHooks hooks_;
  OptimizerWindows windows_;
  EnlargedWindows enlarged_;  // with Resampled
  Bitmap24 region_, scratch_, raw_;
};

}  // namespace kalvinor
