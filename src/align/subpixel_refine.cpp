// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/subpixel_refine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace kalvinor {

namespace {

constexpr int kSteps = 5;

// Catmull-Rom weights of the four samples around a position `t` (0..1) past the second.
std::array<double, 4> CubicWeights(double t) {
  const double t2 = t * t, t3 = t2 * t;
  return {-0.5 * t3 + t2 - 0.5 * t, 1.5 * t3 - 2.5 * t2 + 1, -1.5 * t3 + 2 * t2 + 0.5 * t,
          0.5 * t3 - 0.5 * t2};
}

}  // namespace

SubPixelShift RefineSubPixel(const std::vector<float>& ref, const std::vector<float>& frame,
                             int side) {
  SubPixelShift d;
  const int wide = side + 2 * kRefineMargin;
  if (side < 4 || ref.size() < size_t(side) * side || frame.size() < size_t(wide) * wide) return d;
  const auto r = [&](int x, int y) { return ref[size_t(y) * side + x]; };
  // The reference's gradient at every interior cell where it is known (no neighbour outside the
  // image), with the Hessian and the reference's own sums: fixed for every step.
  struct Cell {
    int x, y;
    float gx, gy, rv;
  };
  // Kept per thread between calls: registration refines every frame.
  thread_local std::vector<Cell> cells;
  cells.clear();
  double hxx = 0, hxy = 0, hyy = 0;
  double sumR = 0, sumGx = 0, sumGy = 0, gxR = 0, gyR = 0;
  for (int y = 1; y < side - 1; ++y)
    for (int x = 1; x < side - 1; ++x) {
      const float gx = 0.5f * (r(x + 1, y) - r(x - 1, y)), gy = 0.5f * (r(x, y + 1) - r(x, y - 1));
      if (std::isnan(gx) || std::isnan(gy)) continue;
      hxx += double(gx) * gx;
      hxy += double(gx) * gy;
      hyy += double(gy) * gy;
      const float rv = r(x, y);
      sumR += rv;
      sumGx += gx;
      sumGy += gy;
      gxR += gx * rv;
      gyR += gy * rv;
      cells.push_back({x, y, gx, gy, rv});
    }
  const double det = hxx * hyy - hxy * hxy;
  if (!(det > 1e-12 * (hxx + hyy) * (hxx + hyy)) || !(hxx + hyy > 0)) return d;
  // Where the frame's window lies wholly inside the image no resampled value is NaN, so every
  // known cell takes part in every step and the reference's sums above hold throughout.
  const bool frameWhole = std::none_of(frame.begin(), frame.begin() + size_t(wide) * wide,
                                       [](float v) { return std::isnan(v); });
  // The frame's rows resampled across at this step's fraction, reused by the four rows each
  // resampled value takes (the same products in the same order as resampling each cell alone).
  thread_local std::vector<double> across;
  across.resize(size_t(wide) * side);

  for (int step = 0; step < kSteps; ++step) {
    const int bx = static_cast<int>(std::floor(d.x)), by = static_cast<int>(std::floor(d.y));
    const std::array<double, 4> wx = CubicWeights(d.x - bx), wy = CubicWeights(d.y - by);
    for (int row = 0; row < wide; ++row)
      for (int x = 1; x < side - 1; ++x) {
        const int from = x + kRefineMargin + bx - 1;
        if (from < 0 || from + 3 >= wide) continue;
        const float* p = &frame[size_t(row) * wide + from];
        across[size_t(row) * side + x] = wx[0] * p[0] + wx[1] * p[1] + wx[2] * p[2] + wx[3] * p[3];
      }
    // One pass: the error e = F(p + d) − offset − R(p) enters only through these sums, the
    // offset being the difference of the windows' means over the samples both have.
    double sumF = 0, gxF = 0, gyF = 0;
    double stepR = 0, stepGx = 0, stepGy = 0, stepGxR = 0, stepGyR = 0;
    long count = 0;
    for (const Cell& c : cells) {
      double f = 0;
      const double* column = &across[size_t(c.y + kRefineMargin + by - 1) * side + c.x];
      for (int j = 0; j < 4; ++j) f += wy[j] * column[size_t(j) * side];
      if (!frameWhole) {
        if (std::isnan(f)) continue;
        stepR += c.rv;
        stepGx += c.gx;
        stepGy += c.gy;
        stepGxR += c.gx * c.rv;
        stepGyR += c.gy * c.rv;
      }
      sumF += f;
      gxF += c.gx * f;
      gyF += c.gy * f;
      ++count;
    }
    if (count == 0) return {};
    if (!frameWhole) {
      sumR = stepR;
      sumGx = stepGx;
      sumGy = stepGy;
      gxR = stepGxR;
      gyR = stepGyR;
    }
    const double offset = (sumF - sumR) / count;
    const double ex = gxF - gxR - offset * sumGx, ey = gyF - gyR - offset * sumGy;
    // F(p + d) ≈ R(p) + ∇R·(d − t): the content lies at t = d − H⁻¹ Σ ∇R e.
    const double dx = (hyy * ex - hxy * ey) / det, dy = (hxx * ey - hxy * ex) / det;
    d.x = std::clamp(d.x - dx, -1.0, 1.0);
    d.y = std::clamp(d.y - dy, -1.0, 1.0);
    if (std::abs(dx) < 1e-3 && std::abs(dy) < 1e-3) {
      d.settled = std::abs(d.x) < 1 && std::abs(d.y) < 1;
      break;
    }
  }
  return d;
}

}  // namespace kalvinor
