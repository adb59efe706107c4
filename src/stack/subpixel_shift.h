// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "common/parallel.h"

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
  // fillFor(band) gives fill(y, dst) for the source rows of band `band`: it writes source row y
  // into dst as `channels` floats per pixel. Rows go in bands of `grain` (band k: rows
  // k x grain..), run at once on the worker threads, so each band's fill must keep to buffers
  // of its own. fx, fy in −1..1. The result does not depend on the grain.
  template <class FillFor>
  void Shift(const FillFor& fillFor, int width, int height, int channels, double fx, double fy,
             int grain);

  int Channels() const { return channels_; }
  const float* Row(int y) const { return out_.data() + std::size_t(y) * width_ * channels_; }

 private:
  void Prepare(int width, int height, int channels, int bands);
  int width_ = 0, height_ = 0, channels_ = 1;
  std::vector<float> source_;  // one source row per band
  std::vector<float> across_;  // after the horizontal pass
  std::vector<float> out_;
};

template <class FillFor>
void FrameResampler::Shift(const FillFor& fillFor, int width, int height, int channels, double fx,
                           double fy, int grain) {
  grain = std::max(1, grain);
  Prepare(width, height, channels, (height + grain - 1) / grain);
  const int baseX = static_cast<int>(std::floor(fx)), baseY = static_cast<int>(std::floor(fy));
  const std::array<float, 6> wx = ShiftWeights(fx - baseX), wy = ShiftWeights(fy - baseY);
  const int c = channels;
  const size_t stride = size_t(width) * c;
  // Columns whose six taps all lie inside the row need no clamping.
  const int inFirst = std::clamp(2 - baseX, 0, width),
            inLast = std::clamp(width - 4 - baseX, -1, width - 1);
  ParallelFor(height, grain, [&](int first, int end) {
    const auto fill = fillFor(first / grain);
    float* src = source_.data() + size_t(first / grain) * stride;
    for (int y = first; y < end; ++y) {
      fill(y, src);
      float* out = across_.data() + size_t(y) * stride;
      const auto clamped = [&](int x) {
        for (int k = 0; k < c; ++k) {
          float sum = 0;
          for (int t = 0; t < 6; ++t)
            sum += wx[t] * src[std::clamp(x + baseX + t - 2, 0, width - 1) * c + k];
          out[x * c + k] = sum;
        }
      };
      for (int x = 0; x < std::min(inFirst, width); ++x) clamped(x);
      for (int x = inFirst; x <= inLast; ++x) {
        const float* s = src + (x + baseX - 2) * c;
        for (int k = 0; k < c; ++k)
          out[x * c + k] = wx[0] * s[k] + wx[1] * s[c + k] + wx[2] * s[2 * c + k] +
                           wx[3] * s[3 * c + k] + wx[4] * s[4 * c + k] + wx[5] * s[5 * c + k];
      }
      for (int x = std::max(inLast + 1, inFirst); x < width; ++x) clamped(x);
    }
  });
  // Every band's rows read the horizontal pass of its neighbours' rows: only once all are done.
  ParallelFor(height, grain, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      float* out = out_.data() + y * stride;
      std::fill(out, out + stride, 0.f);
      for (int t = 0; t < 6; ++t) {
        const int sy = std::clamp(y + baseY + t - 2, 0, height - 1);
        const float* in = across_.data() + sy * stride;
        const float w = wy[t];
        for (size_t i = 0; i < stride; ++i) out[i] += w * in[i];
      }
    }
  });
}

}  // namespace kalvinor
