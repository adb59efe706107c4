// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <span>
#include <vector>

#include "common/align_point.h"

namespace kalvinor {

// One point's part in one frame: where the point lies in the frame relative to the frame's
// global shift, whether that measurement can be trusted, and whether the frame is kept there.
struct PointWarp {
  float dx = 0, dy = 0;   // local shift beyond the frame's X + XF, Y + YF
  bool valid = false;     // measured and consistent with its neighbours
  bool included = false;  // the point's cuts keep this frame
  float weight = 1;       // its weight at the point when kept
};

// A frame's smooth displacement field and its weight across the picture, on a coarse grid.
// The displacement interpolates the points' shifts with Gaussian radial basis functions (width
// from the points' spacing), so it passes through them and fades to the frame's global shift
// far from every point; the weight blends the points' choices, so a frame kept by only some
// points fades in where they are.
class WarpField {
 public:
  // Lays the grid over output columns x0 .. x0 + width and rows y0 .. y0 + height (reference
  // coordinates) for `points` (the enabled ones); Fill takes one entry per point, same order.
  void Prepare(std::span<const AlignPoint> points, int x0, int y0, int width, int height);
  // The field of one frame; `warps` holds one entry per prepared point.
  void Fill(std::span<const PointWarp> warps);

  struct Sample {
    float dx, dy, weight;
  };
  // Bilinear between the grid nodes; x, y in reference coordinates within the prepared area.
  Sample At(float x, float y) const {
    const float gx = std::clamp((x - x0_) / kStep, 0.f, float(cols_ - 1));
    const float gy = std::clamp((y - y0_) / kStep, 0.f, float(rows_ - 1));
    const int c = std::min(static_cast<int>(gx), cols_ - 2),
              r = std::min(static_cast<int>(gy), rows_ - 2);
    const float fx = gx - c, fy = gy - r;
    const Sample* n0 = nodes_.data() + size_t(r) * cols_ + c;
    const Sample* n1 = n0 + cols_;
    const auto mix = [&](float Sample::*m) {
      return (n0[0].*m * (1 - fx) + n0[1].*m * fx) * (1 - fy) +
             (n1[0].*m * (1 - fx) + n1[1].*m * fx) * fy;
    };
    return {mix(&Sample::dx), mix(&Sample::dy), mix(&Sample::weight)};
  }
  int PointCount() const { return static_cast<int>(pointX_.size()); }
  double Sigma() const { return sigma_; }

 private:
  static constexpr int kStep = 4;
  struct Term {
    int point;
    float blend;  // the point's share in the weight, relative to the nearest point's
    float basis;  // the point's basis function at the node
  };
  bool SolveCoefficients(std::span<const PointWarp> warps);
  std::vector<double> pointX_, pointY_;
  double sigma_ = 1;
  int x0_ = 0, y0_ = 0, cols_ = 0, rows_ = 0;
  std::vector<int> termStart_;  // per node, into terms_ (cols_ * rows_ + 1 entries)
  std::vector<Term> terms_;
  std::vector<double> kernel_;  // basis functions between the points
  std::vector<double> factor_;  // Cholesky factor of the regularised kernel
  bool factored_ = false;
  std::vector<double> coefX_, coefY_;  // of the frame being filled
  std::vector<Sample> nodes_;
};

// Marks as invalid a point whose shift differs from the mean of its nearest valid neighbours by
// more than `limit` pixels (a failed measurement, not seeing): the field then follows the
// neighbours there.
void RejectOutlierWarps(std::span<const AlignPoint> points, std::span<PointWarp> warps,
                        float limit);

}  // namespace kalvinor
