// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/limits.h"

namespace kalvinor {

// Shift and grades of a frame (entry 0) or of one alignment point (entries 1..99).
// A point p of the reference lies at p + (X + XF, Y + YF) in the frame.
struct AlignEntry {
  int32_t X = 0;
  int32_t Y = 0;
  float Q = 0;  // quality, larger is better
  float D = 0;  // difference from the reference, smaller is better
  int32_t RegX = 0;
  int32_t RegY = 0;
  float Peak = 0;
  float Brightness = 0;
  float XF = 0;  // the fraction of a pixel beyond X, Y: −0.5..0.5 once refined
  float YF = 0;
};

struct FrameRecord {
  std::array<AlignEntry, kAlignEntries> Entries{};
  float RegD = 0;
  float RefD = 0;
  float Improvement = 100;
  bool Ex = false;
  bool Dropped = false;
  float FramePeak = 0;
  float FrameBrightness = 0;
};

struct RankEntry {
  int32_t Frame = 0;
  float Value = 0;
  float SavedValue = 0;
};

using FrameTable = std::vector<FrameRecord>;
using RankTable = std::vector<RankEntry>;

// Mean of entry-0 D over frames [first, last], skipping sentinels (1e7 and above).
// Returns 0 when no frame has a real difference.
float AverageD(const FrameTable& table, int first, int last);

}  // namespace kalvinor
