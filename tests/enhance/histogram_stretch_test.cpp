// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "enhance/histogram_stretch.h"

namespace kalvinor {
namespace {

TEST(HistogramStretch, DragStretchAndDragAgain) {
  HistogramStretch s;
  s.SliderDragged(256, 768);
  EXPECT_DOUBLE_EQ(s.StretchLow, 63.75);
  EXPECT_DOUBLE_EQ(s.StretchHigh, 191.25);
  s.SliderReleased();
  EXPECT_EQ(s.LovalSpin, 64);
  EXPECT_EQ(s.Hivalspin, 191);

  ASSERT_TRUE(s.Stretch());
  EXPECT_EQ(s.StretchLow, 64);
  EXPECT_EQ(s.StretchHigh, 191);
  EXPECT_EQ(s.BaseLow, 64);
  EXPECT_EQ(s.BaseHigh, 191);
  EXPECT_EQ(s.MinPosition, 0);
  EXPECT_EQ(s.MaxPosition, 1024);

  // The slider now spans 64..191, so the middle of it is 127.5 for both ends.
  s.SliderDragged(512, 512);
  EXPECT_DOUBLE_EQ(s.StretchLow, 127.5);
  EXPECT_DOUBLE_EQ(s.StretchHigh, 127.5);
  s.SeparateLimits();
  EXPECT_DOUBLE_EQ(s.StretchLow, 127.5);
  EXPECT_DOUBLE_EQ(s.StretchHigh, 128.5);
}

TEST(HistogramStretch, SpinsMoveTheirHandleOntoTheirValue) {
  HistogramStretch s;
  s.SliderDragged(256, 768);  // limits away from the slider's base
  s.LovalSpinChanged(100);
  EXPECT_EQ(s.MinPosition, 402);  // 100 / 255 × 1024 = 401.6
  EXPECT_NEAR(s.PositionValue(s.MinPosition), 100, 0.2);
  s.HivalspinChanged(200);
  EXPECT_EQ(s.MaxPosition, 803);
  EXPECT_DOUBLE_EQ(s.StretchLow, 63.75);  // the limits wait for the stretch
  // A spin that would cross the other leaves its handle where it is.
  s.LovalSpinChanged(230);
  EXPECT_EQ(s.LovalSpin, 230);
  EXPECT_EQ(s.MinPosition, 402);
}

TEST(HistogramStretch, SpinsStayUsableAfterANarrowStretch) {
  HistogramStretch s;
  s.LovalSpin = 100;
  s.Hivalspin = 101;
  ASSERT_TRUE(s.Stretch());
  s.SliderDragged(300, 310);  // limits 0.3 apart
  s.HivalspinChanged(255);
  EXPECT_EQ(s.MaxPosition, 1024);  // held to the slider's end
}

TEST(HistogramStretch, StretchRefusesAnEmptyOrInvertedRange) {
  HistogramStretch s;
  s.SliderDragged(100, 900);
  s.LovalSpin = 150;
  s.Hivalspin = 150;
  const HistogramStretch before = s;
  EXPECT_FALSE(s.Stretch());
  s.Hivalspin = 20;
  EXPECT_FALSE(s.Stretch());
  EXPECT_EQ(s.StretchLow, before.StretchLow);
  EXPECT_EQ(s.BaseHigh, before.BaseHigh);
  EXPECT_EQ(s.MaxPosition, before.MaxPosition);
}

TEST(HistogramStretch, ResetAndMarkers) {
  HistogramStretch s;
  s.LovalSpin = 10;
  s.Hivalspin = 50;
  s.Stretch();
  s.SliderDragged(-5, 2000);  // a handle cannot leave the slider
  EXPECT_EQ(s.MinPosition, 0);
  EXPECT_EQ(s.MaxPosition, 1024);
  s.SliderDragged(256, 512);
  EXPECT_DOUBLE_EQ(s.LowMarkerX(400), 100);
  EXPECT_DOUBLE_EQ(s.HighMarkerX(400), 199);
  s.Reset();
  EXPECT_EQ(s.StretchLow, 0);
  EXPECT_EQ(s.StretchHigh, 255);
  EXPECT_EQ(s.BaseHigh, 255);
  EXPECT_EQ(s.MaxPosition, 1024);
  EXPECT_EQ(s.Hivalspin, 255);
}

TEST(ContrastBrightness, LevelsAndSliders) {
  EXPECT_EQ(ContrastSliderForLevel(100), 250);
  EXPECT_EQ(ContrastLevel(250), 100);
  EXPECT_EQ(ContrastSliderForLevel(5), 12);  // 12.5 to even
  EXPECT_EQ(BrightnessSliderForLevel(-10), -40);
  EXPECT_EQ(BrightnessLevel(-40), -10);
  EXPECT_EQ(BrightnessLevel(6), 2);  // 1.5 to even
}

TEST(SmoothHistogram, AveragesOnlyTheBinsInside) {
  std::array<long, 257> counts{};
  for (int i = 0; i < 257; ++i) counts[i] = i;
  counts[0] = 1000000;  // bin 0 never takes part
  const auto series = SmoothHistogram(counts, 5);
  EXPECT_DOUBLE_EQ(series[3], (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8) / 8.0);
  EXPECT_DOUBLE_EQ(series[100], 100);
  EXPECT_DOUBLE_EQ(series[255], (250 + 251 + 252 + 253 + 254 + 255) / 6.0);
  EXPECT_DOUBLE_EQ(SmoothHistogram(counts, 0)[7], 7);
}

}  // namespace
}  // namespace kalvinor
