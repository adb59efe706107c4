// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/rank_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "align/align_state.h"
#include "common/form_settings.h"
#include "common/source_caption.h"
#include "common/session.h"
#include "common/ui_port.h"

namespace kalvinor {

namespace {

int LastFrame(const Session& s) {
  // Capped at kMaxFrames; gives -1 for a source with no frames, so loops up to it run zero times.
  return std::min(s.Source.FrameCount, kMaxFrames) - 1;
}

const AlignEntry& EntryAtRank(const Session& s, int rank) {
  // Reads the frame named by Ranks[rank], so the rank table must already have been filled by
  // RankFrames or SetLimitClick.
  return s.Tables.Frames[s.Tables.Ranks[rank].Frame].Entries[0];
}

}  // namespace

void SortRankTable(std::span<RankEntry> rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const RankEntry& a, const RankEntry& b) {
    // NaN compares false both ways, so the second clause is what sends NaN grades behind every
    // number.
    return a.Value > b.Value || (!std::isnan(a.Value) && std::isnan(b.Value));
  });
}

void RankFrames(Session& s) {
  const int count = LastFrame(s) + 1;
  if (count <= 0) return;
  int included = 0;
  for (int f = 0; f < count; ++f)
    if (!s.Tables.Frames[f].Ex) ++included;
  // Two cursors split the table: included frames fill slots from 0, excluded ones from `included`.
  // With 5 frames and frames 1 and 3 excluded, frames 0, 2, 4 land in slots 0-2 and frames 1, 3 in
  // slots 3-4.
  int nextIncluded = 0, nextExcluded = included;
  for (int f = 0; f < count; ++f) {
    const float q = s.Tables.Frames[f].Entries[0].Q;
    s.Tables.Ranks[s.Tables.Frames[f].Ex ? nextExcluded++ : nextIncluded++] = {f, q, q};
  }
  const std::span<RankEntry> rows(s.Tables.Ranks.data(), static_cast<size_t>(count));
  // Each part is sorted on its own, so a high-grade excluded frame never ranks above an included
  // one.
  SortRankTable(rows.first(static_cast<size_t>(included)));
  SortRankTable(rows.subspan(static_cast<size_t>(included)));
  s.Tables.IncludedCount = included;
  s.Tables.RankedView = true;
}

int ThresholdRank(const Session& s, double percent) {
  const int last = std::max(s.Tables.IncludedCount - 1, 0);
  // Percent 80 with a best Q of 2.0 gives 1.6, and the scan stops at the first later rank graded
  // 1.6 or less. Rank 0 is always kept, so no included frames still returns 0.
  const double threshold = percent * EntryAtRank(s, 0).Q * 0.01;
  for (int i = 1; i <= last; ++i) {
    if (threshold >= EntryAtRank(s, i).Q || s.Tables.Frames[s.Tables.Ranks[i].Frame].Dropped)
      return i - 1;
  }
  return last;
}

int SuggestedQualityThreshold(float ratio) {
  // A negative grade (a plug-in may return one) must not push the suggestion out of range.
  const double held = std::isnan(ratio) ? 0.0 : std::clamp(static_cast<double>(ratio), 0.0, 1.0);
  // With ratio 0.83, 20 × 0.83 = 16.6 rounds to 17, giving 85 − 5 = 80; results run from −5 at
  // ratio 0 to 95 at ratio 1.
  return static_cast<int>(std::nearbyint(20.0 * held)) * 5 - 5;
}

void ClampRefframesAtOpen(RankingState& ranking, int lastFrame) {
  int& n = ranking.Refframes_Value;
  // The two caps apply in either order: lastFrame 30 leaves at most 15 reference frames, and
  // lastFrame 0 or 1 leaves 0.
  n = std::min(n, 50);
  n = std::min(n, lastFrame / 2);
}

int SetLimitClick(Session& s, FormSettings& settings, RankingState& r, UiPort& ui) {
  s.Run.CancelRequested = false;
  const int last = std::max(LastFrame(s), 0);
  r.FrameLimit = std::clamp(r.PreviewPosition, 0, last);
  s.Progress.Step = WorkflowStep::LimitSet;
  s.Progress.PageLimit = kStackPage;
  if (r.Alignmethod_ItemIndex == kNoPointMethod) {
    // Frame order, with each frame's own grade so that the ratio and the stack cuts read the
    // grade of the frame they name.
    for (int i = 0; i <= r.FrameLimit; ++i) {
      const float q = s.Tables.Frames[i].Entries[0].Q;
      s.Tables.Ranks[i] = {i, q, q};
    }
  }
  // Only kept ranks reach the stack list and the sliders: a one-frame limit keeps one frame.
  r.StackListLast = r.FrameLimit;

  // A best grade of zero or below becomes 1e-20 so the division stays finite; the possibly huge
  // ratio is held to 0..1 later. Best 2.0 and limit grade 1.5 give ratio 0.75 and p = 70.
  const float best = s.Tables.Ranks[0].Value > 0 ? s.Tables.Ranks[0].Value : 1e-20f;
  r.LimitQualityRatio = s.Tables.Ranks[r.FrameLimit].Value / best;
  const int p = SuggestedQualityThreshold(r.LimitQualityRatio);
  // The spin moves only when the suggestion is more than 5 away, and is clamped because p can be
  // −5; PointQualityThreshold keeps p unclamped.
  if (std::abs(settings.OptimizeQualitySpin_Value - p) > 5)
    settings.OptimizeQualitySpin_Value = std::clamp(p, 0, 100);
  r.PointQualityThreshold = p;

  r.SliderMaximum = r.FrameLimit;
  // Reference frames stay at most half the limit: FrameLimit 9 allows 4.
  if (r.Refframes_Value > r.FrameLimit / 2) r.Refframes_Value = r.FrameLimit / 2;
  r.StackPosition = r.FrameLimit;
  r.PreviewPosition = 0;
  s.Frame.AlignImage = s.Frame.WorkingBitmap;
  ui.SetStatus(2, "Processing limited to " + std::to_string(r.SliderMaximum + 1) + " frames");
  return r.Alignmethod_ItemIndex == kNoPointMethod ? kStackPage : kOptimizePage;
}

