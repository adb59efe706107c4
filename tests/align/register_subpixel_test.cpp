// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "register_test_support.h"

namespace kalvinor::testing {
namespace {

constexpr int kW = 256, kH = 192;

// A band-limited scene (a sum of waves well below the sampling limit) drawn moved by (dx, dy):
// a shift by any fraction of a pixel is exactly the same continuous scene, sampled elsewhere.
Bitmap24 WavesFrame(double dx, double dy) {
  struct Wave {
    double fx, fy, phase, amplitude;
  };
  static const Wave kWaves[] = {{0.031, 0.012, 0.3, 30},  {-0.054, 0.071, 1.9, 22},
                                {0.093, -0.038, 4.1, 18}, {0.017, 0.121, 2.7, 15},
                                {0.142, 0.066, 5.2, 12},  {-0.113, -0.097, 0.8, 10},
                                {0.071, 0.154, 3.3, 8},   {0.186, -0.021, 1.2, 7}};
  Bitmap24 bitmap(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      double v = 128;
      for (const Wave& w : kWaves)
        v += w.amplitude * std::cos(2 * M_PI * (w.fx * (x - dx) + w.fy * (y - dy)) + w.phase);
      const auto byte = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
      bitmap.SetPixel(x, y, byte, byte, byte);
    }
  return bitmap;
}

struct FractionCase {
  double dx, dy;
};

class RegisterFraction : public ::testing::TestWithParam<FractionCase> {};

TEST_P(RegisterFraction, RecoversTheShiftToAFractionOfAPixel) {
  const FractionCase c = GetParam();
  AlignBench bench({WavesFrame(0, 0), WavesFrame(c.dx, c.dy)});
  ASSERT_EQ(bench.Choose(2, 128, 96), FeatureChoice::Accepted);  // a 128 box
  ASSERT_EQ(bench.Register(1).status, RegisterStatus::Done);
  const AlignEntry& e = bench.Entry(1);
  EXPECT_NEAR(e.X + e.XF, c.dx, 0.05);
  EXPECT_NEAR(e.Y + e.YF, c.dy, 0.05);
  // The whole shift is the nearest whole pixel; the fraction what is left.
  EXPECT_LE(std::abs(e.XF), 0.5f);
  EXPECT_LE(std::abs(e.YF), 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegisterFraction,
                         ::testing::Values(FractionCase{0.25, 0}, FractionCase{0, 0.5},
                                           FractionCase{0.75, -0.25}, FractionCase{3.25, -2.75},
                                           FractionCase{-4.5, 1.75}, FractionCase{0, 0}));

}  // namespace
}  // namespace kalvinor::testing
