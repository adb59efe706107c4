// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "stack/voronoi_diagram.h"

namespace kalvinor {
namespace {

using Segment = TVoronoiDiagram::Segment;

struct Pt {
  double x, y;
};

// The diagram of `points` as the windows make it for a w x h picture: its rectangle reaches
// one picture beyond every side.
TVoronoiDiagram Diagram(const std::vector<Pt>& points, int w, int h) {
  // The first two arguments are the larger y and x limits and the last two the smaller ones. For a
  // 40 x 20 picture, y runs from -20 to 40 and x from -40 to 80.
  TVoronoiDiagram d(2.0 * h, 2.0 * w, -h, -w);
  for (const Pt& p : points) EXPECT_TRUE(d.AddPoint(p.x, p.y)) << p.x << "," << p.y;
  return d;
}

// Distances from (x, y) to the nearest and the second nearest point.
std::pair<double, double> TwoNearest(const std::vector<Pt>& points, double x, double y) {
  // A distance equal to the current nearest goes to `b`, so two equally near points give a == b.
  double a = std::numeric_limits<double>::infinity(), b = a;
  for (const Pt& p : points) {
    const double d = std::hypot(p.x - x, p.y - y);
    if (d < a) {
      b = a;
      a = d;
    } else if (d < b) {
      b = d;
    }
  }
  return {a, b};
}

// Ties keep the lower index because only a strictly smaller distance replaces `best`.
int Nearest(const std::vector<Pt>& points, double x, double y) {
  int best = 0;
  for (int k = 1; k < static_cast<int>(points.size()); ++k)
    if (std::hypot(points[k].x - x, points[k].y - y) <
        std::hypot(points[best].x - x, points[best].y - y))
      best = k;
  return best;
}

bool Crosses(const Segment& s, double ax, double ay, double bx, double by) {
  const double rx = s.x1 - s.x0, ry = s.y1 - s.y0, qx = bx - ax, qy = by - ay;
  // `den` is the cross product of the two directions. Parallel or nearly parallel pairs count as
  // not crossing, and the 1e-9 slack lets a touch at either end count.
  const double den = rx * qy - ry * qx;
  if (std::abs(den) < 1e-12) return false;
  const double wx = ax - s.x0, wy = ay - s.y0;
  const double t = (wx * qy - wy * qx) / den, u = (wx * ry - wy * rx) / den;
  return t >= -1e-9 && t <= 1 + 1e-9 && u >= -1e-9 && u <= 1 + 1e-9;
}

// Length of the part of s inside [0, w] x [0, h].
double LengthInside(const Segment& s, double w, double h) {
  // The segment is clipped against the four sides, each as a (p, q) pair. A segment parallel to a
  // side and outside it has no length inside.
  double t0 = 0, t1 = 1;
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const double p[] = {-dx, dx, -dy, dy}, q[] = {s.x0, w - s.x0, s.y0, h - s.y0};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return 0;
    } else if (p[k] < 0) {
      t0 = std::max(t0, q[k] / p[k]);
    } else {
      t1 = std::min(t1, q[k] / p[k]);
    }
  }
  return t1 > t0 ? (t1 - t0) * std::hypot(dx, dy) : 0;
}

