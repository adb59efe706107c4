// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kalvinor {

inline constexpr int kMaxAlignPoints = 99;

// One alignment point: its feature centre in the reference, its own box and its best grade.
// What the limit step and the optimizer cut for it lives with the Stack page's selection
// (StackOptions::Points).
struct AlignPoint {
  int PointX = 0, PointY = 0;
  int PointBoxSize = 64;
  int PointBoxIndex = 1;  // FFTsizeGroup item of the box: 32 -> 0 ... 512 -> 4
  bool PointEnabled = true;
  float PointBestQuality = 0;
};

}  // namespace kalvinor
