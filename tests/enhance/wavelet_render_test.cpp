// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>

#include "support/scripted_ui.h"
#include "wavelet_test_support.h"

namespace kalvinor {
namespace {

// Bytes round half to even (2.5 → 2, 3.5 → 4) and clamp to 0..255; samples scale by 257 so 255
// becomes 65535; histogram indices also round half to even and are held at 256; NaN gives 0 in all
// three.
TEST(MappingChain, RoundingAndClampingHelpers) {
  const double nan = std::nan("");
  const std::pair<double, int> bytes[] = {{2.5, 2},     {3.5, 4},     {-0.4, 0},    {-7, 0},
                                          {254.4, 254}, {254.6, 255}, {1e300, 255}, {nan, 0}};
  for (const auto& [value, byte] : bytes) EXPECT_EQ(ByteOf(value), byte) << value;
  const std::pair<double, int> samples[] = {
      {1, 257}, {255, 65535}, {300, 65535}, {-1, 0}, {nan, 0}};
  for (const auto& [value, sample] : samples) EXPECT_EQ(SampleOf(value), sample) << value;
  const std::pair<double, int> bins[] = {{532, 256}, {255.7, 256}, {0.5, 0},
                                         {1.5, 2},   {-150, 0},    {nan, 0}};
  for (const auto& [value, bin] : bins) EXPECT_EQ(HistogramIndex(value), bin) << value;
}

struct NeutralCase {
  const char* name;
  bool colour;
  int method;
};

class NeutralRender : public ::testing::TestWithParam<NeutralCase> {};

// With the default settings and gamma 1, the rendered bytes must match the stack within a level
// and the 16-bit samples match it times 257.
TEST_P(NeutralRender, ReturnsTheStackUnchanged) {
  WaveletBench b;
  b.controls.Colourstack = GetParam().colour;
  b.controls.Convolvemethod = GetParam().method;
  b.MakeStack(96, 80, WaveletBench::Scene);
  // The start-up gamma table is the default curve, which bends by up to a level; only the power
  // law of gamma 1 is the identity this compares against.
  b.stage.Tools.Gamma1spinChange(1);
  ScriptedUi ui;
  ASSERT_EQ(b.stage.ProcessButtonClick(b.session, b.controls, &ui).reason(), "");
  EXPECT_EQ(ui.Status(2), "Расчет вейвлетов завершен");
  ASSERT_EQ(b.session.Wavelets.ProcessImage.Width(), 96);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 96; ++x) {
      const uint8_t* bgr = b.session.Wavelets.ProcessImage.Row(y) + x * 3;
      const uint16_t* rgb = b.session.Wavelets.HiBitImage.Row(y) + x * 3;
      for (int ch = 0; ch < 3; ++ch) {
        // The stack is indexed in RGB order but the bitmap is BGR, hence 2 − ch; mono reads
        // channel 1 for all three.
        const float v = b.session.Stack.StackSum[GetParam().colour ? ch : 1][x][y];
        ASSERT_NEAR(bgr[2 - ch], v, 1.0) << x << "," << y;
        ASSERT_NEAR(rgb[ch], v * 257, 3.0) << x << "," << y;
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, NeutralRender,
                         ::testing::Values(NeutralCase{"Mono", false, 0},
                                           NeutralCase{"Colour", true, 0},
                                           NeutralCase{"MonoGauss", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaveletRender, BoostingOneLayerRaisesTheEnergyOfThatBandOnly) {
  // Decompose, render with layer 3 doubled, decompose the result again and compare band by band.
  WaveletBench b;
  b.controls.Waveletscheme = 0;
  b.MakeStack(160, 160, WaveletBench::Scene);
  ASSERT_EQ(b.stage.ProcessButtonClick(b.session, b.controls).reason(), "");
  std::array<double, kLayerCount> before{};
  for (int n = 0; n < kLayerCount; ++n)
    before[n] = Energy(b.session.Wavelets.WaveletPlanes[n + 1][1], 160, 160);

  b.controls.Layerslider[2] = 20;
  ASSERT_EQ(b.stage.Layer1sliderChanged(b.session, b.controls).reason(), "");
  // Plane 0 holds the rendered result and planes 1 to 6 the layers; the boosted green result
  // becomes the new stack, NewStack loads it, and the slider goes back to 10 before the second
  // decomposition.
  T2dArrays boosted = b.session.Wavelets.WaveletPlanes[0][1];
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 160; ++x) b.session.Stack.StackSum[1][x][y] = boosted[x][y];
  b.stage.NewStack(b.stage.Stack());
  b.controls.Layerslider[2] = 10;
  ASSERT_EQ(b.stage.ProcessButtonClick(b.session, b.controls).reason(), "");
  // The bands of the scheme overlap, so the neighbouring layers take a smaller share; layers
  // two or more bands away stay nearly as they were.
  std::array<double, kLayerCount> ratio{};
  for (int n = 0; n < kLayerCount; ++n)
    ratio[n] = Energy(b.session.Wavelets.WaveletPlanes[n + 1][1], 160, 160) / before[n];
  EXPECT_GT(ratio[2], 1.6);
  for (int n : {1, 3}) EXPECT_LT(ratio[n], ratio[2] - 0.2) << "layer " << n + 1;
  for (int n : {0, 4, 5}) EXPECT_NEAR(ratio[n], 1.0, 0.2) << "layer " << n + 1;
}

// The geometry claims far more than the 64 × 48 stack; the render must still size itself from the
// stack.
TEST(WaveletRender, UsesTheStackSizeNotTheSessionsLiveGeometry) {
  WaveletBench b;
  b.MakeStack(64, 48, WaveletBench::Scene);
  b.session.Geometry.ImageWidth = 4000;  // what a live control might claim after the stack was made
  b.session.Geometry.ImageHeight = 4000;
  ASSERT_EQ(b.stage.ProcessButtonClick(b.session, b.controls).reason(), "");
  EXPECT_EQ(b.session.Wavelets.ProcessImage.Width(), 64);
  EXPECT_EQ(b.session.Wavelets.ProcessImage.Height(), 48);

  // A stack larger than the planes is refused before anything is touched.
  b.stage.NewStack(StackedImage{65, 48, 0, 255});
  // A copy of the shown image, so the refusal can be checked to leave it as it was.
  const Bitmap24 shown = b.session.Wavelets.ProcessImage;
  EXPECT_EQ(b.stage.ProcessButtonClick(b.session, b.controls).reason(),
            "The stacked image does not fit the image planes.");
  EXPECT_EQ(b.session.Wavelets.ProcessImage.Width(), shown.Width());
  b.stage.NewStack(StackedImage{});
  EXPECT_EQ(b.stage.Layer1sliderChanged(b.session, b.controls).reason(),
            "There is no stacked image to process.");
}

// One area placement: image width, area left edge, and columns of row 100 with whether each must
// be drawn; in the cases below an area at 86 spans 86..213 and is drawn on 90..209, one at 0 is
// drawn 0..123 since the image edge keeps no margin, and one at 72 on a 200 image draws 76..199.
struct MarginCase {
  const char* name;
  int width;
  int left;
  std::vector<std::pair<int, bool>> columns;  // column, drawn
};

class AreaMargin : public ::testing::TestWithParam<MarginCase> {};

// A flat stack of 100 with brightness +50 makes drawn pixels read 149 and undrawn ones 100 in row
// 100, inside the area that starts at row 36.
TEST_P(AreaMargin, InnerSidesKeepAnUndrawnMargin) {
  const MarginCase& c = GetParam();
  WaveletBench b;
  b.MakeStack(c.width, 200, [](int, int, int) { return 100.f; });
  b.session.ChangeProcessingArea(4);  // 128
  b.session.Geometry.AreaLeft = c.left;
  b.session.Geometry.AreaTop = 36;
  b.controls.BrightnessSlider = 200;  // +50: drawn pixels differ from the stack view
  ASSERT_EQ(b.stage.ProcessButtonClick(b.session, b.controls).reason(), "");
  for (const auto& [x, drawn] : c.columns) {
    const uint8_t g = b.session.Wavelets.ProcessImage.Row(100)[x * 3 + 1];
    // The start-up gamma curve through (128, 127) takes 100 to 99; the brightness adds 50.
    EXPECT_EQ(g, drawn ? 149 : 100) << "column " << x;
  }
}

// Margin 4 with the default spacing.
INSTANTIATE_TEST_SUITE_P(
    Areas, AreaMargin,
    ::testing::Values(
        MarginCase{"Interior", 300, 86, {{89, false}, {90, true}, {209, true}, {210, false}}},
        MarginCase{"AtOrigin", 300, 0, {{0, true}, {123, true}, {124, false}}},
        MarginCase{"TouchingRight", 200, 72, {{75, false}, {76, true}, {199, true}}},
        // The area ends one column short of the edge: that column was never computed.
        MarginCase{"OneShortOfRight", 200, 71, {{194, true}, {195, false}, {199, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WaveletRender, MappingToolsAndModes) {
  WaveletBench b;
  // Red is 0 and the other channels 50 + x, so at column 20 green is 70 before the 1.5 balance and
  // the green slider act on it, and both outputs must saturate.
  b.MakeStack(40, 30, [](int ch, int x, int) { return ch == 0 ? 0.f : 50.f + x; });
  b.controls.Colourstack = true;
  b.controls.Showred = false;
  b.controls.GreenSlider = 100;
  b.session.Weights.BalanceG = 1.5;
  b.stage.Tools.Stretch.StretchLow = b.stage.Tools.Stretch.StretchHigh = 0;
  ASSERT_EQ(b.stage.ProcessButtonClick(b.session, b.controls).reason(), "");
  EXPECT_EQ(b.stage.Tools.Stretch.StretchHigh, 1);  // equal limits are separated, and it stays so
  const uint8_t* bgr = b.session.Wavelets.ProcessImage.Row(10) + 20 * 3;
  EXPECT_EQ(bgr[2], 0);  // red hidden on screen
  EXPECT_EQ(bgr[1], 255);
  EXPECT_EQ(b.session.Wavelets.HiBitImage.Row(10)[20 * 3 + 1], 65535);
  long counted = 0;
  // Each of the 40 × 30 pixels lands in exactly one green bin.
  for (long n : b.stage.Histograms.Count[1]) counted += n;
  EXPECT_EQ(counted, 40 * 30);
  EXPECT_GT(b.stage.Histograms.Count[1][kHistogramBins - 1], 0);  // q up to 532, held at 256

  // LRGB: a black stack pixel carries offset × factor only.
  b.controls.LRGB2 = true;
  b.controls.RedSlider = 10;
  b.session.Weights.BalanceR = 1.2f;
  for (auto& plane : b.session.Stack.StackSum) plane[5][5] = 0.f;
  // The stack was changed in place, so the layers are marked stale to force a new decomposition.
  b.stage.LayersStale = true;
  ASSERT_EQ(b.stage.ProcessButtonClick(b.session, b.controls).reason(), "");
  // 12 is the red slider 10 times the red balance 1.2.
  EXPECT_EQ(b.session.Wavelets.ProcessImage.Row(5)[5 * 3 + 2], 12);
}

TEST(WaveletRender, MonoWritesThreeEqualSamples) {
  WaveletBench b;
  b.MakeStack(32, 32, WaveletBench::Scene);
  // Uneven slider values make the render differ from the stack, so the equal channels come from
  // mono mode itself.
  b.controls.Layerslider = {30, 5, 10, -20, 10, 10};
  ASSERT_EQ(b.stage.ProcessButtonClick(b.session, b.controls).reason(), "");
  for (int x = 0; x < 32; ++x) {
    const uint8_t* bgr = b.session.Wavelets.ProcessImage.Row(16) + x * 3;
    const uint16_t* rgb = b.session.Wavelets.HiBitImage.Row(16) + x * 3;
    EXPECT_TRUE(bgr[0] == bgr[1] && bgr[1] == bgr[2]);
    EXPECT_TRUE(rgb[0] == rgb[1] && rgb[1] == rgb[2]);
  }
  EXPECT_EQ(b.stage.Histograms.Count[0], b.stage.Histograms.Count[1]);
}

TEST(WaveletRender, SixteenBitResultKeepsMoreThanByteLevels) {
  WaveletBench b;
  // A ramp of 0.05 per column rises about 10 levels over 200 columns: few distinct bytes but many
  // more distinct 16-bit values.
  b.MakeStack(200, 10, [](int, int x, int) { return x * 0.05f + 100; });
  ASSERT_EQ(b.stage.ProcessButtonClick(b.session, b.controls).reason(), "");
  std::set<uint16_t> levels;
  std::set<uint8_t> bytes;
  for (int x = 0; x < 200; ++x) {
    levels.insert(b.session.Wavelets.HiBitImage.Row(5)[x * 3 + 1]);
    bytes.insert(b.session.Wavelets.ProcessImage.Row(5)[x * 3 + 1]);
  }
  EXPECT_GT(levels.size(), 5 * bytes.size());
}

TEST(WaveletRender, LayerMapShowsWhatALayerRemovesAndAdds) {
  WaveletBench b;
  // A single peak of 100 at (32, 32) on black; the map shows what layer 1 adds in green and
  // removes in red, and a point far away stays black.
  b.MakeStack(64, 64, [](int, int x, int y) { return x == 32 && y == 32 ? 100.f : 0.f; });
  ASSERT_EQ(b.stage.ProcessButtonClick(b.session, b.controls).reason(), "");
  ASSERT_EQ(b.stage.PaintLayerMap(b.session, 1).reason(), "");
  const uint8_t* peak = b.session.Wavelets.ProcessImage.Row(32) + 32 * 3;
  EXPECT_EQ(peak[1], 255);  // the layer adds the peak: green
  EXPECT_EQ(peak[2], 0);
  const uint8_t* ring = b.session.Wavelets.ProcessImage.Row(32) + 33 * 3;
  EXPECT_GT(ring[2], 0);  // and removes around it: red
  EXPECT_EQ(ring[1], 0);
  const uint8_t* far = b.session.Wavelets.ProcessImage.Row(5) + 50 * 3;
  EXPECT_EQ(far[0] + far[1] + far[2], 0);
  // There are six layers, so 7 is refused.
  EXPECT_NE(b.stage.PaintLayerMap(b.session, 7).reason(), "");
}

}  // namespace
}  // namespace kalvinor
