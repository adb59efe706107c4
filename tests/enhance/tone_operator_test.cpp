// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "enhance/colour_hsv.h"
#include "enhance/tone_operator.h"

namespace kalvinor {
namespace {

// The straight-line tables: with them the curves pass values through.
AdjustTable StraightAdjust() {
  return HistogramAdjustTable(AdjustTable{}, 1);
}
std::vector<double> StraightTone() {
  std::vector<double> u(kToneTableSize);
  // Entry i holds i / 32000, so entry 32000 is 1.
  for (int i = 0; i < kToneTableSize; ++i) u[i] = i / 32000.0;
  return u;
}
std::vector<double> HalvingTone() {
  std::vector<double> u = StraightTone();
  for (double& v : u) v /= 2;
  return u;
}

// The helper sets the photoreceptor inputs in order: intensity, contrast, light adaptation, colour
// adaptation and the channel means.
ToneParameters Photoreceptor(double f, double m, double a, double c, ToneMeans means) {
  ToneParameters p;
  p.Intensity = f;
  p.Contrast = m;
  p.LightAdaptation = a;
  p.ColourAdaptation = c;
  p.Means = means;
  return p;
}

struct MonoCase {
  const char* name;
  bool logHist;
  double key;
  bool tonegraph;
  double in, out;
};

class ToneMono : public ::testing::TestWithParam<MonoCase> {};

// The operator is built from the parameters, the adjust table and the tone table; Mono maps one
// 0..255 value.
TEST_P(ToneMono, MapsKnownValues) {
  const MonoCase& c = GetParam();
  ToneParameters p;
  p.LogHist = c.logHist;
  p.Key = c.key;
  p.Tonegraph = c.tonegraph;
  const AdjustTable adjust = StraightAdjust();
  const std::vector<double> tone = HalvingTone();
  const ToneOperator op(p, adjust, tone);
  EXPECT_NEAR(op.Mono(c.in), c.out, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ToneMono,
    ::testing::Values(MonoCase{"LogKeyTenthAtWhite", true, 0.1, false, 255, 0.1 / 1.1 * 512},
                      MonoCase{"LogAtBlack", true, 0.1, false, 0, 0},
                      MonoCase{"LogLargeKeyClipsAtWhite", true, 10, false, 255, 255},
                      MonoCase{"LogThenToneCurve", true, 0.1, true, 255, 0.1 / 1.1 * 512 / 2},
                      MonoCase{"AdjustTableAtWhite", false, 0.1, false, 255, 255},
                      MonoCase{"AdjustTableInTheMiddle", false, 0.1, false, 127.5, 127.5},
                      MonoCase{"AdjustThenToneCurve", false, 0.1, true, 255, 127.5},
                      MonoCase{"AboveWhiteIsHeldFirst", false, 0.1, false, 400, 255},
                      MonoCase{"BelowBlackIsHeldFirst", true, 0.1, false, -30, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// With these parameters every grey maps to 127.5, whatever the means.
TEST(TonePhotoreceptor, NeutralGreyMapsToHalf) {
  const AdjustTable adjust = StraightAdjust();
  const std::vector<double> tone = StraightTone();
  const ToneOperator op(Photoreceptor(1, 1, 1, 0, {0.2, 0.3, 0.4, 0.3}), adjust, tone);
  for (double grey : {1.0, 60.0, 200.0, 255.0}) {
    double rgb[3] = {grey, grey, grey};
    op.Colour(rgb);
    for (double v : rgb) EXPECT_NEAR(v, 127.5, 1e-9) << grey;
  }
}

// Each channel, taken as a fraction of 255, becomes x / (x + 0.5) of 255. So 127.5 stays put, 255
// gives 1/1.5 of 255, and 25.5 gives 0.1/0.6 of 255.
TEST(TonePhotoreceptor, GlobalAdaptationCompressesAroundTheMean) {
  // Adapted to the image alone, a channel at the mean luminance maps to half, brighter ones
  // above, and the curve flattens towards white.
  const ToneMeans means{0.5, 0.5, 0.5, 0.5};
  const AdjustTable adjust = StraightAdjust();
  const std::vector<double> tone = StraightTone();
  const ToneOperator op(Photoreceptor(1, 1, 0, 0, means), adjust, tone);
  double rgb[3] = {127.5, 255, 25.5};
  op.Colour(rgb);
  EXPECT_NEAR(rgb[0], 127.5, 1e-9);
  EXPECT_NEAR(rgb[1], 1.0 / 1.5 * 255, 1e-9);
  EXPECT_NEAR(rgb[2], 0.1 / 0.6 * 255, 1e-9);
}

TEST(TonePhotoreceptor, ColourAdaptationUsesTheChannelItself) {
  // Full colour adaptation against the pixel: every non-zero channel maps to half.
  const AdjustTable adjust = StraightAdjust();
  const std::vector<double> tone = StraightTone();
  const ToneOperator op(Photoreceptor(1, 1, 1, 1, {}), adjust, tone);
  double rgb[3] = {200, 20, 90};
  op.Colour(rgb);
  for (double v : rgb) EXPECT_NEAR(v, 127.5, 1e-9);
}

// Negative, above-white and NaN channels come out finite and inside 0..255, and an all-black pixel
// stays exactly 0.
TEST(TonePhotoreceptor, OutOfRangeAndBlackInputsStayFinite) {
  const AdjustTable adjust = StraightAdjust();
  const std::vector<double> tone = StraightTone();
  const ToneOperator op(Photoreceptor(std::exp(-1.0), 0.53, 0.99, 0.001, {}), adjust, tone);
  double wild[3] = {-100, 300, NAN};
  op.Colour(wild);
  for (double v : wild) {
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 255);
  }
  double black[3] = {0, 0, 0};
  op.Colour(black);
  for (double v : black) EXPECT_EQ(v, 0);
}

// In colour, the tone curve maps the largest channel: 200 is halved to 100. The others are scaled
// by the same ratio, so 100 becomes 50 and 50 becomes 25. A grey keeps three equal channels.
TEST(ToneColourCurve, MapsTheValueAndKeepsHueAndSaturation) {
  ToneParameters p;
  p.Tonegraph = true;
  const AdjustTable adjust = StraightAdjust();
  const std::vector<double> tone = HalvingTone();
  const ToneOperator op(p, adjust, tone);
  double rgb[3] = {200, 100, 50};
  op.Colour(rgb);
  EXPECT_NEAR(rgb[0], 100, 0.2);
  EXPECT_NEAR(rgb[1], 50, 0.2);
  EXPECT_NEAR(rgb[2], 25, 0.2);
  double grey[3] = {180, 180, 180};
  op.Colour(grey);
  EXPECT_NEAR(grey[0], 90, 0.2);
  EXPECT_EQ(grey[0], grey[1]);  // no tint on grey
  EXPECT_EQ(grey[0], grey[2]);
}

// The two intensity checks fit exp(8 − 0.008 × RxSlider2): 1000 gives exp(0) = 1, and 1 gives
// exp(8 − 0.008). The key is copied from RxSpinEdit10 and the means pass through.
TEST(ToneParameters, FollowTheSliders) {
  ToneControls c;
  c.RxSlider1 = 2000;
  c.RxSlider2 = 1000;
  c.RxSlider3 = 1000;
  c.RxSlider4 = 1;
  c.RxSpinEdit10 = 0.7;
  const ToneParameters p = PrepareToneParameters(c, {0.1, 0.2, 0.3, 0.25});
  EXPECT_DOUBLE_EQ(p.Intensity, 1);
  EXPECT_NEAR(p.Contrast, 2000.0 / 2001 * 0.7 + 0.3, 1e-12);
  EXPECT_NEAR(p.LightAdaptation, 1000.0 / 1001, 1e-12);
  EXPECT_NEAR(p.ColourAdaptation, 1.0 / 1001, 1e-12);
  EXPECT_EQ(p.Key, 0.7);
  EXPECT_EQ(p.Means.Green, 0.2);
  c.RxSlider2 = 1;
  EXPECT_NEAR(PrepareToneParameters(c, {}).Intensity, std::exp(8 - 0.008), 1e-9);
}

// Switching tone mapping on sets RxSlider2 to 1125, which gives intensity exp(8 − 9) = exp(−1).
// RxSlider4 sets RxSpinEdit10 to a tenth of its value, so 50 gives 5, and 400 would give 40 but is
// capped at 10.
TEST(ToneControls, TogglingRestartsTheIntensityAndCouplesTheSpins) {
  ToneControls c;
  c.ActiveTonemap = true;
  c.ActiveTonemapClick();
  EXPECT_EQ(c.RxSlider2, 1125);
  EXPECT_EQ(c.RxSpinEdit8, 877);
  EXPECT_NEAR(c.RxSpinEdit5, 666 * 0.0015, 1e-12);
  EXPECT_NEAR(PrepareToneParameters(c, {}).Intensity, std::exp(-1.0), 1e-12);
  c.RxSlider4 = 50;
  c.RxSlider4Changed();
  EXPECT_DOUBLE_EQ(c.RxSpinEdit10, 5);
  c.RxSlider4 = 400;
  c.RxSlider4Changed();
  EXPECT_DOUBLE_EQ(c.RxSpinEdit10, 10);  // the spin's top
}

// Hue is in degrees and value is on the 0..255 scale. A grey has hue and saturation 0. Pure blue
// is at 240, (255, 0, 128) sits 128 × 60 / 255 below 360, and hue 360 converts back as red.
TEST(ColourHsv, RoundTripsColoursAndKnowsGrey) {
  const double colours[][3] = {{255, 0, 0},    {0, 255, 0},   {0, 0, 255},   {200, 100, 50},
                               {10, 200, 190}, {90, 20, 180}, {250, 250, 10}};
  for (const auto& c : colours) {
    const auto back = HsvToRgb(RgbToHsv(c[0], c[1], c[2]));
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(back[ch], c[ch], 1e-9);
  }
  const Hsv grey = RgbToHsv(70, 70, 70);
  EXPECT_EQ(grey.Hue, 0);
  EXPECT_EQ(grey.Saturation, 0);
  EXPECT_EQ(grey.Value, 70);
  EXPECT_NEAR(RgbToHsv(0, 0, 255).Hue, 240, 1e-12);
  EXPECT_NEAR(RgbToHsv(255, 0, 128).Hue, 360 - 128.0 * 60 / 255, 1e-12);
  const auto red = HsvToRgb({360, 1, 100});
  EXPECT_EQ(red[0], 100);
  EXPECT_EQ(red[1], 0);
}

}  // namespace
}  // namespace kalvinor