// Every border lies where two points are nearest and equally near, and wherever the nearest
// point changes between two neighbouring sample positions of the picture a border runs.
void ExpectZonesOfTheNearestPoint(const char* name, const std::vector<Pt>& points, int w, int h) {
  const TVoronoiDiagram d = Diagram(points, w, h);
  EXPECT_EQ(d.PointCount(), static_cast<int>(points.size())) << name;
  const std::vector<Segment> borders = d.VoronoiEdges();
  for (const Segment& s : borders)
    for (double t = 0.05; t < 1; t += 0.1) {
      const double x = s.x0 + t * (s.x1 - s.x0), y = s.y0 + t * (s.y1 - s.y0);
      const auto [a, b] = TwoNearest(points, x, y);
      ASSERT_NEAR(a, b, 1e-6 * (1 + a)) << name << ": " << x << "," << y;
    }
  // Sample positions on or within 1e-9 of a tie are skipped because their nearest point is
  // ambiguous.
  const auto strict = [&](double x, double y) {
    const auto [a, b] = TwoNearest(points, x, y);
    return b - a > 1e-9;
  };
  int changes = 0;
  // Samples sit at pixel centres and are compared with their right and lower neighbours.
  // Neighbours past the picture edge are skipped.
  for (double y = 0.5; y < h; y += 1)
    for (double x = 0.5; x < w; x += 1)
      for (const auto& [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
        if (nx > w || ny > h || !strict(x, y) || !strict(nx, ny)) continue;
        if (Nearest(points, x, y) == Nearest(points, nx, ny)) continue;
        ++changes;
        const bool crossed = std::any_of(borders.begin(), borders.end(), [&](const Segment& s) {
          return Crosses(s, x, y, nx, ny);
        });
        ASSERT_TRUE(crossed) << name << ": no border between " << x << "," << y << " and " << nx
                             << "," << ny;
      }
  // At least one change of zone must have been checked, or the crossing test would pass vacuously.
  EXPECT_GT(changes, 0) << name;
}

TEST(StackVoronoi, TwoPointsAreSplitByTheirMidline) {
  // The points (10, 10) and (30, 10) are split by the vertical midline x = 20.
  const TVoronoiDiagram d = Diagram({{10, 10}, {30, 10}}, 40, 20);
  const std::vector<Segment> borders = d.VoronoiEdges();
  ASSERT_EQ(borders.size(), 1u);
  const Segment& s = borders[0];
  EXPECT_NEAR(s.x0, 20, 1e-9);
  EXPECT_NEAR(s.x1, 20, 1e-9);
  // Over the whole rectangle, so over the whole picture.
  EXPECT_NEAR(std::min(s.y0, s.y1), -20, 1e-9);
  EXPECT_NEAR(std::max(s.y0, s.y1), 40, 1e-9);
  // Two points give a single Delaunay edge joining them.
  ASSERT_EQ(d.DelaunayEdges().size(), 1u);
}

struct ZoneCase {
  const char* name;
  std::vector<Pt> points;
  int w, h;
};

TEST(StackVoronoi, BordersFollowTheNearestPoint) {
  std::vector<Pt> grid, scattered;
  for (double y : {10, 30, 50})
    for (double x : {10, 30, 50}) grid.push_back({x, y});
  // The fixed seed repeats the same scattered set on every run. Repeated points are skipped
  // because AddPoint refuses a duplicate.
  std::mt19937 random(20240611);
  while (scattered.size() < 40) {
    const Pt p{double(random() % 200), double(random() % 150)};
    if (std::none_of(scattered.begin(), scattered.end(),
                     [&](const Pt& q) { return q.x == p.x && q.y == p.y; }))
      scattered.push_back(p);
  }
  const ZoneCase cases[] = {
      {"3 x 3 grid", grid, 60, 60},
      {"a ring of eight on one circle and its centre",
       {{25, 20}, {23, 24}, {20, 25}, {17, 24}, {15, 20}, {17, 16}, {20, 15}, {23, 16}, {20, 20}},
       40,
       40},
      {"three in a row", {{10, 10}, {20, 10}, {30, 10}}, 40, 20},
      {"four on a slanted line", {{2, 3}, {10, 7}, {18, 11}, {26, 15}}, 32, 32},
      {"40 scattered", scattered, 200, 150},
  };
  for (const ZoneCase& c : cases) ExpectZonesOfTheNearestPoint(c.name, c.points, c.w, c.h);
}

// The grid's zones are bounded by x = 20, x = 40, y = 20 and y = 40 across the whole picture;
// its Delaunay edges are the twelve sides and one diagonal of each square.
TEST(StackVoronoi, AGridsBordersAreItsFourMidlines) {
  std::vector<Pt> grid;
  for (double y : {10, 30, 50})
    for (double x : {10, 30, 50}) grid.push_back({x, y});
  const TVoronoiDiagram d = Diagram(grid, 60, 60);
  double length = 0;
  for (const Segment& s : d.VoronoiEdges()) {
    EXPECT_TRUE(s.x0 == s.x1 || s.y0 == s.y1) << s.x0 << "," << s.y0 << " " << s.x1 << "," << s.y1;
    // Only the part inside the 60 x 60 picture counts. Four midlines, each 60 long, give 240 in
    // total.
    length += LengthInside(s, 60, 60);
  }
  EXPECT_NEAR(length, 4 * 60, 1e-9);
  const std::vector<Segment> delaunay = d.DelaunayEdges();
  // Twelve sides plus one diagonal in each of the four squares give 16 edges, each 20 or 20 *
  // sqrt(2) long.
  EXPECT_EQ(delaunay.size(), 16u);
  for (const Segment& s : delaunay) {
    const double l = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
    EXPECT_TRUE(std::abs(l - 20) < 1e-9 || std::abs(l - 20 * std::sqrt(2.0)) < 1e-9) << l;
  }
}

TEST(StackVoronoi, RefusesPointsItCannotTakeAndStaysWhole) {
  // The rectangle spans x from -40 to 80 and y from -20 to 40. Borders appear only once two points
  // are held.
  TVoronoiDiagram d(40, 80, -20, -40);
  EXPECT_TRUE(d.VoronoiEdges().empty());
  EXPECT_TRUE(d.AddPoint(10, 10));
  EXPECT_TRUE(d.VoronoiEdges().empty());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The refused points are a duplicate, points on the rectangle's edges, points outside it, and a
  // NaN coordinate. None of them changes the count.
  const Pt refused[] = {{10, 10}, {80, 10}, {-40, 0}, {0, 40}, {-50, 10}, {10, 100}, {nan, 0}};
  for (const Pt& p : refused) EXPECT_FALSE(d.AddPoint(p.x, p.y)) << p.x << "," << p.y;
  EXPECT_EQ(d.PointCount(), 1);
  EXPECT_TRUE(d.AddPoint(30, 10));
  EXPECT_FALSE(d.AddPoint(30, 10));
  ASSERT_EQ(d.VoronoiEdges().size(), 1u);
  EXPECT_NEAR(d.VoronoiEdges()[0].x0, 20, 1e-9);

  // Both y limits are 10, so not even a point at y = 10 fits.
  TVoronoiDiagram flat(10, 10, 10, 0);  // no area: nothing fits
  EXPECT_FALSE(flat.AddPoint(5, 10));
  EXPECT_EQ(flat.PointCount(), 0);
  EXPECT_TRUE(flat.VoronoiEdges().empty());
}

}  // namespace
}  // namespace kalvinor
