// SPDX-License-Identifier: GPL-3.0-or-later
#include "optimize/optimizer_search.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace kalvinor {

// The side covers the box and the margin on both sides: half 8 with margin 2 gives side 21, so 441
// cells. Both windows are refilled with zeros, so nothing loaded before a resize survives it.
void OptimizerWindows::Resize(int half, int margin) {
  half_ = half;
  margin_ = margin;
  side_ = 2 * (half + margin) + 1;
  const size_t cells = static_cast<size_t>(side_) * side_;
  ref_.assign(cells, 0.f);
  frame_.assign(cells, 0.f);
}

double OptimizerWindows::BlockDifference(int dx, int dy) const {
  const int m = margin_;
  // The compared block starts at index m and has side 2h - m. With h 8 and m 2 it is 14 cells wide
  // (indices 2..15), and shifted by up to ±m it stays inside the window. When m exceeds 2h the
  // block is empty.
  const int block = std::max(2 * half_ - m, 0);
  double sum = 0;
  for (int j = m; j < m + block; ++j) {
    const float* ref = &ref_[Index(m, j)];
    // Index(u, v) is v * side + u, so consecutive i walk along u. The frame pointer starts at the
    // cell shifted by (dx, dy).
    const float* frame = &frame_[Index(m + dx, j + dy)];
    for (int i = 0; i < block; ++i) {
      const double d = static_cast<double>(ref[i]) - frame[i];
      sum += d * d;
    }
  }
  const double count = static_cast<double>(block) * block;
  // Dividing by at least 1 makes an empty block give 0 rather than 0/0.
  return sum / std::max(count, 1.0);
}

double SubPixelFraction(double minus, double centre, double plus) {
  // This is the vertex of the parabola through (-1, minus), (0, centre) and (+1, plus). For 5, 2,
  // 3 the curvature is 4 and the fraction is (5 - 3) / 8 = 0.25, toward the smaller plus side.
  const double curvature = minus - 2 * centre + plus;
  // The negated test also catches NaN. Flat or downward-bent values give the full half pixel
  // toward the smaller neighbour, and 0 when the neighbours are equal.
  if (!(curvature > 0)) return minus > plus ? 0.5 : minus < plus ? -0.5 : 0.0;
  return std::clamp((minus - plus) / (2 * curvature), -0.5, 0.5);
}

namespace {

// Under strict a tie with the best is refused. Otherwise the later candidate wins.
bool Better(double d, double best, bool strict) {
  return strict ? d < best : d <= best;
}

}  // namespace

// Every difference is stored in the grid, dx-major, so the fractions reuse them without further
// calls. A margin of 2 costs 25 calls.
SearchResult FullSearch(const DifferenceAt& difference, int margin, double start, bool strict) {
  const int side = 2 * margin + 1;
  std::vector<double> grid(static_cast<size_t>(side) * side);
  const auto at = [&](int dx, int dy) -> double& {
    return grid[static_cast<size_t>(dx + margin) * side + (dy + margin)];
  };
  SearchResult r;
  // The running best starts at `start`, so a search that never matches or beats it returns the
  // default, unaccepted result.
  double best = start;
  for (int dx = -margin; dx <= margin; ++dx)
    for (int dy = -margin; dy <= margin; ++dy) {
      const double d = at(dx, dy) = difference(dx, dy);
      if (Better(d, best, strict)) {
        best = d;
        r = {true, dx, dy, d, 0, 0};
      }
    }
  // The fraction belongs to the accepted pixel; at the edge of the grid one side is unknown.
  if (r.accepted) {
    // Only a candidate inside the grid has both neighbours measured. At the edge its fraction
    // stays 0.
    if (r.dx > -margin && r.dx < margin)
      r.fractionX = SubPixelFraction(at(r.dx - 1, r.dy), r.difference, at(r.dx + 1, r.dy));
    if (r.dy > -margin && r.dy < margin)
      r.fractionY = SubPixelFraction(at(r.dx, r.dy - 1), r.difference, at(r.dx, r.dy + 1));
  }
  return r;
}

SearchResult ClimbSearch(const DifferenceAt& difference, int margin, double start, bool strict) {
  // The wide step tests the centre, the four points at distance 2 on the axes and the four
  // diagonals. The near step tests the four direct neighbours.
  static constexpr std::array<std::array<int, 2>, 9> kWide = {
      {{0, -2}, {-1, -1}, {1, -1}, {-2, 0}, {0, 0}, {2, 0}, {-1, 1}, {1, 1}, {0, 2}}};
  static constexpr std::array<std::array<int, 2>, 4> kNear = {{{-1, 0}, {0, -1}, {0, 1}, {1, 0}}};
  int cx = 0, cy = 0;
  double best = start;
  // One step around the current centre; true when it moved.
  const auto step = [&](const auto& offsets) {
    // Offsets are taken from the centre as it was when the step began, so a move mid-step does not
    // shift the remaining candidates.
    const int ox = cx, oy = cy;
    for (const auto& [u, v] : offsets) {
      const int x = ox + u, y = oy + v;
      if (std::abs(x) > margin || std::abs(y) > margin) continue;
      const double d = difference(x, y);
      // Inside the climb only a strictly smaller difference moves the centre, whatever `strict`
      // says. Each move lowers best on a finite grid, so the loop ends.
      if (d < best) {
        best = d;
        cx = x;
        cy = y;
      }
    }
    return cx != ox || cy != oy;
  };
  // The near step runs only when the wide step did not move. The climb stops when neither moves.
  while (step(kWide) || step(kNear)) {
  }
  SearchResult r;
  // With `strict` false and no move, best equals start and is accepted at (0, 0).
  if (!Better(best, start, strict)) return r;
  r = {true, cx, cy, best, 0, 0};
  // The climb stops where every neighbour is worse: their differences give the fraction.
  if (cx > -margin && cx < margin)
    r.fractionX = SubPixelFraction(difference(cx - 1, cy), best, difference(cx + 1, cy));
  if (cy > -margin && cy < margin)
    r.fractionY = SubPixelFraction(difference(cx, cy - 1), best, difference(cx, cy + 1));
  return r;
}

}  // namespace kalvinor
