// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "optimize/optimizer_search.h"
#include "stack/resample_filters.h"
#include "stack/resample_stretch.h"

namespace kalvinor {

// The optimizer's two windows enlarged by a factor with a resize kernel, so the frame can be
// compared with the reference at offsets of a fraction of a pixel. Window cell i lies at
// enlarged cell i x Scale(): the enlarged side is round((side - 1) x factor) + 1, so both ends
// stay in place and Scale() strays from a factor that does not divide evenly by at most
// 0.5 / (side - 1); offsets convert back through Scale(), so they stay exact. The kernel's
// weights are normalised, so a kernel whose taps do not sum to one (Lanczos) leaves no ripple
// at the frame pixels' period for the comparison to lock onto.
class EnlargedWindows {
 public:
  // Enlarges the reference window of `windows` and fixes the geometry for the frame windows
  // that follow (same half side and margin).
  void EnlargeReference(const OptimizerWindows& windows, double factor,
                        const ResampleFilter& filter);
  void EnlargeFrame(const OptimizerWindows& windows);

  // Enlarged cells per window cell.
  double Scale() const { return scale_; }
  // The largest offset, in enlarged cells, within one window cell.
  int Reach() const { return reach_; }

  // Mean of (Ref[q] - Frame[q + (kx, ky)])² over the enlarged cells of the windows' compared
  // block; |kx|, |ky| <= Reach().
  double BlockDifference(int kx, int ky) const;

 private:
  void Enlarge(const OptimizerWindows& windows, bool reference, std::vector<float>& out);
  size_t Index(int u, int v) const { return static_cast<size_t>(v) * side_ + u; }

  int side_ = 0, reach_ = 0, first_ = 0, last_ = 0;  // block: enlarged cells first_..last_
  double scale_ = 1;
  std::vector<std::vector<Contributor>> taps_;  // per enlarged cell, the window cells it gathers
  std::vector<float> across_;                   // window rows enlarged along u
  std::vector<float> ref_, frame_;
};

}  // namespace kalvinor
