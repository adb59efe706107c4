// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace kalvinor {

// Interpolation weights for a shift by `fraction` (0 ≤ fraction < 1) of a pixel: the value at
// x + fraction is Σ weights[t] × sample(x + t − 2), t = 0..5. Lanczos-3, normalised to sum 1:
// it keeps the detail that a bilinear or cubic blend of the neighbours softens.
std::array<float, 6> ShiftWeights(double fraction);

// A frame moved by a fraction of a pixel: every pixel's value read at (x + fx, y + fy) of the
// source by the separable Lanczos-3 kernel, samples beyond the frame taken from its edge. It
// keeps its buffers from frame to frame, so stacking allocates only when the size grows.
class FrameResampler {
 public:
  // `fill(y, dst)` writes source row y into dst as `channels` floats per pixel; fx, fy in −1..1.
  template <class FillRow>
  void Shift(const FillRow& fill, int width, int height, int channels, double fx, double fy);

  int Channels() const { return channels_; }
  const float* Row(int y) const { return out_.data() + std::size_t(y) * width_ * channels_; }

 private:
  void Prepare(int width, int height, int channels);
  int width_ = 0, height_ = 0, channels_ = 1;
  std::vector<float> source_;  // one source row
  std::vector<float> across_;  // after the horizontal pass
  std::vector<float> out_;
};

}  // namespace kalvinor

#include "stack/subpixel_shift_impl.h"
