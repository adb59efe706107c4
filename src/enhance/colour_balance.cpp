// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/colour_balance.h"

#include <algorithm>

#include "enhance/wavelet_kernels.h"

namespace kalvinor {

namespace {

// Limit of the balance sliders on both sides.
constexpr int kOffsetLimit = 100;

// For example, 130.4 becomes 100 and -7.6 becomes -8.
int Offset(double value) {
  return static_cast<int>(
      std::clamp(RoundEven(value), double(-kOffsetLimit), double(kOffsetLimit)));
}

// Moves all three so that `lead` comes back inside the range.
void ShiftInto(double lead, double (&all)[3]) {
  // The shift puts lead exactly on the nearest limit; for example, lead 130 moves all three by
  // -30. A lead inside the range moves nothing.
  double by = 0;
  if (lead > kOffsetLimit) by = kOffsetLimit - lead;
  if (lead < -kOffsetLimit) by = -kOffsetLimit - lead;
  for (double& v : all) v += by;
}

}  // namespace

double BalanceMean(const std::array<long, kHistogramBins>& counts) {
  double weighted = 0, total = 0;
  for (int i = 15; i <= 240; ++i) {
    weighted += double(i) * counts[i];
    total += counts[i];
  }
  // A histogram with no counts in bins 15..240 gives 0, because the divisor falls back to 1.
  return weighted / (total != 0 ? total : 1);
}

BalanceOffsets AutoBalance(const RenderHistograms& histograms, int RedSlider, int blueslider) {
  const double green = BalanceMean(histograms.Count[1]);
  // Red's new offset is the gap between the green and red means added to the offset in use. For
  // example, green mean 120, red mean 110 and RedSlider 5 give 15.
  const double red = green - BalanceMean(histograms.Count[0]) + RedSlider;
  const double blue = green - BalanceMean(histograms.Count[2]) + blueslider;
  // Only when both are strictly inside the range does green stay at 0.
  if (red > -kOffsetLimit && red < kOffsetLimit && blue > -kOffsetLimit && blue < kOffsetLimit)
    return {Offset(red), 0, Offset(blue)};
  // Green starts at 0 and moves with the others. For example, {130, 0, -20} becomes {100, -30,
  // -50}.
  double all[3] = {red, 0, blue};
  ShiftInto(all[0], all);
  // Blue's shift can push red back out, and Offset then clamps it. For example, {150, 0, -80}
  // becomes {100, -50, -130}, then {130, -20, -100}, and red is held at 100.
  ShiftInto(all[2], all);
  return {Offset(all[0]), Offset(all[1]), Offset(all[2])};
}

ChannelWeights LrgbWeights(int RedLRGBslider, int GreenLRGBSlider, int BlueLRGBSlider) {
  // The sliders start at 1, so the sum is never 0; values from elsewhere are held there too.
  const double r = std::max(RedLRGBslider, 1), g = std::max(GreenLRGBSlider, 1),
               b = std::max(BlueLRGBSlider, 1);
  const double sum = r + g + b;
  // The weights always sum to 1; for example, sliders 100, 100 and 200 give 0.25, 0.25 and 0.5.
  return {r / sum, g / sum, b / sum};
}

ChannelWeights LumaWeights(double RxSpinEdit1, double RxSpinEdit2, double RxSpinEdit3) {
  // The weights are not normalised: spins 0, 1, 0 give about 0.000001, 1.000001 and 0.000001.
  return {RxSpinEdit1 + 0.000001, RxSpinEdit2 + 0.000001, RxSpinEdit3 + 0.000001};
}

}  // namespace kalvinor
