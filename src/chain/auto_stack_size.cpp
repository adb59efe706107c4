// SPDX-License-Identifier: GPL-3.0-or-later
#include "chain/auto_stack_size.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "common/session.h"
#include "common/ui_port.h"
#include "optimize/auto_points.h"
#include "chain/processing_chain.h"
#include "stack/stack_selection.h"
#include "stack/stack_size.h"

namespace kalvinor {

namespace {

// Patches over the object for the whole frame: as many as points placed by the program.
constexpr int kWholeFramePatch = 64;
// Points judged together for each point's own count: itself and its nearest neighbours.
constexpr size_t kPooledPoints = 9;

int PatchFor(int box) {
  int n = 32;
  while (n < box && n < 128) n *= 2;
  return n;
}

// Each enabled point judged on its own box, by its own grades and shifts (entry p).
std::vector<SizeProbe> PointProbes(const Session& s, const AlignPointSet& points,
                                   const std::vector<int>& frames, int& patch) {
  std::vector<SizeProbe> probes;
  for (int p = 1; p <= points.Count(); ++p) {
    const AlignPoint& point = points.Point(p);
    SizeProbe probe{point.PointX, point.PointY, p, {}};
    if (point.PointEnabled)
      for (int frame : frames)
        if (s.Tables.Frames[frame].Entries[p].Q > 0) probe.byRank.push_back(frame);
    std::stable_sort(probe.byRank.begin(), probe.byRank.end(), [&](int a, int b) {
      return s.Tables.Frames[a].Entries[p].Q > s.Tables.Frames[b].Entries[p].Q;
    });
    patch = std::max(patch, PatchFor(point.PointBoxSize));
    probes.push_back(std::move(probe));
  }
  return probes;
}

// Patches over the object, all in the whole frame's order and at its shift (entry 0).
std::vector<SizeProbe> WholeFrameProbes(const Session& s, const std::vector<int>& listed,
                                        int patch) {
  const std::unordered_set<int> kept(listed.begin(), listed.end());
  std::vector<int> byRank;
  for (int r = 0; r < s.Source.FrameCount && r < static_cast<int>(s.Tables.Ranks.size()); ++r)
    if (kept.count(s.Tables.Ranks[r].Frame)) byRank.push_back(s.Tables.Ranks[r].Frame);
  std::vector<SizeProbe> probes;
  for (const AlignPoint& at : SuggestPointGrid(
           s.Frame.AlignImage.Empty() ? s.Frame.WorkingBitmap : s.Frame.AlignImage, patch))
    probes.push_back({at.PointX, at.PointY, 0, byRank});
  return probes;
}

// Each point keeps the count that it and its nearest neighbours judge best, with the judgement
// of all points counting as much as the neighbourhood's: one box alone judges too noisily, the
// seeing changes little from a box to the next, and where the neighbourhood has little to say
// the whole picture decides. The summary is the judgement of all points, naming the count most
// points took.
StackSizeChoice KeepPerPoint(Session& s, AlignPointSet& points, StackOptions& stack,
                             const std::vector<int>& frames, const std::vector<SizeProbe>& probes,
                             const std::vector<ProbeSpectra>& spectra) {
  std::vector<std::vector<double>> errors;
  std::vector<double> all;
  std::vector<size_t> judged;
  std::vector<int> counts;
  for (size_t p = 0; p < spectra.size(); ++p) {
    errors.push_back(CandidateErrors(spectra[p]));
    if (errors.back().empty()) continue;
    if (all.empty()) {
      all.assign(errors.back().size(), 0.0);
      counts = spectra[p].counts;
    }
    for (size_t c = 0; c < all.size(); ++c) all[c] += errors.back()[c];
    judged.push_back(p);
  }
  StackSizeChoice summary = ChooseFromErrors(counts, all);
  if (summary.chosen < 0) return summary;
  // A point with too few graded frames to judge takes the whole picture's count.
  std::vector<int> keep(static_cast<size_t>(points.Count()) + 1, summary.Chosen());
  std::vector<int> votes(counts.size(), 0);
  const size_t pooled = std::min(judged.size(), kPooledPoints);
  const double share = judged.empty() ? 0.0 : static_cast<double>(pooled) / judged.size();
  for (size_t p : judged) {
    std::vector<std::pair<double, size_t>> byDistance;
    for (size_t q : judged)
      byDistance.push_back({std::hypot(probes[q].x - probes[p].x, probes[q].y - probes[p].y), q});
    std::partial_sort(byDistance.begin(), byDistance.begin() + static_cast<std::ptrdiff_t>(pooled),
                      byDistance.end());
    std::vector<double> local(all.size());
    for (size_t c = 0; c < all.size(); ++c) local[c] = share * all[c];
    for (size_t i = 0; i < pooled; ++i)
      for (size_t c = 0; c < all.size(); ++c) local[c] += errors[byDistance[i].second][c];
    const StackSizeChoice own = ChooseFromErrors(counts, local);
    keep[p + 1] = own.Chosen();
    if (own.chosen >= 0) ++votes[static_cast<size_t>(own.chosen)];
  }
  if (!votes.empty())
    summary.chosen = static_cast<int>(std::max_element(votes.begin(), votes.end()) - votes.begin());
  KeepSharpestPerPoint(s, points.Points, stack, frames, keep);
  return summary;
}

// The stack takes ranks 0 .. the rank of the keep-th listed frame.
void KeepRanks(const Session& s, const std::vector<int>& listed, int keep, StackOptions& stack) {
  const std::unordered_set<int> kept(listed.begin(), listed.end());
  int seen = 0;
  for (int r = 0; r < static_cast<int>(s.Tables.Ranks.size()); ++r)
    if (kept.count(s.Tables.Ranks[r].Frame) && ++seen == keep) {
      stack.StackSlider_Value = r;
      return;
    }
}

}  // namespace

std::string StackSizeText(const StackSizeChoice& choice, bool perPoint) {
  if (choice.chosen < 0) return "Stack size: automatic, nothing to judge; the cut stays";
  std::string text = "Stack size: automatic, " + std::to_string(choice.Chosen()) + " frames" +
                     (perPoint ? " at most points" : "") + " (";
  for (size_t i = 0; i < choice.counts.size(); ++i) {
    char item[48];
    std::snprintf(item, sizeof item, "%s%d: %.1f dB", i ? ", " : "", choice.counts[i],
                  choice.scores[i]);
    text += item;
  }
  return text + ")";
}

ChainStatus ChooseStackSize(ChainParts& c) {
  Session& s = c.session;
  const bool perPoint =
      c.stack.MultiPointMode ||
      (c.ranking.Alignmethod_ItemIndex == kSeveralPointsMethod && c.points.Count() >= 2);
  // The shares are of every frame that may be stacked; the whole frame tries those it kept.
  const std::vector<int> available =
      BuildStackList(s, s.Source.FrameCount - 1, c.stack.differencecutslider_Value);
  const std::vector<int> frames =
      perPoint ? available
               : BuildStackList(s, c.ranking.SliderMaximum, c.stack.differencecutslider_Value);
  int patch = kWholeFramePatch;
  const std::vector<SizeProbe> probes =
      perPoint ? PointProbes(s, c.points, frames, patch) : WholeFrameProbes(s, frames, patch);
  // Nothing to judge (a featureless frame, a single frame): the cut stays where it is.
  const auto keepCut = [&] {
    c.stack.AutoSize = {};
    c.ui.SetStatus(3, StackSizeText(c.stack.AutoSize, perPoint));
    return ChainStatus::Completed;
  };
  if (probes.empty() || frames.size() < kFewestKept) return keepCut();
  c.ui.SetStatus(3, "Choosing the stack size");
  std::vector<ProbeSpectra> spectra;
  std::string error;  // a frame that cannot be read is passed over; the stack that follows says why
  s.Run.AligningActive = true;
  const bool finished = MeasureCandidateStacks(
      s, c.ui, probes, CandidateCounts(static_cast<int>(available.size())), patch, spectra, error);
  s.Run.AligningActive = false;
  if (!finished) {
    s.Run.CancelRequested = false;
    return ChainStatus::Cancelled;
  }
  const StackSizeChoice choice =
      perPoint ? KeepPerPoint(s, c.points, c.stack, frames, probes, spectra) : ChooseCount(spectra);
  if (choice.chosen < 0) return keepCut();
  c.stack.AutoSize = choice;
  if (!perPoint) KeepRanks(s, frames, choice.Chosen(), c.stack);
  c.ui.SetStatus(3, StackSizeText(c.stack.AutoSize, perPoint));
  return ChainStatus::Completed;
}

}  // namespace kalvinor
