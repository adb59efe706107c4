// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "common/align_point.h"
#include "stack/stack_options.h"

namespace kalvinor {

struct Session;
struct FrameRecord;
struct AlignEntry;

// A difference at or above this was never measured (registration or reset marker): it takes
// no part in the largest difference and the difference cut does not apply to it.
bool DifferenceMeasured(float d);

// Largest measured entry-0 D over the included frames of ranks 0..lastRank (0 when none).
float StackDifferenceMax(const Session& session, int lastRank);

// The difference limit for ranks 0..lastRank: cut x largest D x 0.001, the largest D doubled
// when the list ends at rank 1.
float StackDifferenceLimit(const Session& session, int lastRank, int cutPermille);

// The one selection rule of the preview, the graph and the stack: included, and a measured
// difference no larger than the limit.
bool FramePassesCuts(const FrameRecord& record, float differenceLimit);

// Frames of ranks 0..lastRank that pass the cuts, in ascending frame order.
std::vector<int> BuildStackList(const Session& session, int lastRank, int cutPermille);

// Several points: point p's own cuts for a frame, from its entry p. A difference that was
// never measured (quick mode copies point 1 and marks the rest unmeasured) passes, as it does
// for the whole frame, so that such points are not left with empty zones.
bool PointPassesCuts(const AlignEntry& entry, const PointCut& cut, bool qualityCutOn);

// Several points: the frames of ranks 0..lastRank that pass the whole-frame cuts and the cuts
// of at least one enabled point, in ascending frame order.
std::vector<int> BuildPointStackList(const Session& session, int lastRank, int cutPermille,
                                     const StackOptions& selection,
                                     std::span<const AlignPoint> points);

// Several points: each point keeps its `keep` sharpest frames among `frames` by its own grade
// (entry p's Q): its quality cut sits at the keep-th grade, its difference cut lets every
// measured difference pass. A point graded in no frame keeps none.
void KeepSharpestPerPoint(const Session& session, std::span<const AlignPoint> points,
                          StackOptions& selection, const std::vector<int>& frames, int keep);
// The same with each point's own count: keep[p] for point p (keep[0] unused).
void KeepSharpestPerPoint(const Session& session, std::span<const AlignPoint> points,
                          StackOptions& selection, const std::vector<int>& frames,
                          std::span<const int> keep);

// A kept frame's weight in a quality-weighted stack: (q / best)², its grade against the best
// grade of the same series, held to 0..1 (1 without a best grade). Squared, so that a frame
// half as sharp counts a quarter: the grades fall slowly while the detail lost to blur does not.
float QualityWeight(float q, float best);

// What moving StackSlider or differencecutslider shows (StackSliderChange).
struct StackSliderInfo {
  int count = 0;                // frames the stack would take
  double lowQuality = 0;        // quality of the last included rank, percent of the best
  float maxDifference = 0;      // right axis of the graph runs 0 .. this
  std::string differenceLabel;  // RxLabel4
  std::string qualityLabel;     // RxLabel5
  std::string statusText;       // status panel 3 once the frames are aligned and limited
};
StackSliderInfo StackSliderChange(const Session& session, const StackOptions& selection,
                                  bool multiPointMode);

// One point's quality and difference series for its graph, best quality first.
struct PointSeries {
  std::vector<double> quality;
  std::vector<double> difference;  // unmeasured differences show as -1
};
PointSeries BuildPointSeries(const Session& session, const StackOptions& selection, int point);

// Applies the point's slider positions to its series: the quality cut is the series value at
// the (clamped) quality position, the difference cut a share of the largest difference.
// Returns the number of frames that pass and rewrites `label` (Stackframelabel).
int ApplyPointCuts(const PointSeries& series, PointCut& cut, int qualityPos, int differencePos,
                   std::string* label = nullptr);

// Letting go of StackSlider with several points: every point's quality slider follows
// (limited to its own maximum, pointMaxima[p]); returns the smallest position, and the status
// text "Stacksize :" + (that + 1) + " Frames".
int StackSliderChanged(StackOptions& selection, const std::vector<int>& pointMaxima,
                       std::string* statusText = nullptr);

}  // namespace kalvinor
