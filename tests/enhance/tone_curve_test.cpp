// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "enhance/tone_curve.h"

namespace kalvinor {
namespace {

// n points rising in x over 0..255 at uneven steps, y jumping about inside 0..255.
std::vector<CurvePoint> Zigzag(int n) {
  std::vector<CurvePoint> points;
  for (int k = 0; k < n; ++k) {
    // The sine term moves inner x values by up to 0.3 of a step. The boolean factor is 0 for the
    // first and last point, so the ends stay at 0 and 255. y stays within 7.5..247.5.
    const double x = 255.0 * (k + 0.3 * std::sin(k * 1.7) * (k > 0 && k < n - 1)) / (n - 1);
    points.push_back({x, 127.5 + 120 * std::sin(k * 2.3)});
  }
  return points;
}

class SplineThroughPoints : public ::testing::TestWithParam<int> {};

// Up to the interpolation limit the spline passes through every point. Its parameter is spaced
// evenly by index, not by x, so point k lies at k / (n − 1); with n = 4, point 2 is at 2/3.
TEST_P(SplineThroughPoints, MeetsEveryPointAtItsParameter) {
  const std::vector<CurvePoint> points = Zigzag(GetParam());
  const CubicBSpline spline(points);
  const int n = GetParam();
  for (int k = 0; k < n; ++k) {
    const CurvePoint p = spline.At(double(k) / (n - 1));
    EXPECT_NEAR(p.x, points[k].x, 1e-9) << "point " << k;
    EXPECT_NEAR(p.y, points[k].y, 1e-9) << "point " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, SplineThroughPoints,
                         ::testing::Values(2, 3, 4, 7, 50, CubicBSpline::kMaxInterpolatedPoints));

// Two points give a straight line, so a quarter of the way from (0, 200) to (100, 0) is (25, 150).
// One point or none yields (0, 0) at any parameter.
TEST(CubicBSpline, TwoPointsGiveTheStraightLineAndFewerNothing) {
  const CubicBSpline line({{0, 200}, {100, 0}});
  const CurvePoint quarter = line.At(0.25);
  EXPECT_NEAR(quarter.x, 25, 1e-12);
  EXPECT_NEAR(quarter.y, 150, 1e-12);
  EXPECT_EQ(CubicBSpline({{5, 5}}).At(0.5), (CurvePoint{0, 0}));
  EXPECT_EQ(CubicBSpline({}).At(0.5), (CurvePoint{0, 0}));
}

TEST(CubicBSpline, LongListsApproximateTheirPoints) {
  // Past the interpolation limit the points are the control vertices: the ends are still met,
  // the inside is smoothed.
  std::vector<CurvePoint> points;
  // The 256 points alternate between 255 (even x) and 0 (odd x), which is more than the
  // interpolation limit. The end point is still met, and x at 128/255 is exactly 128, but y there
  // is smoothed to strictly between the extremes.
  for (int k = 0; k <= 255; ++k) points.push_back({double(k), k % 2 ? 0.0 : 255.0});
  const CubicBSpline spline(points);
  EXPECT_NEAR(spline.At(0).y, 255, 1e-9);
  const CurvePoint middle = spline.At(128.0 / 255);
  EXPECT_NEAR(middle.x, 128, 1e-9);
  EXPECT_GT(middle.y, 1);
  EXPECT_LT(middle.y, 254);
}

// MaxPoints is one per whole x over the graph width: 256 here, and 361 for the 360-wide hue graph
// further down.
TEST(SplineCurve, DefaultTonalCurveIsTheNearDiagonal) {
  const SplineCurve curve = MakeTonalCurve();
  EXPECT_EQ(curve.Points(), (std::vector<CurvePoint>{{0, 255}, {128, 128}, {255, 0}}));
  EXPECT_EQ(curve.MaxPoints(), 256);
}

// Inserting at an x already taken, including after clamping, is refused; 300 is held to 255, the
// last point's x. An accepted point keeps a fractional x, and its y is held to the graph, so 300
// becomes 255. The result still passes Check.
TEST(SplineCurve, InsertGoesBetweenItsNeighboursOnly) {
  SplineCurve curve = MakeTonalCurve();
  EXPECT_TRUE(curve.Insert(60, 190));
  EXPECT_FALSE(curve.Insert(300, -40));  // held to the graph, onto the last point's x
  EXPECT_FALSE(curve.Insert(128, 10));   // an existing x would break the rising order
  EXPECT_FALSE(curve.Insert(0, 10));
  EXPECT_TRUE(curve.Insert(200.5, 300));
  EXPECT_EQ(curve.Points(),
            (std::vector<CurvePoint>{{0, 255}, {60, 190}, {128, 128}, {200.5, 255}, {255, 0}}));
  EXPECT_EQ(curve.Check(curve.Points()), "");
}

// The end points are never deleted. A point must be within reach in both x and y, so (100, 120) is
// out. At (105, 95) both inner points are in reach, and the one with the higher index, (110, 90),
// goes.
TEST(SplineCurve, DeleteTakesTheLastInnerPointWithinReach) {
  SplineCurve curve(255, 255, {{0, 255}, {100, 100}, {110, 90}, {255, 0}});
  EXPECT_FALSE(curve.DeleteNear(2, 250));    // the ends stay
  EXPECT_FALSE(curve.DeleteNear(100, 120));  // 20 pixels off in y
  EXPECT_TRUE(curve.DeleteNear(105, 95));    // both are in reach: the later one goes
  EXPECT_EQ(curve.Points(), (std::vector<CurvePoint>{{0, 255}, {100, 100}, {255, 0}}));
}

struct MoveCase {
  const char* name;
  double pressX, pressY, toX, toY;
  int grabbed;
  CurvePoint after;
};

class SplineCurveMove : public ::testing::TestWithParam<MoveCase> {};

// PointNear picks the index under the press; Move then applies the end, edge and spacing rules to
// the target.
TEST_P(SplineCurveMove, FollowsThePointerWithinTheRules) {
  const MoveCase& c = GetParam();
  SplineCurve curve(255, 255, {{0, 255}, {100, 150}, {120, 130}, {255, 0}});
  const int index = curve.PointNear(c.pressX, c.pressY);
  ASSERT_EQ(index, c.grabbed);
  curve.Move(index, c.toX, c.toY);
  EXPECT_EQ(curve.Points()[index], c.after);
}

// The ends keep their x and take only the new y. y is held to 0..255, so 400 becomes 255. An inner
// point stays 15 from each neighbour, so x 2 becomes 15 and 250 becomes 240 against the last point
// at 255.
INSTANTIATE_TEST_SUITE_P(
    Gestures, SplineCurveMove,
    ::testing::Values(MoveCase{"FirstStaysAtTheLeftEdge", 3, 250, 40, 200, 0, {0, 200}},
                      MoveCase{"LastStaysAtTheRightEdge", 250, 5, 180, 128, 3, {255, 128}},
                      MoveCase{"HeldInsideTheGraph", 250, 5, 255, 400, 3, {255, 255}},
                      // Both inner points are in reach of (110, 140): the later one is taken.
                      MoveCase{"LaterPointWins", 110, 140, 250, 60, 2, {240, 60}},
                      // Neighbours at 0 and 120 leave 15..105 for x.
                      MoveCase{"KeepsItsDistance", 100, 150, 2, 160, 1, {15, 160}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplineCurve, CrowdedPointKeepsItsXWhenDragged) {
  // Neighbours closer than twice the reach leave no room; the point still moves vertically.
  SplineCurve curve(255, 255, {{0, 255}, {10, 240}, {20, 230}, {255, 0}});
  // The neighbours at 0 and 20 are closer than 2 × 15, so x stays 10 and only y moves.
  curve.Move(1, 30, 100);
  EXPECT_EQ(curve.Points()[1], (CurvePoint{10, 100}));
}

// Check returns an empty string for a valid list and a message otherwise. A valid list has at
// least two points, strictly rising x, first x 0, last x at the width, finite y inside 0..height,
// and no more than MaxPoints points; 257 points is too many. SetPoints with a bad list returns the
// message and keeps the old points.
TEST(SplineCurve, CheckRefusesWhatIsNotACurve) {
  const SplineCurve curve = MakeTonalCurve();
  EXPECT_EQ(curve.Check({{0, 10}, {255, 20}}), "");
  EXPECT_NE(curve.Check({{0, 10}}), "");
  EXPECT_NE(curve.Check({{0, 10}, {100, 20}, {90, 30}, {255, 0}}), "");   // unsorted
  EXPECT_NE(curve.Check({{0, 10}, {100, 20}, {100, 30}, {255, 0}}), "");  // same x twice
  EXPECT_NE(curve.Check({{5, 10}, {255, 20}}), "");                       // no point at 0
  EXPECT_NE(curve.Check({{0, 10}, {254, 20}}), "");                       // none at 255
  EXPECT_NE(curve.Check({{0, -1}, {255, 20}}), "");
  EXPECT_NE(curve.Check({{0, 10}, {255, 256}}), "");
  EXPECT_NE(curve.Check({{0, NAN}, {255, 20}}), "");
  std::vector<CurvePoint> tooMany;
  for (int k = 0; k <= 256; ++k) tooMany.push_back({k * 255.0 / 256, 0});
  EXPECT_NE(curve.Check(tooMany), "");
  SplineCurve kept = curve;
  EXPECT_NE(kept.SetPoints({{0, 10}, {254, 20}}), "");
  EXPECT_EQ(kept.Points(), curve.Points());
}

// Unsmoothed drawing uses 50 segments. Smooth drawing uses one segment per gap, 3 for 4 points.
// Because the spline meets each point at an even parameter step, those vertices are the points
// themselves.
TEST(SplineCurve, DrawingResolutionFollowsSmooth) {
  SplineCurve curve = MakeTonalCurve();
  curve.Insert(64, 200);
  EXPECT_EQ(curve.DrawingSegments(false), 50);
  EXPECT_EQ(curve.DrawingSegments(true), 3);
  const std::vector<CurvePoint> line = curve.Polyline(true);
  ASSERT_EQ(line.size(), 4u);
  for (size_t k = 0; k < line.size(); ++k) {
    EXPECT_NEAR(line[k].x, curve.Points()[k].x, 1e-9);
    EXPECT_NEAR(line[k].y, curve.Points()[k].y, 1e-9);
  }
}

// The graph is 360 by 100, with nine points 45 apart. The press at (180, 50) grabs index 4, and
// its neighbours at 135 and 225 leave room for x 170. Index 4 of 9 sits at parameter 4/8 = 0.5, so
// the spline's y there is 20.
TEST(SplineCurve, ServesAHueGraphToo) {
  std::vector<CurvePoint> flat;
  for (int k = 0; k <= 8; ++k) flat.push_back({45.0 * k, 50});
  SplineCurve hue(360, 100, flat);
  EXPECT_EQ(hue.MaxPoints(), 361);
  hue.Move(hue.PointNear(180, 50), 170, 20);
  EXPECT_EQ(hue.Points()[4], (CurvePoint{170, 20}));
  EXPECT_NEAR(hue.Spline().At(0.5).y, 20, 1e-9);
}

}  // namespace
}  // namespace kalvinor