bool AutoprocessAfterAlign(Session& s, FormSettings& settings, RankingState& r, UiPort& ui,
                           const std::function<void()>& alignOptimizeStack) {
  if (!settings.Autoprocess_Checked) return false;
  // The page returned by SetLimitClick is unused; Step and PageLimit are set again after the
  // chain, overriding whatever it left.
  SetLimitClick(s, settings, r, ui);
  if (alignOptimizeStack) alignOptimizeStack();
  s.Progress.Step = WorkflowStep::LimitSet;
  s.Progress.PageLimit = kAboutPage;
  return true;
}

void AlignmethodClick(Session& s, AlignState& align, RankingState& r, int item,
                      bool multiPointWindowOpen) {
  // Out-of-range items are held to the three methods.
  r.Alignmethod_ItemIndex = std::clamp(item, 0, 2);
  s.Progress.Status = ProgStatus::FeatureChosen;
  align.WaitingForClick = false;
  // Without an open source only the method, status and click wait change.
  if (!s.Source.SourceOpen) return;
  if (r.Alignmethod_ItemIndex == kNoPointMethod) {
    for (int f = 0; f <= LastFrame(s); ++f)
      s.Tables.Frames[f].Entries[0].X = s.Tables.Frames[f].Entries[0].Y = 0;
    r.PreviewPosition = std::max(LastFrame(s), 0);
    r.StackPosition = r.PreviewPosition;
  } else if (r.Alignmethod_ItemIndex == kOnePointMethod && multiPointWindowOpen) {
    s.Geometry.AlignCentreX = align.SavedFeatureX;
    s.Geometry.AlignCentreY = align.SavedFeatureY;
    align.RecalcMode = false;
  }
}

std::vector<FrameListItem> RankedFrameList(const Session& s, int lastRank) {
  std::vector<FrameListItem> items;
  const int last = std::min(lastRank, LastFrame(s));
  for (int j = 0; j <= last; ++j) {
    const int f = s.Tables.RankedView ? s.Tables.Ranks[j].Frame : j;
    const std::string text =
        s.Source.InputType == InputKind::AVI
            ? "Frame " + std::to_string(f + 1)
            : std::filesystem::path(s.Source.FrameFileNames[f]).filename().string();
    items.push_back({f, text, !s.Tables.Frames[f].Ex});
  }
  return items;
}

RegistrationGraph ShowRegistrationGraph(const Session& s, int lastRank,
                                        const std::string& pointLabel) {
  RegistrationGraph g;
  const int last = std::min(lastRank, LastFrame(s));
  if (last < 0) return g;
  // maxQ starts at 0, so all-negative grades leave it 0 and the quality series all zeros; the peak
  // range is seeded from rank 0.
  float maxQ = 0, minPeak = EntryAtRank(s, 0).Peak, maxPeak = minPeak;
  double sumD = 0, maxD = 0;
  int counted = 0;
  for (int r = 0; r <= last; ++r) {
    const AlignEntry& e = EntryAtRank(s, r);
    maxQ = std::max(maxQ, e.Q);
    minPeak = std::min(minPeak, e.Peak);
    maxPeak = std::max(maxPeak, e.Peak);
    // Sentinels (unmeasured, reset, free box) are not differences.
    if (!s.Tables.Frames[s.Tables.Ranks[r].Frame].Ex && e.D < kDSkipThreshold) {
      sumD += e.D;
      maxD = std::max(maxD, static_cast<double>(e.D));
      ++counted;
    }
  }
  // Equal peaks would divide by zero; with range 1 every correlation value is 0.5, otherwise the
  // lowest peak maps to 0.5 and the highest to 1.0.
  const double peakRange = maxPeak - minPeak != 0 ? maxPeak - minPeak : 1.0;
  for (int r = 0; r <= last; ++r) {
    const AlignEntry& e = EntryAtRank(s, r);
    g.quality.push_back(maxQ > 0 ? e.Q / maxQ : 0.0);
    g.correlation.push_back((e.Peak - minPeak) / peakRange * 0.5 + 0.5);
    g.difference.push_back(e.D >= kDSkipThreshold ? 0.0 : e.D);
  }
  g.differenceMax = maxD;
  // Shows square roots of the mean and largest measured D; with no measured difference (maxD 0)
  // the caption names the initial optimizing run instead.
  if (maxD > 0 && maxD < kDSkipThreshold) {
    char text[160];
    std::snprintf(text, sizeof text, " Average pixel difference :%.3f max :%.3f",
                  std::sqrt(sumD / std::max(counted, 1)), std::sqrt(maxD));
    g.caption = pointLabel + text;
  } else {
    g.caption = "Initial optimizing run " + pointLabel;
  }
  return g;
}

}  // namespace kalvinor
