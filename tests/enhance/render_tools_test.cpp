// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>

#include "enhance/tone_tables.h"
#include "wavelet_test_support.h"

namespace kalvinor {
namespace {

TEST(RenderTools, StartUpGammaTableIsTheDefaultCurve) {
  const RenderTools tools;
  EXPECT_EQ(tools.GammaTable, GammaTableFromCurve(MakeTonalCurve().Spline()));
  EXPECT_NEAR(tools.GammaTable[15059], 0.498, 0.001);  // 127 / 255 at input 128
  EXPECT_EQ(tools.GammaTable[32000], 1.0);
  ASSERT_EQ(tools.ToneTable.size(), size_t(kToneTableSize));
}

TEST(RenderTools, PowerLawRulesUntilTheCurveIsEditedAndReturnsWhenToneMappingEnds) {
  RenderTools tools;
  tools.Gamma1spinChange(2);
  EXPECT_NEAR(tools.GammaTable[7500], 0.5, 1e-5);
  tools.GammaCurve.Move(1, 128, 64);
  tools.GammaCurveChanged();
  EXPECT_GT(tools.GammaTable[15059], 0.7);
  tools.Tone.ActiveTonemap = true;
  tools.ActiveTonemapClick();
  EXPECT_GT(tools.GammaTable[15059], 0.7);  // switching on keeps the drawn curve
  tools.Tone.ActiveTonemap = false;
  tools.ActiveTonemapClick();
  EXPECT_NEAR(tools.GammaTable[7500], 0.5, 1e-5);
  tools.Gamma1spinChange(0);  // refused: counts as 1
  EXPECT_EQ(tools.Gamma1spin, 1);
}

// A stack rendered with the identity gamma table, so the tone operator sees the stack's values.
struct ToneBench : WaveletBench {
  ToneBench(bool colour, const Formula& value) {
    controls.Colourstack = colour;
    MakeStack(64, 8, value);
    stage.Tools.Gamma1spinChange(1);
    stage.Tools.Tone.ActiveTonemap = true;
    stage.Tools.Tone.LogHist = true;
    stage.Tools.Tone.RxSpinEdit10 = 0.5;
  }
};

TEST(RenderTone, MonoToneIsMadeAtRenderTimeFromTheControlsAndKeepsSixteenBitLevels) {
  // A gentle ramp: 16 input levels over 64 columns.
  ToneBench b(false, [](int, int x, int) { return 100.f + x * 0.25f; });
  ASSERT_EQ(b.stage.ProcessButtonClick(b.session, b.controls).reason(), "");
  std::set<uint16_t> samples;
  std::set<uint8_t> bytes;
  for (int x = 0; x < 64; ++x) {
    const double v = b.session.Stack.StackSum[1][x][4];
    const double k = v * 0.5 / 255;
    const double toned = k / (k + 1) * 512;
    const uint16_t g16 = b.session.Wavelets.HiBitImage.Row(4)[x * 3 + 1];
    EXPECT_NEAR(g16, toned * 257, 257 * 0.02) << x;
    EXPECT_EQ(b.session.Wavelets.ProcessImage.Row(4)[x * 3], ByteOf(toned)) << x;
    samples.insert(g16);
    bytes.insert(b.session.Wavelets.ProcessImage.Row(4)[x * 3]);
  }
  // The curve compresses the ramp into a dozen bytes; the 16-bit result still tells every
  // column apart, which a byte-rounded input to the operator could not.
  EXPECT_LT(bytes.size(), 16u);
  EXPECT_EQ(samples.size(), 64u);

  b.stage.Tools.Tone.ActiveTonemap = false;
  ASSERT_EQ(b.stage.Layer1sliderChanged(b.session, b.controls).reason(), "");
  EXPECT_EQ(b.session.Wavelets.ProcessImage.Row(4)[63 * 3],
            ByteOf(b.session.Stack.StackSum[1][63][4]));
}

TEST(RenderTone, ColourToneCurveKeepsHueAndLrgbHasNone) {
  ToneBench b(true, [](int ch, int x, int) { return 2.f + x * 3.5f + ch; });
  b.stage.Tools.Tone.Tonegraph = true;
  ASSERT_EQ(b.stage.ProcessButtonClick(b.session, b.controls).reason(), "");
  const uint8_t* bgr = b.session.Wavelets.ProcessImage.Row(4) + 40 * 3;
  EXPECT_LT(bgr[2], 120);  // 142 on the way in, lowered by the logarithmic curve
  EXPECT_LE(bgr[2], bgr[1]);
  EXPECT_LE(bgr[1], bgr[0]);

  b.controls.LRGB2 = true;
  b.stage.LayersStale = true;
  ASSERT_EQ(b.stage.ProcessButtonClick(b.session, b.controls).reason(), "");
  EXPECT_GT(b.session.Wavelets.ProcessImage.Row(4)[40 * 3 + 1], 135);
}

TEST(RenderStretch, FractionalLimitsFromTheRangeSliderReachTheRender) {
  // A narrow range, where limits held to whole numbers would move every byte by tens.
  WaveletBench b;
  b.MakeStack(16, 4, [](int, int x, int) { return 1.f + x * 0.5f; });
  b.stage.Tools.Gamma1spinChange(1);
  b.stage.Tools.Stretch.SliderDragged(4, 36);
  const double low = 4 * 255 / 1024.0, high = 36 * 255 / 1024.0;
  ASSERT_EQ(b.stage.ProcessButtonClick(b.session, b.controls).reason(), "");
  for (int x = 0; x < 16; ++x) {
    const double t = (1 + x * 0.5 - low) / (high - low) * 255;
    EXPECT_NEAR(b.session.Wavelets.ProcessImage.Row(2)[x * 3], ByteOf(t), 1) << x;
  }
}

}  // namespace
}  // namespace kalvinor
