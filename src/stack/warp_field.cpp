// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/warp_field.h"

#include <algorithm>
#include <cmath>

namespace kalvinor {

namespace {

// Relative to the basis functions' peak of 1: measurement noise of a few hundredths of a pixel
// is smoothed, the seeing's warp kept.
constexpr double kRegularisation = 0.01;

// The median distance from each point to its nearest neighbour: the points' spacing.
double Spacing(const std::vector<double>& xs, const std::vector<double>& ys) {
  std::vector<double> nearest;
  for (size_t i = 0; i < xs.size(); ++i) {
    double best = 1e30;
    for (size_t j = 0; j < xs.size(); ++j)
      if (j != i) best = std::min(best, std::hypot(xs[i] - xs[j], ys[i] - ys[j]));
    if (best < 1e30 && best > 0) nearest.push_back(best);
  }
  if (nearest.empty()) return 64;
  std::nth_element(nearest.begin(), nearest.begin() + nearest.size() / 2, nearest.end());
  return nearest[nearest.size() / 2];
}

}  // namespace

void WarpField::Prepare(std::span<const AlignPoint> points, int x0, int y0, int width, int height) {
  pointX_.clear();
  pointY_.clear();
  for (const AlignPoint& p : points) {
    pointX_.push_back(p.PointX);
    pointY_.push_back(p.PointY);
  }
  // Most of the spacing: neighbouring points share each other's measurement noise and choice
  // of frames, while each still decides the field around it (measured on the seeing
  // benchmark: 0.85 gains 0.05 to 0.15 dB over half the spacing, wider gains nothing).
  sigma_ = std::max(4.0, 0.85 * Spacing(pointX_, pointY_));
  const double twoSigma2 = 2 * sigma_ * sigma_;
  x0_ = x0;
  y0_ = y0;
  cols_ = std::max(1, width) / kStep + 2;
  rows_ = std::max(1, height) / kStep + 2;
  const size_t nodes = size_t(cols_) * rows_;
  termStart_.assign(nodes + 1, 0);
  terms_.clear();
  nodes_.assign(nodes, {0, 0, 0});
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < cols_; ++c) {
      const size_t n = size_t(r) * cols_ + c;
      termStart_[n] = static_cast<int>(terms_.size());
      const double x = x0_ + c * kStep, y = y0_ + r * kStep;
      double nearest2 = 1e30;
      for (size_t p = 0; p < pointX_.size(); ++p)
        nearest2 = std::min(
            nearest2, (x - pointX_[p]) * (x - pointX_[p]) + (y - pointY_[p]) * (y - pointY_[p]));
      for (size_t p = 0; p < pointX_.size(); ++p) {
        const double d2 = (x - pointX_[p]) * (x - pointX_[p]) + (y - pointY_[p]) * (y - pointY_[p]);
        // The blend of the weights is relative to the nearest point, so it never underflows.
        const double blend = std::exp(-(d2 - nearest2) / twoSigma2);
        if (blend > 1e-4)
          terms_.push_back({static_cast<int>(p), static_cast<float>(blend),
                            static_cast<float>(std::exp(-d2 / twoSigma2))});
      }
    }
  }
  termStart_[nodes] = static_cast<int>(terms_.size());
  const size_t n = pointX_.size();
  kernel_.assign(n * n, 0.0);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      const double dx = pointX_[i] - pointX_[j], dy = pointY_[i] - pointY_[j];
      kernel_[i * n + j] = std::exp(-(dx * dx + dy * dy) / twoSigma2);
    }
  // Gaussian radial basis interpolation through the points, a little regularised so that the
  // field does not chase the noise of each measurement: the Cholesky factor of (K + λI), the
  // same for every frame.
  factor_.assign(n * n, 0.0);
  factored_ = true;
  for (size_t i = 0; i < n && factored_; ++i)
    for (size_t j = 0; j <= i; ++j) {
      double sum = kernel_[i * n + j] + (i == j ? kRegularisation : 0.0);
      for (size_t k = 0; k < j; ++k) sum -= factor_[i * n + k] * factor_[j * n + k];
      if (i == j) {
        factored_ = sum > 0;
        if (!factored_) break;
        factor_[i * n + i] = std::sqrt(sum);
      } else {
        factor_[i * n + j] = sum / factor_[j * n + j];
      }
    }
}

