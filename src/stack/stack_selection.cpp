// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/stack_selection.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "common/session.h"
#include "stack/fixed_text.h"

namespace kalvinor {

namespace {

// Rank rows 0..lastRank that exist in the table.
int LastRow(const Session& s, int lastRank) {
  // Clamps the requested last rank to the table's last row; with an empty rank table it gives -1,
  // so the callers' loops run zero times.
  return std::min(lastRank, static_cast<int>(s.Tables.Ranks.size()) - 1);
}

// The caller must pass a rank row that exists. A row whose frame index lies outside the frame
// table gives null, and every caller skips it.
const FrameRecord* RecordOfRank(const Session& s, int rank) {
  const int frame = s.Tables.Ranks[rank].Frame;
  if (frame < 0 || frame >= static_cast<int>(s.Tables.Frames.size())) return nullptr;
  return &s.Tables.Frames[frame];
}

}  // namespace

bool DifferenceMeasured(float d) {
  return d < kDSkipThreshold;
}

// Excluded frames and unmeasured differences take no part, and the maximum starts at 0, so a range
// with no measured frame gives 0.
float StackDifferenceMax(const Session& s, int lastRank) {
  float maxD = 0;
  for (int r = 0; r <= LastRow(s, lastRank); ++r) {
    const FrameRecord* rec = RecordOfRank(s, r);
    if (!rec || rec->Ex) continue;
    const float d = rec->Entries[0].D;
    if (DifferenceMeasured(d)) maxD = std::max(maxD, d);
  }
  return maxD;
}

float StackDifferenceLimit(const Session& s, int lastRank, int cutPermille) {
  float maxD = StackDifferenceMax(s, lastRank);
  // A list ending at rank 1 holds only two frames, so the limit is widened. For example, with a
  // largest D of 0.3 and a cut of 500, the limit becomes 0.3 × 2 × 0.5 = 0.3, and both frames
  // still pass.
  if (lastRank == 1) maxD *= 2;
  // The product is formed in double and narrowed once. For example, a cut of 750 with a largest D
  // of 0.2 gives 0.15.
  return static_cast<float>(cutPermille * static_cast<double>(maxD) * 0.001);
}

bool FramePassesCuts(const FrameRecord& record, float differenceLimit) {
  if (record.Ex) return false;
  const float d = record.Entries[0].D;
  return !DifferenceMeasured(d) || d <= differenceLimit;
}

std::vector<int> BuildStackList(const Session& s, int lastRank, int cutPermille) {
  // The limit is taken over the same rank range that the loop walks, so the cut and the list
  // always agree.
  const float limit = StackDifferenceLimit(s, lastRank, cutPermille);
  std::vector<int> list;
  for (int r = 0; r <= LastRow(s, lastRank); ++r) {
    const FrameRecord* rec = RecordOfRank(s, r);
    if (rec && FramePassesCuts(*rec, limit)) list.push_back(s.Tables.Ranks[r].Frame);
  }
  // Sorting gives ascending frame order. Dropping repeats means a frame index named by more than
  // one rank row is stacked only once.
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

bool PointPassesCuts(const AlignEntry& e, const PointCut& cut, bool qualityCutOn) {
  if (qualityCutOn && e.Q < cut.QualityCut) return false;
  return !DifferenceMeasured(e.D) || e.D <= cut.DifferenceCut;
}

std::vector<int> BuildPointStackList(const Session& s, int lastRank, int cutPermille,
                                     const StackOptions& sel, std::span<const AlignPoint> points) {
  std::vector<int> list;
  // A frame must first pass the whole-frame cuts. Point i is judged by entry i + 1. The break
  // means a frame is listed once even when several points pass it. A frame with fewer entries than
  // points is judged only on the points it has.
  for (int frame : BuildStackList(s, lastRank, cutPermille)) {
    const FrameRecord& rec = s.Tables.Frames[frame];
    for (size_t i = 0; i < points.size() && i + 1 < rec.Entries.size(); ++i) {
      if (points[i].PointEnabled &&
          PointPassesCuts(rec.Entries[i + 1], sel.Points[i + 1], sel.PointQualityCutOn)) {
        list.push_back(frame);
        break;
      }
    }
  }
  return list;
}

void KeepSharpestPerPoint(const Session& s, std::span<const AlignPoint> points, StackOptions& sel,
                          const std::vector<int>& frames, int keep) {
  // The vector holds points.size() + 1 counts, so index p serves point p and slot 0 is left
  // unused, as the span overload expects.
  const std::vector<int> each(points.size() + 1, keep);
  KeepSharpestPerPoint(s, points, sel, frames, each);
}

void KeepSharpestPerPoint(const Session& s, std::span<const AlignPoint> points, StackOptions& sel,
                          const std::vector<int>& frames, std::span<const int> keep) {
  // This switches on the quality test in PointPassesCuts, so that the cuts set below take effect.
  sel.PointQualityCutOn = true;
  for (size_t k = 1; k <= points.size() && k < sel.Points.size(); ++k) {
    std::vector<float> grades;
    float largestD = 0;
    for (int frame : frames) {
      const AlignEntry& e = s.Tables.Frames[frame].Entries[k];
      // Only positive grades can be kept. The largest difference is taken over every frame's
      // measured D, whatever its grade.
      if (e.Q > 0) grades.push_back(e.Q);
      if (DifferenceMeasured(e.D)) largestD = std::max(largestD, e.D);
    }
    std::sort(grades.begin(), grades.end(), std::greater<>());
    PointCut& cut = sel.Points[k];
    // A point with no entry in `keep` keeps 0, and no point keeps more frames than it has grades.
    const int kept = std::min<int>(k < keep.size() ? keep[k] : 0, static_cast<int>(grades.size()));
    // For example, grades sorted as 9, 7, 5, 4 with a keep of 2 give a cut of 7. Frames tied at 7
    // also pass. When 0 frames are kept, the float maximum lets no graded frame through.
    cut.QualityCut = kept > 0 ? grades[kept - 1] : std::numeric_limits<float>::max();
    cut.QualityFloor = cut.QualityCut;
    cut.DifferenceCut = largestD;
    cut.StackSize = kept;
  }
}

float QualityWeight(float q, float best) {
  // The negated test catches a best grade that is zero, negative or NaN.
  if (!(best > 0)) return 1.f;
  // For example, q = 3 with best = 6 gives a ratio of 0.5 and a weight of 0.25. A grade above the
  // best counts as 1, and a negative grade counts as 0.
  const float ratio = std::clamp(q / best, 0.f, 1.f);
  return ratio * ratio;
}

StackSliderInfo StackSliderChange(const Session& s, const StackOptions& sel, bool multiPointMode) {
  StackSliderInfo info;
  // A negative slider value reads as rank 0.
  const int value = std::max(0, sel.StackSlider_Value);
  info.maxDifference = StackDifferenceMax(s, value);
  const float limit = StackDifferenceLimit(s, value, sel.differencecutslider_Value);
  // q0 is the entry-0 grade of the frame at rank 0, with a negative frame index read as frame 0. A
  // grade of 0 is replaced by 1 so that the division below stays finite.
  float q0 = s.Tables.Ranks.empty()
                 ? 0
                 : s.Tables.Frames[std::max(0, s.Tables.Ranks[0].Frame)].Entries[0].Q;
  if (q0 == 0) q0 = 1;
  float lastQ = 0;
  // The count uses the same rule as BuildStackList. lastQ ends at the grade of the last passing
  // row in rank order.
  for (int r = 0; r <= LastRow(s, value); ++r) {
    const FrameRecord* rec = RecordOfRank(s, r);
    if (!rec || !FramePassesCuts(*rec, limit)) continue;
    ++info.count;
    lastQ = rec->Entries[0].Q;
  }
  // For example, q0 = 8 and lastQ = 6 give 75 %.
  info.lowQuality = lastQ / q0 * 100.0;
  if (s.Geometry.FFTSize > 0) {
    info.differenceLabel =
        multiPointMode
            ? " "
            : "Срез различий (зел лин)        (max =" + FixedText(info.maxDifference, 3) +
                  ") ( % " + FixedText(sel.differencecutslider_Value * 0.1, 0) + ")";
    // The added 0.001 keeps the division finite when the slider maximum is 0. For example, a value
    // of 50 with a maximum of 100 shows as 50 %.
    info.qualityLabel = "Срез качества (красн лин) ( % " +
                        FixedText(value / (sel.StackSlider_MaxValue + 0.001) * 100.0, 0) + ")";
  }
  // The status text is only filled once the workflow has passed the FeatureSet step.
  if (s.Progress.Step > WorkflowStep::FeatureSet)
    info.statusText = "Stacksize: " + std::to_string(info.count) +
                      " Low quality :" + FixedText(info.lowQuality, 2) + "%";
  return info;
}

PointSeries BuildPointSeries(const Session& s, const StackOptions& sel, int point) {
  PointSeries series;
  if (point < 1 || point >= kAlignEntries) return series;
  // The series covers the ranks of the latest stack's list, not the current slider position.
  const int last = LastRow(s, sel.StackSlider_Tag);
  // Every point's series is gated by point 1's difference (entry 1), scaled by the global
  // difference slider.
  float maxD1 = 0;
  for (int r = 0; r <= last; ++r) {
    const FrameRecord* rec = RecordOfRank(s, r);
    if (rec && !rec->Ex && DifferenceMeasured(rec->Entries[1].D))
      maxD1 = std::max(maxD1, rec->Entries[1].D);
  }
  const double limit = sel.differencecutslider_Value * static_cast<double>(maxD1) * 0.001;
  const float floor = sel.Points[point].QualityFloor;
  std::vector<std::pair<double, double>> rows;
  for (int r = 0; r <= last; ++r) {
    const FrameRecord* rec = RecordOfRank(s, r);
    if (!rec || rec->Ex) continue;
    const float d1 = rec->Entries[1].D;
    if (DifferenceMeasured(d1) && d1 > limit) continue;
    const AlignEntry& e = rec->Entries[point];
    // The floor is applied only while per-point quality cuts are on.
    if (sel.PointQualityCutOn && e.Q < floor) continue;
    // Showing an unmeasured difference as -1 puts it below any cut of zero or more, so
    // ApplyPointCuts always passes it.
    rows.emplace_back(e.Q, DifferenceMeasured(e.D) ? e.D : -1.0);
  }
  // The stable sort keeps rank order among equal grades.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [q, d] : rows) {
    series.quality.push_back(q);
    series.difference.push_back(d);
  }
  return series;
}

int ApplyPointCuts(const PointSeries& series, PointCut& cut, int qualityPos, int differencePos,
                   std::string* label) {
  cut.QualityPos = qualityPos;
  cut.DifferencePos = differencePos;
  const int n = static_cast<int>(series.quality.size());
  // maxD can be -1 when no difference was measured; the max with 0.0 below then turns the cut into
  // 0.
  const double maxD =
      n ? *std::max_element(series.difference.begin(), series.difference.end()) : 0.0;
  const double maxQ = n ? series.quality.front() : 0.0;
  // For example, a largest difference of 0.4 with a position of 500 gives a cut of 0.2.
  cut.DifferenceCut = static_cast<float>(std::max(0.0, maxD) * differencePos * 0.001);
  // A position past the end of a shorter series (or an empty one) reads its last value.
  const int last = std::min(qualityPos, n - 1);
  cut.QualityCut = last >= 0 ? static_cast<float>(series.quality[last]) : 0.f;
  int count = 0;
  // Only the first last + 1 rows are counted. Because the series is sorted by falling quality, the
  // quality test matters only for rows tied with the cut value.
  for (int i = 0; i <= last; ++i)
    if (series.difference[i] <= cut.DifferenceCut && series.quality[i] >= cut.QualityCut) ++count;
  if (label)
    *label = "Frames to stack:" + std::to_string(count) + "\n\r" +
             "Low quality :" + FixedText(cut.QualityCut / (maxQ + 0.0001) * 100.0, 2) + "%." +
             "Dif. cutoff  :" + FixedText(cut.DifferenceCut, 2);
  return count;
}

int StackSliderChanged(StackOptions& sel, const std::vector<int>& pointMaxima,
                       std::string* statusText) {
  // Starting from StackSlider_Tag means the result never exceeds the latest stack's last rank.
  int smallest = sel.StackSlider_Tag;
  for (size_t i = 0; i < pointMaxima.size() && i + 1 < sel.Points.size(); ++i) {
    PointCut& cut = sel.Points[i + 1];
    // For example, a slider at 40 with a point maximum of 25 gives 25 for that point.
    cut.QualityPos = std::min(sel.StackSlider_Value, pointMaxima[i]);
    cut.StackSize = cut.QualityPos;
    smallest = std::min(smallest, cut.QualityPos);
  }
  // Adding 1 turns the last-rank position into a frame count.
  if (statusText) *statusText = "Stacksize :" + std::to_string(smallest + 1) + " Frames";
  return smallest;
}

}  // namespace kalvinor
