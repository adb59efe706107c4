// SPDX-License-Identifier: GPL-3.0-or-later
#include "optimize/enlarged_windows.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kalvinor {

void EnlargedWindows::EnlargeReference(const OptimizerWindows& windows, double factor,
                                       const ResampleFilter& filter) {
  const int side = windows.Side();
  // The enlarged side keeps both window ends on cells. For example, side 21 with factor 2.5 gives
  // round(20 × 2.5) + 1 = 51 cells, and Scale() is 50 / 20 = 2.5. A one-cell window keeps scale 1,
  // which also avoids dividing by zero.
  side_ = static_cast<int>(std::lround((side - 1) * factor)) + 1;
  scale_ = side > 1 ? static_cast<double>(side_ - 1) / (side - 1) : 1.0;
  // Reach is the whole enlarged cells within one window cell, and at least one. Scale 2.5 gives 2.
  reach_ = std::max(static_cast<int>(std::floor(scale_)), 1);
  taps_ = BuildContributors(side, side_, filter);
  // Each enlarged cell's weights are divided by their sum so they add up to one. A zero sum leaves
  // that list unchanged rather than dividing by zero.
  for (auto& list : taps_) {
    float sum = 0;
    for (const Contributor& c : list) sum += c.weight;
    if (sum != 0)
      for (Contributor& c : list) c.weight /= sum;
  }
  const int m = windows.Margin();
  // The compared block is `block` window cells starting at the margin. Ceil and floor keep only
  // enlarged cells between its ends. For example, margin 3 and half 8 give block 13 (cells 3..15);
  // at scale 2 that is enlarged cells 6..30.
  const int block = std::max(2 * windows.Half() - m, 0);
  first_ = static_cast<int>(std::ceil(m * scale_));
  last_ = static_cast<int>(std::floor((m + block - 1) * scale_));
  Enlarge(windows, true, ref_);
}

void EnlargedWindows::EnlargeFrame(const OptimizerWindows& windows) {
  Enlarge(windows, false, frame_);
}

// Enlarges in two separable passes: each window row along u into across_ (side rows of side_
// cells), then those rows along v into `out`.
void EnlargedWindows::Enlarge(const OptimizerWindows& windows, bool reference,
                              std::vector<float>& out) {
  const int side = windows.Side();
  across_.assign(static_cast<size_t>(side) * side_, 0.f);
  for (int v = 0; v < side; ++v) {
    float* row = &across_[static_cast<size_t>(v) * side_];
    for (int q = 0; q < side_; ++q) {
      float sum = 0;
      for (const Contributor& c : taps_[static_cast<size_t>(q)])
        sum += c.weight * (reference ? windows.Ref(c.index, v) : windows.Frame(c.index, v));
      row[q] = sum;
    }
  }
  // `out` is built by adding weighted rows, so it starts from zero.
  out.assign(static_cast<size_t>(side_) * side_, 0.f);
  for (int p = 0; p < side_; ++p) {
    float* row = &out[Index(0, p)];
    for (const Contributor& c : taps_[static_cast<size_t>(p)]) {
      const float* in = &across_[static_cast<size_t>(c.index) * side_];
      for (int q = 0; q < side_; ++q) row[q] += c.weight * in[q];
    }
  }
}

double EnlargedWindows::BlockDifference(int kx, int ky) const {
  // Eight running sums per row, which the compiler turns into vector lanes; a row is short
  // enough for single precision, the block is summed in double.
  constexpr int kLanes = 8;
  double sum = 0;
  for (int p = first_; p <= last_; ++p) {
    const float* ref = &ref_[Index(0, p)];
    // The frame row is taken ky rows and kx cells away from the reference row, which gives the
    // offset being compared.
    const float* frame = &frame_[Index(kx, p + ky)];
    std::array<float, kLanes> lanes{};
    int q = first_;
    // Full groups of eight cells fill the eight lanes; the leftover cells at the row's end all go
    // into lane 0.
    for (; q + kLanes <= last_ + 1; q += kLanes)
      for (int l = 0; l < kLanes; ++l) {
        const float d = ref[q + l] - frame[q + l];
        lanes[l] += d * d;
      }
    for (; q <= last_; ++q) {
      const float d = ref[q] - frame[q];
      lanes[0] += d * d;
    }
    for (const float lane : lanes) sum += lane;
  }
  // Divides by the block's cell count, squared. An empty block (last_ < first_) divides by 1 and
  // returns 0.
  const double count = static_cast<double>(std::max(last_ - first_ + 1, 0));
  return sum / std::max(count * count, 1.0);
}

}  // namespace kalvinor
