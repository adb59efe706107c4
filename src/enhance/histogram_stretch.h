// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

namespace kalvinor {

// The histogram window's stretch: the limits the render maps to 0..255, and the range slider
// (positions 0..1024 over base low..base high) with the two spins that choose new limits.
// The window binds its widgets to these fields and calls the handlers; only Stretch and Reset
// need a render afterwards. Needs nothing of the render, so the render's tools can hold one.
struct HistogramStretch {
  static constexpr int kScale = 1024;

  double StretchLow = 0, StretchHigh = 255;
  double BaseLow = 0, BaseHigh = 255;  // what the slider's whole length spans
  int MinPosition = 0, MaxPosition = kScale;
  int LovalSpin = 0, Hivalspin = 255;

  // The input value under a slider position.
  double PositionValue(int position) const;
  // The user drags the slider: the limits follow, inside 0..255.
  void SliderDragged(int minPosition, int maxPosition);
  // The drag ended: the spins show the (rounded) values under the handles.
  void SliderReleased();
  // The user edits a spin: its handle moves onto the value when it stays on its side of the
  // other spin. The limits wait for Stretch.
  void LovalSpinChanged(int value);
  void HivalspinChanged(int value);
  // "Растянуть": the spins become the limits and the slider's whole length, so a second
  // stretch narrows further. Refused (false, nothing changes) unless low is below high.
  bool Stretch();
  void Reset() { *this = HistogramStretch{}; }
  // Equal limits are parted by one before a render, and stay parted.
  void SeparateLimits();

  // The chart markers at the handles, on a chart of the given width.
  double LowMarkerX(double chartWidth) const { return double(MinPosition) / kScale * chartWidth; }
  double HighMarkerX(double chartWidth) const {
    return double(MaxPosition) / kScale * chartWidth - 1;
  }

 private:
  int PositionOf(int value) const;
};

// Contrast and brightness: the level spins and their sliders.
int ContrastLevel(int ContrastSlider);              // Round(c × 100)
int ContrastSliderForLevel(int Contrastlevel);      // Round(level × 2.5)
int BrightnessLevel(int BrightnessSlider);          // Round(value × 0.25)
int BrightnessSliderForLevel(int Brightnesslevel);  // Round(level × 4)

// The charts' series: bins 1..255 of a display histogram (257 counters), each the mean over
// the bins within radius that lie in 1..255. Entry 0 is unused.
std::array<double, 256> SmoothHistogram(const std::array<long, 257>& counts, int radius);

}  // namespace kalvinor
