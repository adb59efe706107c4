// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/histogram_stretch.h"

#include <algorithm>
#include <cmath>

#include "enhance/wavelet_controls.h"
#include "enhance/wavelet_kernels.h"

namespace kalvinor {

namespace {

// Goes through RoundEven, so every handle, spin and level conversion in this file rounds the same
// way.
int RoundToInt(double value) {
  return static_cast<int>(RoundEven(value));
}

int Spin(double value) {
  // Rounds first, then holds the result to the spin's range: 255.6 rounds to 256 and shows as 255.
  return std::clamp(RoundToInt(value), 0, 255);
}

}  // namespace

double HistogramStretch::PositionValue(int position) const {
  // Linear over the base range: with base 0..255, position 512 gives 127.5.
  return BaseLow + double(position) / kScale * (BaseHigh - BaseLow);
}

void HistogramStretch::SliderDragged(int minPosition, int maxPosition) {
  // The maximum is clamped first so the minimum can be held at or below it, which keeps the
  // handles from crossing.
  MaxPosition = std::clamp(maxPosition, 0, kScale);
  MinPosition = std::clamp(minPosition, 0, MaxPosition);
  StretchHigh = std::min(PositionValue(MaxPosition), 255.0);
  StretchLow = std::max(PositionValue(MinPosition), 0.0);
}

void HistogramStretch::SliderReleased() {
  // Only the spins are rounded; StretchLow and StretchHigh keep the unrounded values the drag set.
  LovalSpin = Spin(PositionValue(MinPosition));
  Hivalspin = Spin(PositionValue(MaxPosition));
}

// Positions measure the base range, so the handle lands on the value whatever the limits are.
int HistogramStretch::PositionOf(int value) const {
  const double span = BaseHigh - BaseLow;
  // Equal base limits, or a NaN span, give -1, which the spin handlers take as "leave the handle
  // where it is".
  if (!(span > 0)) return -1;
  // With base 0..255, value 64 gives 64 / 255 × 1024 ≈ 257.0, position 257.
  return std::clamp(RoundToInt((value - BaseLow) / span * kScale), 0, kScale);
}

void HistogramStretch::LovalSpinChanged(int value) {
  LovalSpin = std::clamp(value, 0, 255);
  const int position = PositionOf(LovalSpin);
  // The new position is held at or below the maximum handle, so the handles still cannot cross.
  if (LovalSpin < Hivalspin && position >= 0) MinPosition = std::min(position, MaxPosition);
}

void HistogramStretch::HivalspinChanged(int value) {
  Hivalspin = std::clamp(value, 0, 255);
  const int position = PositionOf(Hivalspin);
  if (Hivalspin > LovalSpin && position >= 0) MaxPosition = std::max(position, MinPosition);
}

bool HistogramStretch::Stretch() {
  // Low at or above high would invert the picture or leave a slider of zero span.
  if (LovalSpin >= Hivalspin) return false;
  StretchLow = BaseLow = LovalSpin;
  StretchHigh = BaseHigh = Hivalspin;
  MinPosition = 0;
  MaxPosition = kScale;
  return true;
}

void HistogramStretch::SeparateLimits() {
  // MappingChain divides by StretchHigh − StretchLow, so limits of 100..100 become 100..101.
  if (StretchHigh == StretchLow) StretchHigh = StretchLow + 1;
}

int ContrastLevel(int ContrastSlider) {
  // Slider 250 gives 250 × 0.4 = 100, and ContrastSliderForLevel(100) gives 250 back.
  return RoundToInt(ContrastSlider * 0.004 * 100);
}
int ContrastSliderForLevel(int Contrastlevel) {
  return RoundToInt(Contrastlevel * 2.5);
}
int BrightnessLevel(int BrightnessSlider) {
  // Four slider steps make one level: slider 8 gives level 2, and BrightnessSliderForLevel(2)
  // gives 8.
  return RoundToInt(BrightnessSlider * 0.25);
}
int BrightnessSliderForLevel(int Brightnesslevel) {
  return Brightnesslevel * 4;
}

static_assert(kHistogramBins == 257, "the charts read the render's display histograms");

std::array<double, 256> SmoothHistogram(const std::array<long, 257>& counts, int radius) {
  // A negative radius acts as 0, so each entry is then its own bin.
  radius = std::max(radius, 0);
  std::array<double, 256> series{};
  for (int i = 1; i <= 255; ++i) {
    // Bins 0 and 256 never enter a mean, and the divisor counts only the bins summed: at i = 1
    // with radius 2 the mean is over bins 1..3.
    const int from = std::max(1, i - radius), to = std::min(255, i + radius);
    double sum = 0;
    for (int j = from; j <= to; ++j) sum += counts[j];
    series[i] = sum / (to - from + 1);
  }
  return series;
}

}  // namespace kalvinor