bool WarpField::SolveCoefficients(std::span<const PointWarp> warps) {
  const size_t n = pointX_.size();
  coefX_.assign(n, 0.0);
  coefY_.assign(n, 0.0);
  if (!factored_) return false;
  // A point without a trusted shift takes its neighbours' (their kernel-weighted mean), so the
  // field bridges it instead of sagging to the global shift there.
  bool any = false;
  for (size_t i = 0; i < n && i < warps.size(); ++i) {
    if (warps[i].valid) {
      coefX_[i] = warps[i].dx;
      coefY_[i] = warps[i].dy;
      any = true;
      continue;
    }
    double sx = 0, sy = 0, sw = 0;
    for (size_t j = 0; j < n && j < warps.size(); ++j)
      if (warps[j].valid) {
        const double g = kernel_[i * n + j];
        sx += g * warps[j].dx;
        sy += g * warps[j].dy;
        sw += g;
      }
    coefX_[i] = sw > 1e-6 ? sx / sw : 0.0;
    coefY_[i] = sw > 1e-6 ? sy / sw : 0.0;
  }
  if (!any) return true;  // every value 0: the global shift everywhere
  // The values through the Cholesky factor of (K + λI), made once for the points.
  const std::vector<double>& l = factor_;
  for (std::vector<double>* v : {&coefX_, &coefY_}) {
    std::vector<double>& b = *v;
    for (size_t i = 0; i < n; ++i) {
      for (size_t k = 0; k < i; ++k) b[i] -= l[i * n + k] * b[k];
      b[i] /= l[i * n + i];
    }
    for (size_t i = n; i-- > 0;) {
      for (size_t k = i + 1; k < n; ++k) b[i] -= l[k * n + i] * b[k];
      b[i] /= l[i * n + i];
    }
  }
  return true;
}

void WarpField::Fill(std::span<const PointWarp> warps) {
  const bool solved = SolveCoefficients(warps);
  for (size_t n = 0; n < nodes_.size(); ++n) {
    double sx = 0, sy = 0, gAll = 0, gKept = 0;
    for (int t = termStart_[n]; t < termStart_[n + 1]; ++t) {
      const Term& term = terms_[t];
      if (static_cast<size_t>(term.point) >= warps.size()) continue;
      gAll += term.blend;
      if (warps[term.point].included) gKept += term.blend * warps[term.point].weight;
      if (!solved) continue;
      sx += term.basis * coefX_[term.point];
      sy += term.basis * coefY_[term.point];
    }
    nodes_[n] = {static_cast<float>(sx), static_cast<float>(sy),
                 gAll > 0 ? static_cast<float>(gKept / gAll) : 0.f};
  }
}

void RejectOutlierWarps(std::span<const AlignPoint> points, std::span<PointWarp> warps,
                        float limit) {
  constexpr int kNeighbours = 4;
  const size_t n = std::min(points.size(), warps.size());
  std::vector<bool> reject(n, false);
  std::vector<std::pair<double, size_t>> near;
  near.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (!warps[i].valid) continue;
    near.clear();
    for (size_t j = 0; j < n; ++j)
      if (j != i && warps[j].valid)
        near.push_back({std::hypot(double(points[i].PointX - points[j].PointX),
                                   double(points[i].PointY - points[j].PointY)),
                        j});
    if (near.size() < 2) continue;
    const size_t k = std::min<size_t>(kNeighbours, near.size());
    std::partial_sort(near.begin(), near.begin() + k, near.end());
    double mx = 0, my = 0;
    for (size_t t = 0; t < k; ++t) {
      mx += warps[near[t].second].dx;
      my += warps[near[t].second].dy;
    }
    if (std::hypot(warps[i].dx - mx / k, warps[i].dy - my / k) > limit) reject[i] = true;
  }
  for (size_t i = 0; i < n; ++i)
    if (reject[i]) warps[i].valid = false;
}

}  // namespace kalvinor
