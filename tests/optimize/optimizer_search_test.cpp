// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "optimize/optimizer_search.h"

namespace kalvinor {
namespace {

TEST(OptimizerSubPixel, ParabolaVertexFromTheThreeDifferences) {
  struct Case {
    double minus, centre, plus, expected;
  };
  for (const Case c : {Case{10, 4, 6, 0.25},   // the minimum leans to the right
                       Case{6, 4, 10, -0.25},  // mirrored
                       Case{5, 1, 5, 0},       // symmetric
                       Case{0, 0, 0, 0},       // all zero: no curvature, no fraction
                       Case{4, 4, 2, 0.5},     // the centre is no minimum: held to +0.5
                       Case{2, 4, 4, -0.5}})
    EXPECT_NEAR(SubPixelFraction(c.minus, c.centre, c.plus), c.expected, 1e-9)
        << c.minus << " " << c.centre << " " << c.plus;
}

// A parabolic valley with its bottom at (cx, cy): the parabola finds the fraction exactly.
DifferenceAt Valley(double cx, double cy, double floor = 1) {
  return
      [=](int dx, int dy) { return floor + 3 * (dx - cx) * (dx - cx) + 3 * (dy - cy) * (dy - cy); };
}

TEST(OptimizerFullSearch, FindsTheMinimumAndItsFraction) {
  const SearchResult r = FullSearch(Valley(2.25, -0.75), 3, 1e9, false);
  ASSERT_TRUE(r.accepted);
  EXPECT_EQ(r.dx, 2);
  EXPECT_EQ(r.dy, -1);
  EXPECT_NEAR(r.fractionX, 0.25, 1e-9);
  EXPECT_NEAR(r.fractionY, 0.25, 1e-9);
  EXPECT_NEAR(r.difference, 1 + 3 * 0.0625 + 3 * 0.0625, 1e-9);
}

TEST(OptimizerFullSearch, LaterTiesWinAndStrictSearchesNeedABetterCandidate) {
  const DifferenceAt flat = [](int, int) { return 5.0; };
  const SearchResult loose = FullSearch(flat, 2, 5, false);
  ASSERT_TRUE(loose.accepted);
  EXPECT_EQ(loose.dx, 2);  // dx is the outer loop, dy the inner: (2, 2) comes last
  EXPECT_EQ(loose.dy, 2);
  EXPECT_FALSE(FullSearch(flat, 2, 5, true).accepted);
  EXPECT_FALSE(FullSearch(Valley(0, 0, 7), 2, 6, false).accepted);  // nothing as good as the start
}

TEST(OptimizerFullSearch, NoFractionAtTheEdgeOfTheGrid) {
  const SearchResult r = FullSearch(Valley(5, 0), 2, 1e9, false);
  ASSERT_TRUE(r.accepted);
  EXPECT_EQ(r.dx, 2);
  EXPECT_EQ(r.fractionX, 0);  // the cell beyond the margin was never measured
  EXPECT_EQ(r.fractionY, 0);
}

TEST(OptimizerClimb, WalksToTheMinimumWithinTheMargin) {
  struct Case {
    double cx, cy;
    int margin, dx, dy;
  };
  for (const Case c : {Case{5.25, -3, 10, 5, -3}, Case{-1, 0.375, 10, -1, 0},
                       Case{15, 0, 10, 10, 0}, Case{0, 0, 10, 0, 0}}) {
    int evaluations = 0;
    const DifferenceAt valley = Valley(c.cx, c.cy);
    const SearchResult r = ClimbSearch(
        [&](int dx, int dy) {
          ++evaluations;
          EXPECT_LE(std::abs(dx), c.margin);
          EXPECT_LE(std::abs(dy), c.margin);
          return valley(dx, dy);
        },
        c.margin, 1e9, false);
    ASSERT_TRUE(r.accepted);
    EXPECT_EQ(r.dx, c.dx) << c.cx << "," << c.cy;
    EXPECT_EQ(r.dy, c.dy) << c.cx << "," << c.cy;
    // The parabolic valley's fractions, except at the margin, where one side is unknown.
    EXPECT_NEAR(r.fractionX, std::abs(c.cx) > c.margin ? 0 : c.cx - c.dx, 1e-9) << c.cx;
    EXPECT_NEAR(r.fractionY, c.cy - c.dy, 1e-9) << c.cy;
    EXPECT_LT(evaluations, 21 * 21);  // cheaper than the full search
  }
}

TEST(OptimizerClimb, KeepsTheStartWhenNothingIsBetter) {
  const DifferenceAt flat = [](int, int) { return 5.0; };
  const SearchResult loose = ClimbSearch(flat, 10, 5, false);
  ASSERT_TRUE(loose.accepted);  // at most the start is enough: the shift stays
  EXPECT_EQ(loose.dx, 0);
  EXPECT_EQ(loose.dy, 0);
  EXPECT_FALSE(ClimbSearch(flat, 10, 5, true).accepted);
}

TEST(OptimizerWindows, BlockDifferenceIsZeroAtTheTrueOffset) {
  OptimizerWindows w;
  w.Resize(8, 3);
  ASSERT_EQ(w.Side(), 23);
  const auto pattern = [](int u, int v) {  // no period within the window
    const unsigned h =
        static_cast<unsigned>(u + 100) * 2654435761u ^ static_cast<unsigned>(v + 100) * 40503u;
    return static_cast<float>((h >> 7) % 97);
  };
  for (int v = 0; v < w.Side(); ++v)
    for (int u = 0; u < w.Side(); ++u) {
      w.Ref(u, v) = pattern(u, v);
      w.Frame(u, v) = pattern(u - 2, v + 1);  // the frame shows the reference moved by (2, -1)
    }
  EXPECT_EQ(w.BlockDifference(2, -1), 0);
  EXPECT_GT(w.BlockDifference(0, 0), 1);
  EXPECT_GT(w.BlockDifference(-3, 3), 1);
}

}  // namespace
}  // namespace kalvinor
