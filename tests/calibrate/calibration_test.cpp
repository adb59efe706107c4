// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "calibrate/calibration.h"
#include "calibrate/master_frames.h"
#include "calibrate_test_support.h"

namespace kalvinor {
namespace {

using testing::MakePlanes;
using testing::Uniform;

constexpr int kW = 6, kH = 4;

// A flat of mean 100 whose pixel (2, 1) sees `pixel` (its neighbour makes up the mean),
// normalised as loaded.
ColourPlanes FlatWith(float pixel) {
  ColourPlanes flat = MakePlanes(kW, kH, [&](int, int x, int y) {
    return y != 1 || x < 2 || x > 3 ? 100.f : x == 2 ? pixel : 200.f - pixel;
  });
  {
    const Status made = MakeMasterFlat(flat, nullptr);
    EXPECT_TRUE(made.ok()) << made.reason();
  }
  return flat;
}

struct ApplyCase {
  const char* name;
  float darkBytes;  // dark at (2, 1) in 8-bit units (0: no dark)
  float flatPixel;  // flat at (2, 1) where the rest is 100 (0: no flat)
  float value;      // 8-bit-scale value at (2, 1)
  bool blurbox;
  float expected;
};

class CalibratorApply : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(CalibratorApply, TakesOffBiasThenDarkThenFlat) {
  const ApplyCase& c = GetParam();
  CalibrationFrames frames;
  frames.dark = MakePlanes(
      kW, kH, [&](int, int x, int y) { return x == 2 && y == 1 ? c.darkBytes * 257 : 0.f; });
  if (c.flatPixel > 0) frames.flat = FlatWith(c.flatPixel);
  CalibrationUse use;
  use.dark = c.darkBytes > 0;
  use.flat = c.flatPixel > 0;
  use.blurbox = c.blurbox;
  use.bias = 49.5;  // rounds to 50, halves to even
  const Calibrator calibrate(frames, use, kW, kH);
  EXPECT_FLOAT_EQ(calibrate.Apply(c.value, 2, 1), c.expected);
  float row[kW] = {c.value, c.value, c.value, c.value, c.value, c.value};
  calibrate.ApplyRow(row, kW, 0, 1);
  EXPECT_FLOAT_EQ(row[2], calibrate.Apply(c.value, 2, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalibratorApply,
    ::testing::Values(
        // A dark of 20 takes 100 to 80; a flat pixel twice the mean halves 120.
        ApplyCase{"Dark", 20, 0, 100, false, 80}, ApplyCase{"Flat", 0, 200, 120, false, 60},
        ApplyCase{"DarkThenFlat", 20, 200, 120, false, 50},
        // Bias first, not below 0, then the dark: the result may go below 0.
        ApplyCase{"BiasThenDark", 20, 0, 100, true, 30},
        ApplyCase{"BiasFloorsAtZero", 20, 0, 40, true, -20},
        // A dead flat pixel is left alone instead of multiplying the frame by 100000.
        ApplyCase{"DeadFlatPixel", 0, 0.001f, 120, false, 120}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Calibrator, SixteenBitValuesTakeTheDarkAsItIs) {
  CalibrationFrames frames;
  frames.dark = Uniform(kW, kH, 5140);
  CalibrationUse use;
  use.dark = true;
  use.stepsPerUnit = 1;
  EXPECT_FLOAT_EQ(Calibrator(frames, use, kW, kH).Apply(30000, 0, 0), 24860);
}

TEST(Calibrator, LuminanceTakesTheDarkInTheSameMix) {
  CalibrationFrames frames;
  frames.dark = MakePlanes(kW, kH, [](int c, int, int) { return (c + 1) * 10.f * 257; });
  frames.flat = MakePlanes(kW, kH, [](int c, int, int) { return c == 1 ? 2.f : 1.f; });
  CalibrationUse use;
  use.dark = use.flat = true;
  use.mix = {0.25f, 0.5f, 0.25f};
  const Calibrator calibrate(frames, use, kW, kH);
  // Dark 0.25·10 + 0.5·20 + 0.25·30 = 20; flat 0.25·1 + 0.5·2 + 0.25·1 = 1.5.
  EXPECT_FLOAT_EQ(calibrate.Apply(50, 3, 3), 20);
}

TEST(ColourCalibrator, EachChannelTakesItsOwnPlanes) {
  CalibrationFrames frames;
  frames.dark = MakePlanes(kW, kH, [](int c, int, int) { return (c + 1) * 257.f; });
  frames.flat = MakePlanes(kW, kH, [](int c, int, int) { return c + 1.f; });
  const ColourCalibrator calibrate(frames, true, true, kHiBitPerByte, kW, kH);
  float r = 13, g = 14, b = 15;
  calibrate.ApplyRow(&r, &g, &b, 1, 5, 3);
  EXPECT_FLOAT_EQ(r, 12);
  EXPECT_FLOAT_EQ(g, 6);
  EXPECT_FLOAT_EQ(b, 4);
}

TEST(Calibrator, FramesOfAnotherSizeAreLeftOut) {
  CalibrationFrames frames;
  frames.dark = Uniform(kW, kH, 257 * 10);
  frames.flat = Uniform(kW + 1, kH, 2);
  CalibrationUse use;
  use.dark = use.flat = true;
  const Calibrator matching(frames, use, kW, kH);
  EXPECT_TRUE(matching.DarkOn());
  EXPECT_FALSE(matching.FlatOn());
  const Calibrator other(frames, use, kW, kH + 1);
  EXPECT_FALSE(other.Active());
  EXPECT_EQ(other.Apply(77, 0, 0), 77);
}

// A row of the alignment box or an optimizer window reaching past the frame: cells outside keep
// their value.
TEST(Calibrator, RowReadsOnlyInsideTheFrame) {
  CalibrationFrames frames;
  frames.dark = MakePlanes(kW, kH, [](int, int x, int y) { return float(10 * x + y) * 257; });
  CalibrationUse use;
  use.dark = true;
  const Calibrator calibrate(frames, use, kW, kH);
  for (const auto& [ox, oy] : {std::pair{-2, -1}, std::pair{4, 2}, std::pair{-3, 3}}) {
    for (int j = 0; j < 3; ++j) {
      float row[5] = {1000, 1000, 1000, 1000, 1000};
      calibrate.ApplyRow(row, 5, ox, oy + j);
      for (int i = 0; i < 5; ++i) {
        const int x = ox + i, y = oy + j;
        const bool inside = x >= 0 && x < kW && y >= 0 && y < kH;
        EXPECT_FLOAT_EQ(row[i], inside ? 1000.f - (10 * x + y) : 1000.f)
            << ox << "," << oy << " " << i << "," << j;
      }
    }
  }
}

// A luminance mix is read from the three planes as it goes: row and pixel give, to the bit, what
// the planes mixed first would give.
TEST(Calibrator, AMixedDarkAndFlatGiveThePlanesMixedFirstExactly) {
  CalibrationFrames frames;
  frames.dark =
      MakePlanes(kW, kH, [](int c, int x, int y) { return 37.3f * (c + 1) * (x + 3 * y); });
  frames.flat =
      MakePlanes(kW, kH, [](int c, int x, int y) { return 0.8f + 0.013f * c + 0.021f * (x ^ y); });
  CalibrationUse use;
  use.dark = use.flat = use.blurbox = true;
  use.mix = {0.299f, 0.587f, 0.114f};
  const Calibrator calibrate(frames, use, kW, kH);
  ASSERT_TRUE(calibrate.DarkOn() && calibrate.FlatOn());
  const float total = 0.299f + 0.587f + 0.114f;
  const std::array<float, 3> share{0.299f / total, 0.587f / total, 0.114f / total};
  for (int y = 0; y < kH; ++y) {
    float row[kW];
    for (int x = 0; x < kW; ++x) row[x] = 60.f + 7.7f * x - y;
    calibrate.ApplyRow(row, kW, 0, y);
    for (int x = 0; x < kW; ++x) {
      const auto mix = [&](const ColourPlanes& p, const std::array<float, 3>& w) {
        const float mixed = p[0][x][y] * w[0] + p[1][x][y] * w[1] + p[2][x][y] * w[2];
        return mixed;
      };
      float expected = 60.f + 7.7f * x - y;
      expected = expected > 50.f ? expected - 50.f : 0.f;
      expected -= mix(frames.dark, use.mix) / kHiBitPerByte;
      expected /= mix(frames.flat, share);
      EXPECT_EQ(row[x], expected) << x << "," << y;
      EXPECT_EQ(calibrate.Apply(60.f + 7.7f * x - y, x, y), expected) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace kalvinor
