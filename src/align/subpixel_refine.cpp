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
  // The reference's gradient at an interior cell; NaN where a neighbour lies outside the image.
  const auto gradient = [&](int x, int y) {
    return std::pair{0.5f * (r(x + 1, y) - r(x - 1, y)), 0.5f * (r(x, y + 1) - r(x, y - 1))};
  };
  // The Hessian from the reference's gradient: fixed for every step.
  double hxx = 0, hxy = 0, hyy = 0;
  for (int y = 1; y < side - 1; ++y)
    for (int x = 1; x < side - 1; ++x) {
      const auto [gx, gy] = gradient(x, y);
      if (std::isnan(gx) || std::isnan(gy)) continue;
      hxx += double(gx) * gx;
      hxy += double(gx) * gy;
      hyy += double(gy) * gy;
    }
  const double det = hxx * hyy - hxy * hxy;
  if (!(det > 1e-12 * (hxx + hyy) * (hxx + hyy)) || !(hxx + hyy > 0)) return d;

  for (int step = 0; step < kSteps; ++step) {
    const int bx = static_cast<int>(std::floor(d.x)), by = static_cast<int>(std::floor(d.y));
    const std::array<double, 4> wx = CubicWeights(d.x - bx), wy = CubicWeights(d.y - by);
    // One pass: the error e = F(p + d) − offset − R(p) enters only through these sums, the
    // offset being the difference of the windows' means over the samples both have.
    double sumF = 0, sumR = 0, sumGx = 0, sumGy = 0, gxF = 0, gyF = 0, gxR = 0, gyR = 0;
    long count = 0;
    for (int y = 1; y < side - 1; ++y)
      for (int x = 1; x < side - 1; ++x) {
        const auto [gx, gy] = gradient(x, y);
        if (std::isnan(gx) || std::isnan(gy)) continue;
        double f = 0;
        for (int j = 0; j < 4; ++j) {
          const float* row =
              &frame[size_t(y + kRefineMargin + by + j - 1) * wide + (x + kRefineMargin + bx - 1)];
          f += wy[j] * (wx[0] * row[0] + wx[1] * row[1] + wx[2] * row[2] + wx[3] * row[3]);
        }
        if (std::isnan(f)) continue;
        const float rv = r(x, y);
        sumF += f;
        sumR += rv;
        sumGx += gx;
        sumGy += gy;
        gxF += gx * f;
        gyF += gy * f;
        gxR += gx * rv;
        gyR += gy * rv;
        ++count;
      }
    if (count == 0) return {};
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
