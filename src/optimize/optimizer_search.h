// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <vector>

namespace kalvinor {

// The two luminance windows the optimizer compares: square, side 2(h + m) + 1 for a box of
// half side h and a search margin m, indexed [u][v] from the top-left corner. Sized for the
// box and margin in use, so the largest box with the largest margin fits.
class OptimizerWindows {
 public:
  void Resize(int half, int margin);
  int Half() const { return half_; }
  int Margin() const { return margin_; }
  int Side() const { return side_; }

  float& Ref(int u, int v) { return ref_[Index(u, v)]; }
  float& Frame(int u, int v) { return frame_[Index(u, v)]; }
  float Ref(int u, int v) const { return ref_[Index(u, v)]; }
  float Frame(int u, int v) const { return frame_[Index(u, v)]; }

  // Mean of (Ref[i][j] - Frame[i + dx][j + dy])² over the block of (2h - m)² cells whose
  // indices start at m; |dx|, |dy| <= m.
  double BlockDifference(int dx, int dy) const;

 private:
  size_t Index(int u, int v) const { return static_cast<size_t>(v) * side_ + u; }
  int half_ = 0, margin_ = 0, side_ = 0;
  std::vector<float> ref_, frame_;
};

// The difference of the candidate shift (dx, dy) relative to the starting shift.
using DifferenceAt = std::function<double(int dx, int dy)>;

struct SearchResult {
  bool accepted = false;  // a candidate at most as different as the start (strictly less if strict)
  int dx = 0, dy = 0;     // the accepted candidate
  double difference = 0;  // its difference
  double fractionX = 0, fractionY = 0;  // sub-pixel remainders around it, within ±0.5
};

// Every candidate in ±margin, dx outer and dy inner; a candidate at most the running best
// (strictly less when `strict`) is taken, so later ties win. The fractions come from the
// grid around the accepted candidate.
SearchResult FullSearch(const DifferenceAt& difference, int margin, double start, bool strict);

// The neighbourhood climb from (0, 0): a nine-point step, then a four-point step, while either
// finds a strictly smaller difference; it never leaves ±margin. The fractions come from the
// four neighbours of the accepted candidate.
SearchResult ClimbSearch(const DifferenceAt& difference, int margin, double start, bool strict);

// The fraction from the differences left of, at and right of the minimum: the vertex of the
// parabola through them, held to ±0.5 (toward the smaller side where they bend no upward).
// Near its minimum the mean squared difference of two blurred frames grows with the square of
// the offset, so a parabola is unbiased where a V-shaped fit overshoots.
double SubPixelFraction(double minus, double centre, double plus);

}  // namespace kalvinor
