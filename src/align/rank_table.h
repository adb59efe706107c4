// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/frame_table.h"

namespace kalvinor {

struct Session;
struct FormSettings;
struct AlignState;
class UiPort;

// Items of the Alignmethod radio group.
enum AlignMethodItem : int { kOnePointMethod = 0, kSeveralPointsMethod = 1, kNoPointMethod = 2 };

// The Align page's share of the run and the limit step that the settings file does not keep
// (OptimizeQualitySpin and Autoprocess live in FormSettings): a few control values, the slider
// positions the window shows (ranks while RankedView) and the results later stages read.
struct RankingState {
  int Alignmethod_ItemIndex = kOnePointMethod;
  int Refframes_Value = 50;
  // Resampled: the optimizer refines each shift on windows enlarged ResampleSpin times with the
  // ResampleMethod kernel (Bell, Bspline, Lanczos, Mitchell), as the stack's own resampling does.
  bool Resampled_Checked = false;
  double ResampleSpin_Value = 2;
  int ResampleMethod_ItemIndex = 0;
  bool Expandstack_Checked = false;
  std::string PointLabel;  // "point #" + n while a multi-point run aligns one point

  int PreviewPosition = 0;  // PreviewSlider
  int SliderMaximum = 0;    // AlignSlider, StackSlider (and its tag, LimitStack), QUALSliderMalign
  int StackPosition = 0;    // StackSlider
  int StackListLast = 0;    // StackFramesList holds ranks 0 .. this

  int32_t FrameLimit = 0;
  float LimitQualityRatio = 0;
  int PointQualityThreshold = 0;  // quality threshold of alignment point 1, in percent
  double DiffTotal = 0;
};

// Rows in descending Value; rows of equal Value keep their order. NaN grades sort last.
void SortRankTable(std::span<RankEntry> rows);

// Ranks frames 0 .. FrameCount - 1 by entry-0 Q: the included frames first, in quality order,
// then the excluded ones, so that no frame excluded during the run comes back into the kept
// ranks. Recounts IncludedCount (the frame at rank j is excluded exactly when j >= it) and
// raises RankedView.
void RankFrames(Session& session);

// The last rank whose grade stays above `percent` of the best one: the rank before the first
// rank i >= 1 (up to the last included rank) that is at or below the threshold or holds a
// dropped frame; the last included rank when none is.
int ThresholdRank(const Session& session, double percent);

// Quality threshold suggested for a limit whose grade is `ratio` of the best grade:
// round(20 × ratio) × 5 − 5, with the ratio held to 0..1.
int SuggestedQualityThreshold(float ratio);

// A new source of frames 0 .. lastFrame: at most 50 reference frames, and never more than half
// the frames.
void ClampRefframesAtOpen(RankingState& ranking, int lastFrame);

// SetLimitClick: keeps ranks 0 .. PreviewPosition, derives the quality ratio and the suggested
// threshold, narrows the sliders and hands over to the next page. Returns the page tab to show
// (Optimize, or Stack with Alignmethod "none").
int SetLimitClick(Session& session, FormSettings& settings, RankingState& ranking, UiPort& ui);

// The Autoprocess switch after a completed run: with Autoprocess checked, the limit step, then
// the align-optimize-stack chain (when one is given), then WorkflowStep 5 and PageLimit 5.
// Returns false, changing nothing, when Autoprocess is off.
bool AutoprocessAfterAlign(Session& session, FormSettings& settings, RankingState& ranking,
                           UiPort& ui, const std::function<void()>& alignOptimizeStack);

// AlignmethodClick: the method radio group. multiPointWindowOpen: one point was chosen while
// the alignment-point window is open, so the feature saved at the last choice returns.
void AlignmethodClick(Session& session, AlignState& align, RankingState& ranking, int item,
                      bool multiPointWindowOpen);

// One item of SelectFramesChecklist / StackFramesList.
struct FrameListItem {
  int frame = 0;
  std::string text;  // file name without folder for stills and SER, "Frame " + (frame + 1) for AVI
  bool checked = false;
};
// Items for ranks 0 .. lastRank in rank order (frame order while not RankedView).
std::vector<FrameListItem> RankedFrameList(const Session& session, int lastRank);

// The registration graph after a run, one value per rank 0 .. lastRank.
struct RegistrationGraph {
  std::vector<double> quality;      // "Quality": Q over the largest Q
  std::vector<double> correlation;  // "Корреляция": peak scaled into 0.5 .. 1
  std::vector<double> difference;   // "Difference": D, 0 for unmeasured frames
  double differenceMax = 0;         // right axis of the stack-page graph runs 0 .. this
  std::string caption;              // caption of the second registration window
};
RegistrationGraph ShowRegistrationGraph(const Session& session, int lastRank,
                                        const std::string& pointLabel);

}  // namespace kalvinor
