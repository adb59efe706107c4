// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/subpixel_refine.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kalvinor {

namespace {

constexpr int kSteps = 5;

// Catmull-Rom weights of the four samples around a position `t` (0..1) past the second.
std::array<double, 4> CubicWeights(double t) {
  const double t2 = t * t, t3 = t2 * t;
  return {-0.5 * t3 + t2 - 0.5 * t, 1.5 * t3 - 2.5 * t2 + 1, -1.5 * t3 + 2 * t2 + 0.5 * t, 0.5 * t3 - 0.5 * t2};
}

}  // namespace

SubPixelShift RefineSubPixel(const std::vector<float>& ref, const std::vector<float>& frame, int side) {
  SubPixelShift d;
  const int wide = side + 2 * kRefineMargin;
  if (side < 4 || ref.size() < size_t(side) * side || frame.size() < size_t(wide) * wide) return d;
  const auto r = [&](int x, int y) { return ref[size_t(y) * side + x]; };
  // The reference's gradient, over its interior: the Hessian does not change between steps.
  double hxx = 0, hxy = 0, hyy = 0;
  for (int y = 1; y < side - 1; ++y)
    for (int x = 1; x < side - 1; ++x) {
      const double gx = 0.5 * (r(x + 1, y) - r(x - 1, y)), gy = 0.5 * (r(x, y + 1) - r(x, y - 1));
      if (std::isnan(gx) || std::isnan(gy)) continue;
      hxx += gx * gx;
      hxy += gx * gy;
      hyy += gy * gy;
    }
  const double det = hxx * hyy - hxy * hxy;
  if (!(det > 1e-12 * (hxx + hyy) * (hxx + hyy)) || !(hxx + hyy > 0)) return d;

  for (int step = 0; step < kSteps; ++step) {
    const int bx = static_cast<int>(std::floor(d.x)), by = static_cast<int>(std::floor(d.y));
    const std::array<double, 4> wx = CubicWeights(d.x - bx), wy = CubicWeights(d.y - by);
    // Pass 1: the resampled frame and the means of both over the samples both have.
    double sumF = 0, sumR = 0;
    long count = 0;
    const auto sampled = [&](int x, int y) {
      double v = 0;
      for (int j = 0; j < 4; ++j) {
        const float* row = &frame[size_t(y + kRefineMargin + by + j - 1) * wide + (x + kRefineMargin + bx - 1)];
        v += wy[j] * (wx[0] * row[0] + wx[1] * row[1] + wx[2] * row[2] + wx[3] * row[3]);
      }
      return v;
    };
    for (int y = 1; y < side - 1; ++y)
      for (int x = 1; x < side - 1; ++x) {
        const double f = sampled(x, y);
        if (std::isnan(f) || std::isnan(r(x, y))) continue;
        sumF += f;
        sumR += r(x, y);
        ++count;
      }
    if (count == 0) return {};
    const double offset = (sumF - sumR) / count;
    double bx2 = 0, by2 = 0;
    for (int y = 1; y < side - 1; ++y)
      for (int x = 1; x < side - 1; ++x) {
        const double gx = 0.5 * (r(x + 1, y) - r(x - 1, y)), gy = 0.5 * (r(x, y + 1) - r(x, y - 1));
        const double e = sampled(x, y) - offset - r(x, y);
        if (std::isnan(e) || std::isnan(gx) || std::isnan(gy)) continue;
        bx2 += gx * e;
        by2 += gy * e;
      }
    // F(p + d) ≈ R(p) + ∇R·(d − t): the content lies at t = d − H⁻¹ Σ ∇R e.
    const double dx = (hyy * bx2 - hxy * by2) / det, dy = (hxx * by2 - hxy * bx2) / det;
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
