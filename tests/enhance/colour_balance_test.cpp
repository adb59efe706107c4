// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "enhance/colour_balance.h"
#include "enhance/render_chain.h"

namespace kalvinor {
namespace {

// Histograms whose red, green and blue hold all their counts in one bin each.
RenderHistograms Peaks(int red, int green, int blue) {
  RenderHistograms h;
  h.Count[0][red] = 1000;
  h.Count[1][green] = 1000;
  h.Count[2][blue] = 1000;
  return h;
}

struct BalanceCase {
  const char* name;
  int red, green, blue;       // histogram peaks
  int redSlider, blueslider;  // offsets they were rendered with
  BalanceOffsets expected;
};

class AutoBalanceCases : public ::testing::TestWithParam<BalanceCase> {};

TEST_P(AutoBalanceCases, MovesRedAndBlueOntoGreen) {
  const BalanceCase& c = GetParam();
  EXPECT_EQ(AutoBalance(Peaks(c.red, c.green, c.blue), c.redSlider, c.blueslider), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoBalanceCases,
    ::testing::Values(
        BalanceCase{"InsideTheRange", 100, 120, 80, 0, 0, {20, 0, 40}},
        BalanceCase{"AddsToTheCurrentOffsets", 100, 120, 80, -5, 7, {15, 0, 47}},
        // R' = 100 - 200 - 30 = -130, B' = 10: all three move up by 30.
        BalanceCase{"RedBelowTheRange", 200, 100, 90, -30, 0, {-100, 30, 40}},
        BalanceCase{"BlueAboveTheRange", 100, 200, 60, 0, 0, {60, -40, 100}},
        // R' = 150, B' = -150: a spread of 300 cannot be kept; red is held at the top.
        BalanceCase{"SpreadWiderThanTheRange", 50, 200, 200, 0, -150, {100, 50, -100}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoBalance, EmptyRangesCountAsZero) {
  RenderHistograms h;
  h.Count[0][5] = h.Count[1][250] = h.Count[2][0] = 1000;  // all outside 15..240
  EXPECT_EQ(AutoBalance(h, 12, -8), (BalanceOffsets{12, 0, -8}));
  EXPECT_EQ(BalanceMean(h.Count[1]), 0);
}

// A tinted scene as the render counts it: each channel's value plus its offset, rounded.
RenderHistograms CountTinted(const BalanceOffsets& o) {
  RenderHistograms h;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const double grey = 130 + 60 * std::sin(x * 0.21) * std::cos(y * 0.13) + 20 * std::sin(x + y);
      const double value[3] = {0.8 * grey + o.Red, grey + o.Green, 0.6 * grey + 30 + o.Blue};
      for (int ch = 0; ch < 3; ++ch) ++h.Count[ch][HistogramIndex(value[ch])];
    }
  return h;
}

TEST(AutoBalance, NeutralisesATintedImage) {
  // The button renders twice with the balance on, so a second pass corrects what the first
  // moved into or out of the measured bins.
  BalanceOffsets offsets;
  for (int pass = 0; pass < 2; ++pass)
    offsets = AutoBalance(CountTinted(offsets), offsets.Red, offsets.Blue);
  const RenderHistograms balanced = CountTinted(offsets);
  const double green = BalanceMean(balanced.Count[1]);
  EXPECT_NEAR(BalanceMean(balanced.Count[0]), green, 1.0);
  EXPECT_NEAR(BalanceMean(balanced.Count[2]), green, 1.0);
  EXPECT_GT(offsets.Red, 10);  // red was weak
  EXPECT_EQ(offsets.Green, 0);
}

TEST(ColourWeights, MixerAndLumaFormula) {
  const ChannelWeights third = LrgbWeights(1, 1, 1);
  EXPECT_DOUBLE_EQ(third.Red, 1.0 / 3);
  EXPECT_DOUBLE_EQ(third.Green, 1.0 / 3);
  EXPECT_DOUBLE_EQ(third.Blue, 1.0 / 3);
  const ChannelWeights standard = LrgbWeights(299, 587, 114);
  EXPECT_DOUBLE_EQ(standard.Green, 0.587);
  const ChannelWeights held = LrgbWeights(0, -4, 2);  // below the sliders' 1
  EXPECT_DOUBLE_EQ(held.Blue, 0.5);
  const ChannelWeights luma = LumaWeights(0.3, 0, 0.1);
  EXPECT_DOUBLE_EQ(luma.Green, 0.000001);
  EXPECT_DOUBLE_EQ(luma.Red, 0.300001);
  EXPECT_EQ(kDefaultLumaWeights.Blue, 0.114);
}

}  // namespace
}  // namespace kalvinor
