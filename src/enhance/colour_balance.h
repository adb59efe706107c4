// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

#include "enhance/wavelet_controls.h"

namespace kalvinor {

// The balance offsets of the sliders RedSlider, GreenSlider and blueslider, -100..100.
struct BalanceOffsets {
  int Red = 0, Green = 0, Blue = 0;
  bool operator==(const BalanceOffsets&) const = default;
};

// Mean bin of a display histogram over bins 15..240, so clipped shadows and highlights do not
// pull it; 0 when those bins are empty.
double BalanceMean(const std::array<long, kHistogramBins>& counts);

// Automatic balance from the render's histograms and the red and blue offsets they were made
// with: red and blue move onto green's mean. When that leaves a slider's range, all three move
// together to keep the differences, red first, then blue; a spread wider than the range cannot
// be kept and is held at the range's ends.
BalanceOffsets AutoBalance(const RenderHistograms& histograms, int RedSlider, int blueslider);

struct ChannelWeights {
  double Red = 0, Green = 0, Blue = 0;
};

// The LRGB mixer: each slider (1..1000) over the sum of the three.
ChannelWeights LrgbWeights(int RedLRGBslider, int GreenLRGBSlider, int BlueLRGBSlider);
// The luminance formula for alignment from its three spins; the tiny addend keeps a weight set
// to 0 from emptying the luminance altogether.
ChannelWeights LumaWeights(double RxSpinEdit1, double RxSpinEdit2, double RxSpinEdit3);
inline constexpr ChannelWeights kDefaultLumaWeights{0.299, 0.587, 0.114};

}  // namespace kalvinor
