// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/wavelet_kernels.h"

#include <algorithm>
#include <cmath>

#include "common/ini_file.h"
#include "common/limits.h"

namespace kalvinor {

// std::nearbyint rounds in the current floating-point rounding mode; the halves-to-even result
// holds under the default round-to-nearest mode.
double RoundEven(double value) {
  return std::nearbyint(value);
}

// Rows and columns 1..3 are the centre and its eight neighbours; all nine get 6 and the centre is
// then overwritten with 50, so the cells sum to 8 × 6 + 50 = 98. The outer ring keeps the 0 of the
// value-initialised array.
FilterGrid FilterGrid::Default() {
  FilterGrid grid;
  for (int row = 1; row <= 3; ++row)
    for (int column = 1; column <= 3; ++column) grid.Cell(column, row) = 6;
  grid.Cell(2, 2) = 50;
  return grid;
}

// Grid index row × 5 + column equals kernel index (dy + 2) × 5 + dx + 2, so cell i maps straight
// to K[i]. For the default grid the centre becomes 50 / 98 ≈ 0.510 and each neighbour 6 / 98 ≈
// 0.061. Non-positive cells are divided too, but the layer code skips them.
std::string BuildWaveletKernel(const FilterGrid& grid, WaveletKernel& kernel) {
  // Cells at or below 0 never take part in the smoothing; normalising by the sum of all cells
  // would let the used taps add up to more than 1 and every layer would amplify the image.
  double positive = 0;
  for (int value : grid.Value)
    if (value > 0) positive += value;
  // Returning here, before the copy loop, is what leaves the kernel untouched on refusal.
  if (positive <= 0) return "the filter needs at least one cell above 0";
  for (size_t i = 0; i < grid.Value.size(); ++i)
    kernel.K[i] = static_cast<float>(grid.Value[i] / positive);
  return {};
}

std::string WaveletCentreCaption(const WaveletKernel& kernel) {
  // For the default kernel, 0.510 × 100 = 51.02 rounds to 51, giving "centre :51 %".
  return "centre :" + std::to_string(static_cast<long>(RoundEven(kernel.At(0, 0) * 100.0))) + " %";
}

GaussianKernels BuildGaussianKernels(const std::array<double, kLayerCount>& widths) {
  constexpr double kTwoPi = 2 * M_PI;
  GaussianKernels kernels;
  for (int n = 0; n < kLayerCount; ++n) {
    // The width is scaled by 2.35 and floored at 0.05, so a width of 0 still gives a finite
    // kernel.
    const double s = std::max(widths[n] * 2.35, 0.05);
    std::array<double, kGaussTaps> raw{};
    double sum = 0;
    for (int i = -kGaussHalf; i <= kGaussHalf; ++i) {
      // The 1 / sqrt(2π s) factor cancels in the later division by sum, but it does scale the raw
      // values tested against 0.001 below.
      raw[i + kGaussHalf] = std::exp(-(i * i) / (kTwoPi * s * s)) / std::sqrt(kTwoPi * s);
      sum += raw[i + kGaussHalf];
    }
    int radius = kGaussHalf;
    // Scanning outward from −1, the first raw tap below 0.001 sets the radius, and that tap is
    // still used. If no tap drops below it, all ten are used.
    for (int i = -1; i >= -kGaussHalf; --i) {
      if (raw[i + kGaussHalf] < 0.001) {
        radius = -i;
        break;
      }
    }
    kernels.Radius[n] = radius;
    // Normalisation is over all 21 taps, not just those inside the radius.
    for (int i = 0; i < kGaussTaps; ++i) kernels.g[n][i] = static_cast<float>(raw[i] / sum);
  }
  return kernels;
}

int GaussianPreviewCentrePercent(double gauss) {
  const double s = gauss * 2.35;
  const double spread = 2 * M_PI * s * s;
  double sum = 0;
  // The centre term is exp(0) = 1, so 1 / sum is its share. A tiny width makes every other term
  // near 0, giving 100 %.
  for (int i = -kGaussHalf; i <= kGaussHalf; ++i)
    for (int j = -kGaussHalf; j <= kGaussHalf; ++j) sum += std::exp(-(i * i + j * j) / spread);
  // The common factor 1 / spread cancels in the share.
  return static_cast<int>(RoundEven(1.0 / sum * 100.0));
}

std::string GaussianCentreCaption(double gauss, const GaussianKernels& kernels) {
  std::string caption = "centre :" + std::to_string(GaussianPreviewCentrePercent(gauss)) + " %";
  for (int radius : kernels.Radius) caption += " " + std::to_string(radius);
  return caption;
}

// Worked example: Gauss 1, Gaussstart 1, Gaussstep 0.5 gives widths 1, 1.5, 2, 2.5, 3, 3.5,
// computed in float and then widened.
std::array<double, kLayerCount> DeriveGaussWidths(double& gauss, double gaussStart,
                                                  double gaussStep) {
  if (gauss == 0) gauss = 0.05;
  const float g = static_cast<float>(gauss);
  const float start = static_cast<float>(gaussStart);
  const float step = static_cast<float>(gaussStep);
  std::array<double, kLayerCount> widths{};
  for (int k = 0; k < kLayerCount; ++k) widths[k] = g * (start + static_cast<float>(k) * step);
  return widths;
}

std::array<int, kLayerCount> LayerSpacing(int scheme, double levelStep, double multiplicant) {
  std::array<int, kLayerCount> spacing{};
  for (int n = 0; n < kLayerCount; ++n) {
    // Scheme 0 gives 2^n for n = 0..5, i.e. 1..32. Otherwise, with levelStep 1 and multiplicant 2,
    // it gives 1, 3, 5, 7, 9, 11. A sum of 2.5 rounds to 2.
    const double d = scheme == 0 ? std::ldexp(1.0, n) : RoundEven(levelStep + multiplicant * n);
    // The clamp keeps every spacing at least 1 even for negative settings, and at most
    // kMaxFrameSize.
    spacing[n] = static_cast<int>(std::clamp(d, 1.0, double(kMaxFrameSize)));
  }
  return spacing;
}

std::string LayerCheckboxCaption(int layer, int spacing) {
  return std::to_string(layer) + " : " + std::to_string(spacing);
}

std::string LayerWeightCaption(double weight) {
  // The value is rounded to one decimal first. The cut keeps three characters, or four when a
  // second integer digit or a minus sign takes one.
  const std::string text = FormatReal(RoundEven(weight * 10.0) / 10.0) + ".00";
  return text.substr(0, weight >= 10 || weight < 0 ? 4 : 3);
}

}  // namespace kalvinor
