// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "enhance/colour_shift.h"

namespace kalvinor {
namespace {

// Width and height of every test plane, also passed as the image size.
constexpr int kSide = 128;

// Smooth structure plus hashed fine texture, so no displacement but the true one matches.
float Scene(int x, int y) {
  // The low 8 bits of the mixed coordinate hash, scaled to 0..1, add up to 30 levels of texture on
  // top of the wave. Values therefore lie in 60..210.
  uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
  h = (h ^ (h >> 13)) * 0x5bd1e995u;
  const double fine = double((h ^ (h >> 15)) & 0xff) / 255.0;
  return static_cast<float>(120 + 60 * std::sin(x * 0.11) * std::cos(y * 0.07) + 30 * fine);
}

// Green is the scene; red and blue are the scene displaced by their shifts, so plane c at
// (x + shift) holds the scene at (x).
std::array<T2dArrays, 3> Planes(PixelShift red, PixelShift blue) {
  std::array<T2dArrays, 3> planes;
  const PixelShift shift[3] = {red, {0, 0}, blue};
  for (int ch = 0; ch < 3; ++ch) {
    planes[ch].Create(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) planes[ch][x][y] = Scene(x - shift[ch].x, y - shift[ch].y);
  }
  return planes;
}

TEST(RgbShiftEstimate, RecoversKnownShifts) {
  const auto planes = Planes({2, -1}, {-7, 5});
  int steps = 0, last = 0;
  const RgbShiftEstimate e =
      EstimateRgbShift(planes, kSide, kSide, {64, 64, 16, 16}, [&](int done, int total) {
        ++steps;
        last = done;
        EXPECT_EQ(total, 122);
      });
  ASSERT_EQ(e.Error, "");
  EXPECT_EQ(e.Red, (PixelShift{2, -1}));
  EXPECT_EQ(e.Blue, (PixelShift{-7, 5}));
  EXPECT_EQ(steps, 122);
  EXPECT_EQ(last, 122);
  // The spins show the x components negated.
  const RgbShiftSpins spins = RgbShiftSpins::FromShifts(e.Red, e.Blue);
  EXPECT_EQ(spins.RDXSpin, -2);
  EXPECT_EQ(spins.RdySpin, -1);
  EXPECT_EQ(spins.BDXspin, 7);
  EXPECT_EQ(spins.BDYSpin, 5);
  WaveletControls controls;
  spins.ApplyTo(controls);
  EXPECT_EQ(controls.RedShiftX, 2);
  EXPECT_EQ(controls.RedShiftY, -1);
  EXPECT_EQ(controls.BlueShiftX, -7);
  EXPECT_EQ(controls.BlueShiftY, 5);
}

TEST(RgbShiftEstimate, FindsTheFarthestCandidates) {
  // Shifts of 30 on both axes are the farthest ones tried. Half sizes of 20 still leave room,
  // since 64 − 20 − 30 = 14 ≥ 0.
  const auto planes = Planes({30, -30}, {-30, 30});
  const RgbShiftEstimate e = EstimateRgbShift(planes, kSide, kSide, {64, 64, 20, 20});
  EXPECT_EQ(e.Red, (PixelShift{30, -30}));
  EXPECT_EQ(e.Blue, (PixelShift{-30, 30}));
}

// On uniform planes every candidate scores the same, and the tie resolves to zero shift with no
// error.
TEST(RgbShiftEstimate, TiesKeepNoShift) {
  std::array<T2dArrays, 3> flat;
  for (auto& plane : flat) {
    plane.Create(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) plane[x][y] = 77;
  }
  const RgbShiftEstimate e = EstimateRgbShift(flat, kSide, kSide, {64, 64, 10, 10});
  EXPECT_EQ(e.Error, "");
  EXPECT_EQ(e.Red, (PixelShift{}));
  EXPECT_EQ(e.Blue, (PixelShift{}));
}

TEST(RgbShiftArea, IsPulledInsideTheImage) {
  ShiftArea area{50, 90, 40, 40};
  ASSERT_EQ(FitShiftArea(area, kSide, kSide), "");
  // Left: 50 - 30 = 20; bottom: 127 - 30 - 90 = 7.
  EXPECT_EQ(area.HalfWidth, 20);
  EXPECT_EQ(area.HalfHeight, 7);
  // After fitting, the area widened by the search distance lies within pixels 0..kSide − 1 on both
  // axes.
  EXPECT_GE(area.CentreX - area.HalfWidth - kShiftSearch, 0);
  EXPECT_LE(area.CentreY + area.HalfHeight + kShiftSearch, kSide - 1);

  // These centres lie too close to an edge or outside the image. Fitting returns an error string
  // and leaves the half sizes as they were.
  for (ShiftArea edge :
       {ShiftArea{30, 64, 10, 10}, ShiftArea{64, 97, 10, 10}, ShiftArea{-5, 64, 10, 10}}) {
    const ShiftArea before = edge;
    EXPECT_NE(FitShiftArea(edge, kSide, kSide), "");
    EXPECT_EQ(edge.HalfWidth, before.HalfWidth);
  }
  const auto planes = Planes({}, {});
  // EstimateRgbShift returns an error itself for an area that cannot be fitted and for a width
  // that does not match the planes.
  EXPECT_NE(EstimateRgbShift(planes, kSide, kSide, {20, 64, 10, 10}).Error, "");
  EXPECT_NE(EstimateRgbShift(planes, kSide + 1, kSide, {64, 64, 10, 10}).Error, "");
}

TEST(RgbShiftArea, FromTheFeatureOrTheUsersRectangle) {
  // Half sizes are half of the given size, and the last argument multiplies the centre and the
  // half sizes. At 2, centre y 80 becomes 160 and half 32 becomes 64. A size of 512 gives 128
  // here, not 256.
  const ShiftArea feature = FeatureShiftArea(100, 80, 64, 1);
  EXPECT_EQ(feature.CentreX, 100);
  EXPECT_EQ(feature.HalfWidth, 32);
  const ShiftArea drizzled = FeatureShiftArea(100, 80, 64, 2);
  EXPECT_EQ(drizzled.CentreY, 160);
  EXPECT_EQ(drizzled.HalfHeight, 64);
  EXPECT_EQ(FeatureShiftArea(0, 0, 512, 1).HalfWidth, 128);
  // The two corners may come in either order. x values 90 and 30 give centre 60 and half 30; y
  // values 40 and 61 give centre 50 and half 10, both rounded down from 50.5 and 10.5.
  const ShiftArea drawn = RectangleShiftArea(90, 40, 30, 61);
  EXPECT_EQ(drawn.CentreX, 60);
  EXPECT_EQ(drawn.CentreY, 50);
  EXPECT_EQ(drawn.HalfWidth, 30);
  EXPECT_EQ(drawn.HalfHeight, 10);
}

}  // namespace
}  // namespace kalvinor
