// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "align/fft_workspace.h"

namespace kalvinor {
namespace {

// InitFFT leaves the planes as they were, so each test zeroes all Size² cells of both planes
// before setting its own values.
void ClearPlanes(FFTWorkspace& ws) {
  const int cells = ws.Size() * ws.Size();
  std::fill(ws.ReData(), ws.ReData() + cells, 0.f);
  std::fill(ws.ImData(), ws.ImData() + cells, 0.f);
}

TEST(FftSpectrumTest, DisplayGammaValues) {
  const auto& gamma = FFTWorkspace::DisplayGamma();
  EXPECT_DOUBLE_EQ(gamma[0], 0.0);
  EXPECT_NEAR(gamma[1000], 1.0, 1e-5);
  // Up to index 64 the curve is linear with a slope of 0.0045 per step, so index 64 gives 0.288;
  // above that a power curve takes over and rises to 1 at 1000.
  EXPECT_NEAR(gamma[64], 0.288, 1e-12);  // still on the linear part
  EXPECT_NEAR(gamma[65], 0.2924, 2e-4);  // first value of the power part
  EXPECT_TRUE(std::is_sorted(gamma.begin(), gamma.end()));
}

// Each case pairs a wavelength in nanometres with the RGB bytes expected for it.
struct WavelengthCase {
  double nm;
  std::array<uint8_t, 3> rgb;
};

class WavelengthTest : public ::testing::TestWithParam<WavelengthCase> {};

TEST_P(WavelengthTest, MapsToTheTableColour) {
  EXPECT_EQ(WavelengthToRGB(GetParam().nm), GetParam().rgb) << GetParam().nm;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WavelengthTest,
    ::testing::Values(WavelengthCase{531, {97, 255, 0}}, WavelengthCase{350, {0, 0, 0}},
                      WavelengthCase{380, {255, 0, 255}}, WavelengthCase{440, {0, 0, 255}},
                      WavelengthCase{490, {0, 255, 255}}, WavelengthCase{510, {0, 255, 0}},
                      WavelengthCase{580, {255, 255, 0}}, WavelengthCase{645, {255, 0, 0}},
                      WavelengthCase{780, {255, 0, 0}}, WavelengthCase{781, {0, 0, 0}},
                      WavelengthCase{635, {255, 57, 0}}));

// With only the zero frequency set, every ring from 1 to 255 stays at zero in both modes, and so
// does the maximum.
TEST(FftSpectrumTest, RadialProfileOfDcOnlySpectrumIsZero) {
  FFTWorkspace ws;
  ws.InitFFT(64);
  ClearPlanes(ws);
  ws.Re(0, 0) = 1000.f;
  for (int mode : {0, 1}) {
    ws.BuildRadialProfile(mode, 4);
    for (size_t b = 1; b < 256; ++b) ASSERT_EQ(ws.RadialProfile()[b], 0.f) << mode << " " << b;
    EXPECT_EQ(ws.RadialProfileMax(), 0.f);
  }
  ws.BuildRadialProfile(0, 4);
  // In mode 0, ring 0 also stays zero, which shows the DC cell is not counted in it.
  EXPECT_EQ(ws.RadialProfile()[0], 0.f);
}

TEST(FftSpectrumTest, RadialProfileAveragesEachRing) {
  FFTWorkspace ws;
  ws.InitFFT(64);
  ClearPlanes(ws);
  // Ring 0 holds the four cells at distance 1, plus the four at sqrt(2) (1.41 - 1 rounds to 0).
  ws.Re(1, 0) = 4.f;
  ws.Im(0, 63) = 2.f;
  ws.Re(2, 0) = 1.f;  // distance 2: ring 1
  ws.BuildRadialProfile(0, 0);
  const auto& p = ws.RadialProfile();
  // Magnitudes are divided by the largest non-DC magnitude plus 0.00001; here that is 4, and ring
  // 0 averages its eight cells, (4s + 2s) / 8.
  const float s = 1.f / (4.f + 0.00001f);
  EXPECT_NEAR(p[0], (4.f * s + 2.f * s) / 8.f, 1e-6);
  EXPECT_GT(p[1], 0.f);
  EXPECT_FLOAT_EQ(ws.RadialProfileMax(), std::max(p[0], p[1]));
  EXPECT_EQ(p[255], 0.f);

  // The visual weighting: ring 0 is pinned, the others scaled by the sensitivity curve.
  const float plain1 = p[1];
  ws.BuildRadialProfile(1, 4);
  // For ring 1 with a box of 64 and a second argument of 4, the weighting variable is (1 / 64) ×
  // 64 / 4 = 0.25.
  const double x = (1.0 / 64) * 64 / 4;
  EXPECT_FLOAT_EQ(ws.RadialProfile()[0], 0.000001f);
  EXPECT_NEAR(ws.RadialProfile()[1], std::pow(std::exp(-x), 1.3) * (x + 0.0192) * 2.6 * plain1,
              1e-6);
  EXPECT_FLOAT_EQ(ws.RadialProfileMax(), ws.RadialProfile()[1]);
}

TEST(FftSpectrumTest, SpectrumBitmapCentresZeroAndMarksTheMaximum) {
  FFTWorkspace ws;
  ws.InitFFT(32);
  ClearPlanes(ws);
  // Zero frequency is shifted to the centre, so cell (0, 0) lands at pixel (16, 16) and cell (3,
  // 2) at (19, 18).
  ws.Re(0, 0) = 0.5f;   // maximum: shown at the centre pixel
  ws.Re(1, 0) = 0.05f;  // g = 0.1, linear part of the curve
  ws.Re(3, 2) = 0.4f;   // g = 0.8: coloured
  Bitmap24 picture = ws.SpectrumBitmap(ws.ReData(), ws.ImData(), 1.0);
  ASSERT_EQ(picture.Width(), 32);
  ASSERT_EQ(picture.Height(), 32);
  const auto pixel = [&](int x, int y) {
    const uint8_t* p = picture.Row(y) + 3 * x;
    return std::array<int, 3>{p[2], p[1], p[0]};  // red, green, blue
  };
  EXPECT_EQ(pixel(16, 16), (std::array<int, 3>{0, 0, 255}));
  const auto& gamma = FFTWorkspace::DisplayGamma();
  // A magnitude of 0.05 over a maximum of 0.50001 indexes the gamma table at about 100, which is
  // drawn as equal grey bytes.
  const int hGrey = static_cast<int>(std::lrint(255 * gamma[std::lrint(1000 * 0.05 / 0.50001)]));
  EXPECT_EQ(pixel(17, 16), (std::array<int, 3>{hGrey, hGrey, hGrey}));
  const int hColour = static_cast<int>(std::lrint(255 * gamma[std::lrint(1000 * 0.4 / 0.50001)]));
  // At index 800 the value must exceed 150 before the pixel is expected to take WavelengthToRGB(h
  // + 380) instead of grey.
  ASSERT_GT(hColour, 150);
  const auto rgb = WavelengthToRGB(hColour + 380);
  EXPECT_EQ(pixel(19, 18), (std::array<int, 3>{rgb[0], rgb[1], rgb[2]}));
  // The corner pixel shows a magnitude of 0 and stays black.
  EXPECT_EQ(pixel(0, 0), (std::array<int, 3>{0, 0, 0}));

  // Without an imaginary plane the magnitude is |re|; contour bands blacken h = 0..19.
  ws.ContourLines = true;
  ws.Re(1, 0) = -0.05f;
  // The threshold is now 0.7, and the cell at 0.4 / 0.5 is drawn with only a blue byte of h
  // instead of its wavelength colour.
  picture = ws.SpectrumBitmap(ws.ReData(), nullptr, 0.7);
  EXPECT_EQ(pixel(16, 16), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(pixel(19, 18), (std::array<int, 3>{0, 0, hColour}));        // 0.4 / 0.5 ≥ 0.7
  EXPECT_EQ(pixel(17, 16), (std::array<int, 3>{hGrey, hGrey, hGrey}));  // h above the band
}

TEST(FftSpectrumTest, SpectrumBitmapOfEmptyPlaneIsBlack) {
  FFTWorkspace ws;
  ws.InitFFT(32);
  ClearPlanes(ws);
  // An all-zero spectrum must give a fully black picture rather than values from dividing by a
  // zero maximum.
  const Bitmap24 picture = ws.SpectrumBitmap(ws.ReData(), ws.ImData(), 1.0);
  EXPECT_TRUE(
      std::all_of(picture.Data(), picture.Data() + 32 * 32 * 3, [](uint8_t v) { return v == 0; }));
}

}  // namespace
}  // namespace kalvinor
