// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>
#include <vector>

#include "align/ring_correlation.h"
#include "stack/stack_options.h"

namespace kalvinor {

struct Session;
class UiPort;

// The shares of the stacked frames that the automatic stack size tries, in percent.
inline constexpr std::array<double, 6> kStackShares{1, 2, 5, 10, 25, 50};
// Fewest frames a candidate keeps: one in each of its two halves.
inline constexpr int kFewestKept = 2;

// The frame counts tried for `available` frames: each share, at least kFewestKept, even (two
// equal halves), at most `available`; ascending without repeats.
std::vector<int> CandidateCounts(int available);

// One patch the automatic stack size judges: where it lies in the reference, the frame-table
// entry whose shift places it in each frame (0: the whole frame's), and its frames, best first.
struct SizeProbe {
  int x = 0, y = 0;
  int entry = 0;
  std::vector<int> byRank;
};

// One probe's candidates: the two half stacks of each candidate (its even and its odd ranks)
// compared ring by ring. Candidate c keeps counts[c] frames, clamped to the probe's own.
struct ProbeSpectra {
  std::vector<int> counts;
  std::vector<RingSpectra> rings;
};

// In one pass over the frames, each probe's square patch of side `patch` (a power of two,
// 32..512), read at the probe's sub-pixel shift in each of its first counts.back() frames, added
// to the half stacks of every candidate that keeps that rank. False when cancelled; a frame that
// cannot be read is passed over, the first reason kept in `firstError`.
bool MeasureCandidateStacks(Session& session, UiPort& ui, const std::vector<SizeProbe>& probes,
                            const std::vector<int>& counts, int patch,
                            std::vector<ProbeSpectra>& out, std::string& firstError);

// The error a probe's stack would carry against the scene with each candidate, estimated
// without it: its blur is the signal power the candidate holds (what its halves share) below
// the sharpest candidate's, its noise the power of the halves' difference, summed over the rings.
std::vector<double> CandidateErrors(const ProbeSpectra& probe);

// The candidate with the least error (summed over probes); the scores are the errors in dB below
// the least one's (0 for the best, negative for the others).
StackSizeChoice ChooseFromErrors(const std::vector<int>& counts, const std::vector<double>& errors);

// ChooseFromErrors over the summed errors of a group of probes judged together.
StackSizeChoice ChooseCount(const std::vector<ProbeSpectra>& group);

}  // namespace kalvinor
