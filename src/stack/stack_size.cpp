// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/stack_size.h"

#include <algorithm>
#include <cmath>

#include "common/session.h"
#include "common/ui_port.h"
#include "stack/frame_loop.h"
#include "stack/subpixel_shift.h"

namespace kalvinor {

namespace {

// The sharpest candidate is itself blurred, so the detail a blurrier one loses against it
// understates what it loses against the scene.
constexpr double kBlurPenalty = 2.0;

// The patch of side n whose top-left corner lies at (left, top) of the w x h plane, read through
// the stack's Lanczos-3 kernel; samples beyond the plane are taken from its edge.
void ReadPatch(const float* plane, int w, int h, double left, double top, int n,
               std::vector<float>& across, std::vector<float>& out) {
  // floor keeps the fractions at 0 ≤ f < 1 even for negative coordinates.
  const int baseX = static_cast<int>(std::floor(left)), baseY = static_cast<int>(std::floor(top));
  const std::array<float, 6> wx = ShiftWeights(left - baseX), wy = ShiftWeights(top - baseY);
  // The six taps reach from 2 before the base to 3 after it, so n output rows need source rows
  // baseY - 2 .. baseY + n + 2, which is n + 5 rows.
  const int rows = n + 5;
  across.resize(static_cast<size_t>(rows) * n);
  for (int r = 0; r < rows; ++r) {
    // Clamping the row and column indices repeats the edge pixels for taps that fall outside the
    // plane.
    const float* src = plane + static_cast<size_t>(std::clamp(baseY + r - 2, 0, h - 1)) * w;
    float* dst = across.data() + static_cast<size_t>(r) * n;
    for (int u = 0; u < n; ++u) {
      float sum = 0;
      for (int t = 0; t < 6; ++t) sum += wx[t] * src[std::clamp(baseX + u + t - 2, 0, w - 1)];
      dst[u] = sum;
    }
  }
  // The vertical pass adds into `out`, so it must start at zero.
  out.assign(static_cast<size_t>(n) * n, 0.f);
  for (int v = 0; v < n; ++v) {
    float* dst = out.data() + static_cast<size_t>(v) * n;
    for (int t = 0; t < 6; ++t) {
      // Output row v draws on intermediate rows v .. v + 5, which are source rows baseY + v - 2 ..
      // baseY + v + 3.
      const float* src = across.data() + static_cast<size_t>(v + t) * n;
      for (int u = 0; u < n; ++u) dst[u] += wy[t] * src[u];
    }
  }
}

}  // namespace

std::vector<int> CandidateCounts(int available) {
  std::vector<int> counts;
  for (double share : kStackShares) {
    // For example, with 300 frames the shares give 3, 6, 15, 30, 75 and 150, which become 4, 6,
    // 16, 30, 76 and 150 after rounding up to even. With 5 frames they give only 2 and 4, because
    // repeats are dropped.
    int n = std::max(kFewestKept, static_cast<int>(std::lround(available * share / 100.0)));
    n += n % 2;
    // The cap can leave an odd count (3 frames give 2 only; 1 frame gives 1). The n >= 1 test
    // leaves 0 available frames with no counts.
    n = std::min(n, available);
    if (n >= 1 && (counts.empty() || n > counts.back())) counts.push_back(n);
  }
  return counts;
}

bool MeasureCandidateStacks(Session& s, UiPort& ui, const std::vector<SizeProbe>& probes,
                            const std::vector<int>& counts, int patch,
                            std::vector<ProbeSpectra>& out, std::string& firstError) {
  out.assign(probes.size(), {});
  if (counts.empty() || probes.empty()) return true;
  const int w = s.Geometry.FrameWidth, h = s.Geometry.FrameHeight;
  const size_t cells = static_cast<size_t>(patch) * patch;
  const size_t candidates = counts.size();
  // rankOf[p][frame]: the frame's rank among probe p's frames, when a candidate keeps it.
  std::vector<std::vector<int>> rankOf(
      probes.size(), std::vector<int>(static_cast<size_t>(s.Source.FrameCount), -1));
  std::vector<bool> wanted(static_cast<size_t>(s.Source.FrameCount), false);
  for (size_t p = 0; p < probes.size(); ++p) {
    // The largest candidate bounds what any candidate reads, so only those ranks are needed.
    const int used = std::min<int>(counts.back(), static_cast<int>(probes[p].byRank.size()));
    for (int r = 0; r < used; ++r) {
      const int frame = probes[p].byRank[static_cast<size_t>(r)];
      rankOf[p][static_cast<size_t>(frame)] = r;
      wanted[static_cast<size_t>(frame)] = true;
    }
  }
  // The union of all probes' frames, in ascending order, so each frame is read once and serves
  // every probe.
  std::vector<int> list;
  for (int f = 0; f < s.Source.FrameCount; ++f)
    if (wanted[static_cast<size_t>(f)]) list.push_back(f);
  // halves[p][2c + parity]: the sum of candidate c's even (0) or odd (1) ranks.
  std::vector<std::vector<std::vector<float>>> halves(
      probes.size(),
      std::vector<std::vector<float>>(2 * candidates, std::vector<float>(cells, 0.f)));
  std::vector<float> across, sample;
  const bool finished = VisitLuminance(
      s, ui, list,
      [&](int frame, const float* pixels) {
        for (size_t p = 0; p < probes.size(); ++p) {
          const int rank = rankOf[p][static_cast<size_t>(frame)];
          if (rank < 0) continue;
          const AlignEntry& e = s.Tables.Frames[frame].Entries[probes[p].entry];
          // The patch is centred on the probe, moved by the frame's whole and fractional shift for
          // the probe's entry.
          ReadPatch(pixels, w, h, probes[p].x - patch / 2 + e.X + e.XF,
                    probes[p].y - patch / 2 + e.Y + e.YF, patch, across, sample);
          for (size_t c = 0; c < candidates; ++c) {
            // A rank is added to every candidate whose count exceeds it, so each candidate's
            // halves contain the smaller candidates' frames.
            if (rank >= counts[c]) continue;
            // Alternating ranks split the frames into two halves of nearly equal quality.
            std::vector<float>& half = halves[p][2 * c + static_cast<size_t>(rank % 2)];
            for (size_t i = 0; i < cells; ++i) half[i] += sample[i];
          }
        }
        return true;
      },
      firstError);
  // On cancel, `out` keeps one empty entry per probe.
  if (!finished) return false;
  RingCorrelator correlator(patch);
  for (size_t p = 0; p < probes.size(); ++p) {
    const int own = static_cast<int>(probes[p].byRank.size());
    for (size_t c = 0; c < candidates; ++c) {
      const int n = std::min(counts[c], own);
      // Counts ascend, so once the clamped n falls below two, every later candidate does too. A
      // probe with fewer than two frames therefore gets no candidates.
      if (n < kFewestKept) break;
      // Means of the halves, so that unequal halves (an odd count) compare at one scale.
      std::vector<float>& even = halves[p][2 * c];
      std::vector<float>& odd = halves[p][2 * c + 1];
      // For example, n = 5 puts ranks 0, 2 and 4 (three frames) in the even half and ranks 1 and 3
      // (two frames) in the odd half.
      const float evenScale = 1.f / static_cast<float>((n + 1) / 2),
                  oddScale = 1.f / static_cast<float>(n / 2);
      for (size_t i = 0; i < cells; ++i) {
        even[i] *= evenScale;
        odd[i] *= oddScale;
      }
      out[p].counts.push_back(n);
      out[p].rings.push_back(correlator.Compare(even.data(), odd.data()));
    }
  }
  return true;
}

std::vector<double> CandidateErrors(const ProbeSpectra& probe) {
  const size_t candidates = probe.rings.size();
  std::vector<double> error(candidates, 0.0);
  if (candidates == 0) return error;
  // Every candidate is assumed to hold the same number of rings as the first. Ring 0 takes no part
  // in the error.
  const size_t rings = probe.rings[0].cross.size();
  for (size_t k = 1; k < rings; ++k) {
    // The sharpest any candidate shows of this ring stands in for the scene's.
    double sharpest = 0;
    for (const RingSpectra& r : probe.rings) sharpest = std::max(sharpest, r.cross[k]);
    for (size_t c = 0; c < candidates; ++c) {
      const RingSpectra& r = probe.rings[c];
      // Square roots turn powers into amplitudes, and a negative shared power counts as 0. For
      // example, a sharpest value of 16 against 9 loses 1, which adds 2 before the noise term.
      const double lost = std::sqrt(sharpest) - std::sqrt(std::max(r.cross[k], 0.0));
      // Each half mean carries twice the noise variance of the full mean of n frames, so their
      // difference carries four times it. Dividing by 4 gives the noise power of the full stack.
      error[c] += kBlurPenalty * lost * lost + r.difference[k] / 4;
    }
  }
  return error;
}

StackSizeChoice ChooseFromErrors(const std::vector<int>& counts, const std::vector<double>& error) {
  StackSizeChoice choice;
  choice.counts = counts;
  // On a size mismatch, no candidate is chosen and Chosen() gives 0.
  if (error.empty() || error.size() != counts.size()) return choice;
  const double least = *std::min_element(error.begin(), error.end());
  for (double e : error)
    choice.scores.push_back(e > least && least > 0 ? -10 * std::log10(e / least) : 0.0);
  // max_element returns the first maximum, so ties go to the smaller count.
  choice.chosen = static_cast<int>(std::max_element(choice.scores.begin(), choice.scores.end()) -
                                   choice.scores.begin());
  return choice;
}

StackSizeChoice ChooseCount(const std::vector<ProbeSpectra>& group) {
  std::vector<int> counts;
  std::vector<double> sum;
  for (const ProbeSpectra& probe : group) {
    const std::vector<double> error = CandidateErrors(probe);
    // Probes without candidates are skipped. The counts come from the first probe that has errors,
    // and later probes are added index by index.
    if (error.empty()) continue;
    if (sum.empty()) {
      counts = probe.counts;
      sum.assign(error.size(), 0.0);
    }
    for (size_t c = 0; c < sum.size() && c < error.size(); ++c) sum[c] += error[c];
  }
  return ChooseFromErrors(counts, sum);
}

}  // namespace kalvinor
