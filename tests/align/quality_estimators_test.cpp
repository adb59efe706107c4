// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "align/align_state.h"
#include "align/fft_workspace.h"
#include "align/quality_estimator.h"
#include "align/quality_jpeg.h"
#include "align/quality_pixels.h"
#include "align/quality_spectrum.h"
#include "common/form_settings.h"
#include "common/session.h"
#include "support/scripted_ui.h"

namespace kalvinor {
namespace {

// Each case gives the (a, b) inputs of MakeSpectrumBand and the expected first ring, last ring and
// last ring counted in the total.
struct BandCase {
  const char* name;
  int a, b;
  int first, last, totalLast;
};

class SpectrumBandTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(SpectrumBandTest, RingsOfTheBand) {
  const BandCase& c = GetParam();
  const SpectrumBand band = MakeSpectrumBand(c.a, c.b);
  EXPECT_EQ(band.First, c.first) << c.name;
  EXPECT_EQ(band.Last, c.last) << c.name;
  EXPECT_EQ(band.TotalLast, c.totalLast) << c.name;
}

// The cases show the rule. The first ring is a + 1 and the last is a + b − 1, so 12/5 gives rings
// 13..16. A band starting at or below 50 is cut at 50, and no band goes past 254. TotalLast is 50,
// or the band's own last ring when that lies further out. Width 1 gives last < first, which is an
// empty band.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpectrumBandTest,
    ::testing::Values(BandCase{"classic 12/5: rings 13-16", 12, 5, 13, 16, 50},
                      BandCase{"visual 20: 21-59 cut at 50", 20, 60 - 20, 21, 50, 50},
                      BandCase{"classic 48/5: cut at 50", 48, 5, 49, 50, 50},
                      BandCase{"band beyond ring 50 keeps its rings", 60, 5, 61, 64, 64},
                      BandCase{"far band stops at ring 254", 250, 50, 251, 254, 254},
                      BandCase{"width 1 holds no ring", 12, 1, 13, 12, 50}));

// With profile[i] = i, the total over rings 0..50 is 1275 and the band sum for 13..16 is 58.
// Passing true returns the raw band sum instead of the ratio.
TEST(QualitySpectrumTest, BandQualityIsBandOverTotal) {
  std::array<float, 256> profile{};
  for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<float>(i);
  const SpectrumBand band = MakeSpectrumBand(12, 5);
  const double total = 50.0 * 51.0 / 2.0;  // rings 0..50 only
  const double sum = 13 + 14 + 15 + 16;
  EXPECT_NEAR(SpectrumBandQuality(profile, band, false), sum / (total + 1e-10), 1e-12);
  EXPECT_DOUBLE_EQ(SpectrumBandQuality(profile, band, true), sum);
  // An all-zero profile gives 0, because the 1e-10 added to the total avoids 0/0.
  EXPECT_EQ(SpectrumBandQuality(std::array<float, 256>{}, band, false), 0.0);
}

// A row-major n × n plane from a function of (x, y).
template <typename F>
std::vector<float> Plane(int n, F f) {
  // The size is computed in size_t, so a 512 × 512 plane does not depend on int multiplication.
  std::vector<float> plane(static_cast<size_t>(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) plane[static_cast<size_t>(y) * n + x] = static_cast<float>(f(x, y));
  return plane;
}

TEST(QualityPixelsTest, DeviationIsTheSampleStandardDeviation) {
  const int n = 32;
  const auto alternating = Plane(n, [](int x, int y) { return (x + y) % 2 ? 1.0 : -1.0; });
  // The ±1 checkerboard has mean 0 and a squared sum of 1024 over 1024 cells. Dividing by n − 1 =
  // 1023 gives sqrt(1024/1023), which proves the sample divisor.
  EXPECT_NEAR(DeviationQuality(alternating.data(), n), std::sqrt(1024.0 / 1023.0), 1e-9);
  // A large offset would cancel catastrophically in a single-precision one-pass sum.
  const auto offset = Plane(512, [](int x, int y) { return 20000.0 + ((x + y) % 2 ? 0.5 : -0.5); });
  EXPECT_NEAR(DeviationQuality(offset.data(), 512), 0.5, 1e-5);
  const auto flat = Plane(n, [](int, int) { return 0.0; });
  EXPECT_EQ(DeviationQuality(flat.data(), n), 0.0);
}

TEST(QualityPixelsTest, GradientSumVisitsTheTwoHalfRanges) {
  const int n = 8;
  // A unit ramp along x: every visited cell contributes 1 (times W² / 255²).
  const auto ramp = Plane(n, [](int x, int) { return x; });
  // x, y in {0, 1, 2} ∪ {4, 5, 6}: 36 cells.
  EXPECT_NEAR(GradientSum(ramp.data(), n, n, 1, 1.0), 36.0 / 65025.0, 1e-15);
  // The weight enters squared: weight 3 turns the 36 unit cells into 9 × 36 / 65025.
  EXPECT_NEAR(GradientSum(ramp.data(), n, n, 1, 3.0), 9 * 36.0 / 65025.0, 1e-15);
  // A step between columns 3 and 4 lies in the band left of the middle, which is not visited.
  const auto step = Plane(n, [](int x, int) { return x < 4 ? 0.0 : 100.0; });
  EXPECT_EQ(GradientSum(step.data(), n, n, 1, 1.0), 0.0);
  // Order 2 reaches two cells: x, y in {0, 1} ∪ {4, 5}, each difference 2.
  EXPECT_NEAR(GradientSum(ramp.data(), n, n, 2, 1.0), 16 * 4.0 / 65025.0, 1e-15);
}

// GradientWeight(k, pix) adds up the first k entries of pix, so order 2 gives 0 + 1 and order 3
// gives 0 + 1 + 1.
TEST(QualityPixelsTest, GradientWeightSumsTheFirstWeights) {
  const std::array<double, 3> pix = {0, 1, 1};
  EXPECT_EQ(GradientWeight(1, pix), 0.0);
  EXPECT_EQ(GradientWeight(2, pix), 1.0);
  EXPECT_EQ(GradientWeight(3, pix), 2.0);
  EXPECT_EQ(GradientWeight(5, pix), 2.0);  // no controls beyond the third weight
}

TEST(QualityPixelsTest, LocalContrastIsRelativeDeviationFromBlockMeans) {
  const int n = 32;
  // Each 8 × 8 block alternates ±5 around its own level: deviation 5 everywhere.
  const auto blocks =
      Plane(n, [](int x, int y) { return (x / 8) * 10.0 + ((x + y) % 2 ? 5.0 : -5.0); });
  // Each block deviates by 5 around its own level, and dividing by the frame mean of 50 gives 0.1.
  EXPECT_NEAR(LocalContrastQuality(blocks.data(), n, 50.f), 5.0 / 50.0, 1e-9);
  // Level steps between blocks are not local contrast.
  const auto levels = Plane(n, [](int x, int y) { return (x / 8) * 10.0 + (y / 8) * 3.0; });
  EXPECT_NEAR(LocalContrastQuality(levels.data(), n, 50.f), 0.0, 1e-9);
  // A black frame is measured against a mean of 1, not divided by nearly zero.
  EXPECT_NEAR(LocalContrastQuality(blocks.data(), n, 0.000001f), 5.0, 1e-9);
  // The largest box is fully covered without overrunning anything.
  const auto large = Plane(512, [](int x, int y) { return (x + y) % 2 ? 2.0 : -2.0; });
  // On the 512-pixel box, a ±2 checkerboard over a mean of 100 gives 2 / 100 = 0.02.
  EXPECT_NEAR(LocalContrastQuality(large.data(), 512, 100.f), 0.02, 1e-9);
}

TEST(QualityPixelsTest, ShrinkPlaneAveragesAreas) {
  const auto ramp = Plane(4, [](int x, int y) { return x + 4 * y; });
  std::vector<float> out;
  // Shrinking 4 to 2 averages each 2×2 block, so out[0] = (0 + 1 + 4 + 5) / 4 = 2.5.
  ShrinkPlane(ramp, 4, 4, 2, out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_FLOAT_EQ(out[0], (0 + 1 + 4 + 5) / 4.f);
  EXPECT_FLOAT_EQ(out[3], (10 + 11 + 14 + 15) / 4.f);
  // Fractional footprints (64 → 21) keep a constant constant and the mean unchanged.
  const auto wave =
      Plane(64, [](int x, int y) { return 100 + 50 * std::sin(x * 0.3) * std::cos(y * 0.2); });
  // Shrinking 64 to 21 gives each output cell about 3.05 input pixels, so the cells take
  // fractional shares of pixels at their edges.
  ShrinkPlane(wave, 64, 64, 21, out);
  ASSERT_EQ(out.size(), 21u * 21u);
  const double before = std::accumulate(wave.begin(), wave.end(), 0.0) / wave.size();
  const double after = std::accumulate(out.begin(), out.end(), 0.0) / out.size();
  EXPECT_NEAR(after, before, 1e-3);
  const auto flat = Plane(64, [](int, int) { return 7.0; });
  ShrinkPlane(flat, 64, 64, 21, out);
  for (float v : out) ASSERT_NEAR(v, 7.f, 1e-5);
}

TEST(QualityPixelsTest, WindowSamplesTakeLuminanceOrGreen) {
  Bitmap24 bitmap(2, 1);
  bitmap.SetPixel(0, 0, 100, 50, 10);
  bitmap.SetPixel(1, 0, 0, 200, 0);
  std::vector<float> samples;
  WindowSamples(bitmap, WindowSampling{}, samples);
  // By default the green byte is taken as the sample, giving 50 and 200.
  EXPECT_EQ(samples, (std::vector<float>{50.f, 200.f}));
  WindowSampling colour;
  colour.Colour = true;
  WindowSamples(bitmap, colour, samples);
  // In colour mode the sample is the weighted sum 0.299 R + 0.587 G + 0.114 B, here 29.9 + 29.35 +
  // 1.14 = 60.39.
  EXPECT_NEAR(samples[0], 100 * 0.299 + 50 * 0.587 + 10 * 0.114, 1e-4);
}

// Grey noise drawn uniformly from 128 ± amplitude. The fixed seed makes every run draw the same
// image.
Bitmap24 NoiseBitmap(int n, int amplitude, unsigned seed) {
  Bitmap24 bitmap(n, n);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> value(128 - amplitude, 128 + amplitude);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const auto v = static_cast<uint8_t>(value(rng));
      bitmap.SetPixel(x, y, v, v, v);
    }
  return bitmap;
}

TEST(QualityJpegTest, DetailCompressesWorse) {
  Bitmap24 flat(64, 64);
  flat.Fill(90);
  // JpegSizeQuality returns the encoded size in bytes at the given JPEG quality.
  const size_t flatSize = JpegSizeQuality(flat, 60);
  const size_t noiseSize = JpegSizeQuality(NoiseBitmap(64, 60, 1), 60);
  EXPECT_GT(flatSize, 100u);  // headers and tables at least
  EXPECT_GT(noiseSize, 2 * flatSize);
  // Quality 95 keeps more detail than quality 60, so the same noise encodes larger.
  EXPECT_GT(JpegSizeQuality(NoiseBitmap(64, 60, 1), 95), noiseSize);
  EXPECT_EQ(JpegSizeQuality(Bitmap24(), 60), 0u);
}

TEST(QualityEstimatorTest, UniformWindowGradesZero) {
  FFTWorkspace ws;
  ws.InitFFT(64);
  Bitmap24 window(64, 64);
  window.Fill(77);
  ScriptedUi ui;
  // Compress and Plugin are left out of this list. Every listed method must grade the flat window
  // exactly 0 and raise no message.
  for (QualityMethod method :
       {QualityMethod::Classic, QualityMethod::Visual, QualityMethod::LocalContrast,
        QualityMethod::Gradient, QualityMethod::Deviation}) {
    std::fill(ws.ReData(), ws.ReData() + 64 * 64, 0.f);  // the window minus its mean
    std::fill(ws.ImData(), ws.ImData() + 64 * 64, 0.f);
    QualitySettings settings;
    settings.Method = method;
    QualityEstimator estimator(settings);
    const auto q = estimator.Grade(ws, 77.f, window, false, ui);
    ASSERT_TRUE(q.has_value());
    EXPECT_EQ(*q, 0.0) << static_cast<int>(method);
  }
  EXPECT_TRUE(ui.Messages().empty());
}

// FOMspin is the gradient order. With order 1, the only weight used is Pix[0] = 0, so the grade is
// exactly 0.
TEST(QualityEstimatorTest, GradientWithZeroWeightGradesZero) {
  FFTWorkspace ws;
  ws.InitFFT(32);
  const Bitmap24 window = NoiseBitmap(32, 100, 5);
  std::vector<float> samples;
  WindowSamples(window, WindowSampling{}, samples);
  std::copy(samples.begin(), samples.end(), ws.ReData());
  QualitySettings settings;
  settings.FOMspin = 1;
  settings.Pix = {0, 1, 1};
  ScriptedUi ui;
  QualityEstimator estimator(settings);
  EXPECT_EQ(estimator.Grade(ws, 0.f, window, false, ui), 0.0);
  settings.FOMspin = 9;  // clamped to order 5: weights 0 + 1 + 1
  QualityEstimator widest(settings);
  // With the order clamped to 5, the weights sum to 2 and the noise window gives a positive grade.
  EXPECT_GT(*widest.Grade(ws, 0.f, window, false, ui), 0.0);
}

TEST(QualityEstimatorTest, SettingsFromTheForm) {
  FormSettings form;
  AlignControls controls;
  Session session;
  // Combo index 1 selects the Visual method.
  form.QualityMethodCombo_ItemIndex = 1;
  form.QualityFilter_Value = 20;
  form.Compresfactor_Value = 75;
  // Colourstack and LumaWeightR are carried into the sampling settings, not into the method.
  form.Colourstack_Checked = true;
  controls.CentralHVS_Value = 7;
  session.Weights.LumaWeightR = 0.5f;
  const QualitySettings s = QualitySettingsFromForm(form, controls, session);
  EXPECT_EQ(s.Method, QualityMethod::Visual);
  EXPECT_EQ(s.QualityFilter, 20);
  EXPECT_EQ(s.Compresfactor, 75);
  EXPECT_EQ(s.CentralHVS, 7);
  EXPECT_TRUE(s.Sampling.Colour);
  EXPECT_EQ(s.Sampling.WeightR, 0.5f);
  // Both index 7 and −1 map to the Gradient method.
  EXPECT_EQ(QualityMethodFromIndex(7), QualityMethod::Gradient);
  EXPECT_EQ(QualityMethodFromIndex(-1), QualityMethod::Gradient);
  EXPECT_STREQ(kQualityMethods[5].Status, "Current Filter: STD");

  const BandMarker marker = QualityBandMarker(QualitySettings{});
  // Default settings place the band marker at 88 with width 40.
  EXPECT_EQ(marker.Left, 88);  // (12 - 1) × 0.02 × 400
  EXPECT_EQ(marker.Width, 40);
}

// CopyWindowBitmap copies a square window of the given side whose top-left corner is at the given
// frame coordinates. Pixels outside the frame come out black.
TEST(QualityEstimatorTest, WindowBitmapOutsideTheFrameIsBlack) {
  Bitmap24 frame(10, 10);
  frame.Fill(200);
  Bitmap24 window;
  CopyWindowBitmap(frame, -4, 6, 8, window);
  ASSERT_EQ(window.Width(), 8);
  // In the window, column 3 maps to frame x = −1, which lies outside the frame.
  EXPECT_EQ(window.Row(0)[3 * 3], 0);    // x = -1
  EXPECT_EQ(window.Row(0)[3 * 4], 200);  // x = 0, y = 6
  EXPECT_EQ(window.Row(3)[3 * 4], 200);  // y = 9
  EXPECT_EQ(window.Row(4)[3 * 4], 0);    // y = 10
  // A window lying wholly outside the frame is entirely black; byte 21 of row 7 belongs to window
  // pixel 7.
  CopyWindowBitmap(frame, 20, 20, 8, window);
  EXPECT_EQ(window.Row(7)[21], 0);
}

}  // namespace
}  // namespace kalvinor
