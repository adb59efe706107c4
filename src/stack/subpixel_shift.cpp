// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/subpixel_shift.h"

#include <cmath>

namespace kalvinor {

namespace {

double Lanczos3(double x) {
  if (x == std::floor(x)) return x == 0 ? 1 : 0;  // exact where sin(πx) is only nearly 0
  // Outside ±3 the kernel has no support.
  if (x <= -3 || x >= 3) return 0;
  const double px = M_PI * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

}  // namespace

std::array<float, 6> ShiftWeights(double fraction) {
  std::array<double, 6> w{};
  double sum = 0;
  // The taps sit at offsets -2 .. 3 from the base pixel. A fraction of 0 gives tap 2 a weight of 1
  // and every other tap 0.
  for (int t = 0; t < 6; ++t) sum += w[t] = Lanczos3(t - 2 - fraction);
  std::array<float, 6> out{};
  // Dividing by the sum makes the six weights add up to 1, so a flat area keeps its value.
  for (int t = 0; t < 6; ++t) out[t] = static_cast<float>(w[t] / sum);
  return out;
}

void FrameResampler::Prepare(int width, int height, int channels, int bands) {
  width_ = width;
  height_ = height;
  channels_ = channels;
  const size_t cells = size_t(width) * height * channels;
  const size_t rows = size_t(width) * channels * bands;
  // The buffers only ever grow, so a smaller frame reuses the larger allocation.
  if (source_.size() < rows) source_.resize(rows);
  if (across_.size() < cells) across_.resize(cells);
  if (out_.size() < cells) out_.resize(cells);
}

}  // namespace kalvinor
