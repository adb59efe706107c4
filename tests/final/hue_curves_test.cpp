// SPDX-License-Identifier: GPL-3.0-or-later
#include "final/hue_curves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kalvinor {
namespace {

// A default curve has nine points 45 degrees apart, from hue 0 to 360, all at height 50. Height 50
// maps to a table value of 0, so all three tables start empty.
TEST(HueCurves, StartFlatThroughNinePointsWithEmptyTables) {
  const HueCurves curves;
  ASSERT_EQ(curves.Hue.Points().size(), 9u);
  EXPECT_EQ(curves.Hue.Points()[1], (CurvePoint{45, 50}));
  EXPECT_EQ(curves.Lightness.Points().back(), (CurvePoint{360, 50}));
  const HueTables tables = curves.Tables();
  for (const auto* table : {&tables.Hue, &tables.Saturation, &tables.Lightness})
    EXPECT_TRUE(std::all_of(table->begin(), table->end(), [](float v) { return v == 0.f; }));
}

// The tables have ten entries per degree, so hue 120 is entry 1200.
TEST(HueCurves, APointRaisedAtAHueShiftsThatHueAndLittleFarFromIt) {
  HueCurves curves;
  // Between 90 and 135 the points lie unevenly, so the spline's parameter would put hue 120
  // elsewhere; the table is read by hue.
  ASSERT_TRUE(curves.Hue.Insert(120, 50));
  // After the insert, the points lie at 0, 45, 90, 120, 135 and so on, so index 3 is the new
  // point. A table value is 50 less the height: lowering the point to 20 gives +30.
  curves.Hue.Move(3, 120, 20);
  const auto table = CurveTable(curves.Hue);
  EXPECT_NEAR(table[1200], 30, 1e-3);
  EXPECT_EQ(std::max_element(table.begin(), table.end()) - table.begin(), 1200);
  // The nine original points keep height 50, so the curve still passes through zero at each of
  // them.
  for (int hue : {0, 45, 90, 135, 180, 225, 270, 315, 360})
    EXPECT_NEAR(table[size_t(hue * 10)], 0, 1e-3) << hue;
  // The effect must fade with distance. Entries 60 degrees or more from 120 stay under 3 in size,
  // and those within 5 degrees stay above 20.
  for (int k = 0; k < HueTables::kEntries; ++k) {
    const double away = std::abs(k / 10.0 - 120);
    if (away >= 60) {
      ASSERT_LT(std::abs(table[size_t(k)]), 3) << k / 10.0;
    } else if (away <= 5) {
      ASSERT_GT(table[size_t(k)], 20) << k / 10.0;
    }
  }
}

// The end points keep their hue at 0 and 360 whatever hue the move asks for. Each move of one end
// gives the other end the same height.
TEST(HueCurves, EitherEndMovesBothSinceHueWrapsRound) {
  HueCurves curves;
  curves.Saturation.Move(0, 30, 80);
  EXPECT_EQ(curves.Saturation.Points().front(), (CurvePoint{0, 80}));
  EXPECT_EQ(curves.Saturation.Points().back(), (CurvePoint{360, 80}));
  curves.Saturation.Move(8, 300, 10);
  EXPECT_EQ(curves.Saturation.Points().front(), (CurvePoint{0, 10}));
  const auto table = CurveTable(curves.Saturation);
  // Height 10 gives 50 - 10 = 40 at both ends of the table.
  EXPECT_NEAR(table.front(), 40, 1e-3);
  EXPECT_NEAR(table.back(), 40, 1e-3);
  // Inner points still keep their own heights, and the reset brings back the flat curves.
  EXPECT_EQ(curves.Saturation.Points()[4], (CurvePoint{180, 50}));
  curves.Reset();
  EXPECT_EQ(curves.Saturation.Points().front(), (CurvePoint{0, 50}));
}

// A point is caught within 10 of its hue on the hue curve. On the other curves an offset of 12
// across and 14 down still catches it.
TEST(HueCurves, TheHueCurveTakesHoldWithinTenPixelsTheOthersFifteen) {
  const HueCurves curves;
  EXPECT_EQ(curves.Hue.PointNear(45 + 10, 50), 1);
  EXPECT_EQ(curves.Hue.PointNear(45 + 12, 50), -1);
  EXPECT_EQ(curves.Lightness.PointNear(45 + 12, 50 - 14), 1);
}

// Heights are held to 0..100. The table value at 180 is 50 - 100 = -50, and the spline stays
// within -50..50 everywhere, even between points.
TEST(HueCurves, AFarOffHeightIsHeldToTheGraph) {
  HueCurves curves;
  curves.Lightness.Move(4, 180, 1e9);
  EXPECT_EQ(curves.Lightness.Points()[4], (CurvePoint{180, 100}));
  const auto table = CurveTable(curves.Lightness);
  EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](float v) { return v >= -50 && v <= 50; }));
  EXPECT_NEAR(table[1800], -50, 1e-3);
}

// ShownHue gives the hue of the source pixel shown at a position, or nothing. It gives nothing
// outside the picture, on a pixel too dark to have a hue (blue 99), and once any angle is set.
TEST(ShownHue, ReadsTheSourcePixelUnderTheFlipsAndNotWhenTurnedOrDark) {
  TTIFFBitMap source;
  source.Allocate(3, 2);
  const auto set = [&](int x, int y, uint16_t r, uint16_t g, uint16_t b) {
    uint16_t* p = source.Row(y) + 3 * x;
    p[0] = r, p[1] = g, p[2] = b;
  };
  set(0, 0, 60000, 0, 0);  // red
  set(2, 1, 0, 30000, 0);  // green, shown at (0, 0) when both flips are on
  set(1, 0, 0, 0, 99);     // too dark
  FinalAdjustments a;
  // A pure red pixel reads as hue 0.
  EXPECT_NEAR(*ShownHue(source, a, 0, 0), 0, 1e-9);
  EXPECT_FALSE(ShownHue(source, a, 1, 0));
  EXPECT_FALSE(ShownHue(source, a, 3, 0));
  EXPECT_FALSE(ShownHue(source, a, 0, -1));
  a.FlipX = a.FlipY = true;
  // With both flips, (0, 0) shows source pixel (2, 1), which is green at hue 120.
  EXPECT_NEAR(*ShownHue(source, a, 0, 0), 120, 1e-9);
  a.Angle = 15;
  EXPECT_FALSE(ShownHue(source, a, 0, 0));
}

}  // namespace
}  // namespace kalvinor
