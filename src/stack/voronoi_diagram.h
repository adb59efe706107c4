// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace kalvinor {

// The zones of the alignment points drawn over a picture: a Delaunay triangulation grown one
// point at a time (Bowyer-Watson) inside a bounding rectangle, whose dual gives the borders of
// the nearest-point zones.
class TVoronoiDiagram {
 public:
  struct Segment {
    double x0, y0, x1, y1;
  };

  // The rectangle the triangulation starts from (two triangles over its four corners); every
  // point added must lie inside it.
  TVoronoiDiagram(double top, double right, double bottom, double left);

  // Adds a point; false (and nothing changes) when it does not lie strictly inside the
  // rectangle, or lies on a point already there.
  bool AddPoint(double x, double y);

  // The zone borders (perpendicular bisectors between neighbouring points), clipped to the
  // rectangle x in [left, right], y in [bottom, top]; empty with fewer than two points. Each
  // is the stretch of the bisector nearer to its two points than to any other point, so the
  // borders follow the added points alone, never the rectangle's corners.
  std::vector<Segment> VoronoiEdges() const;
  // The triangulation's edges between added points (the rectangle's corners left out).
  std::vector<Segment> DelaunayEdges() const;
  int PointCount() const;

 private:
  struct Vertex {
    long double x, y;
  };
  // Counter-clockwise (y up); n[k] is the triangle across the edge p[k] -> p[k + 1], -1 none.
  struct Triangle {
    int p[3];
    int n[3];
  };
  static constexpr int kCorners = 4;  // vertices 0..3: the rectangle's corners

  int Locate(const Vertex& v) const;
  std::vector<int> Cavity(int seed, const Vertex& v) const;
  bool InsideCircumcircle(const Triangle& t, const Vertex& v) const;

  long double top_, right_, bottom_, left_;
  std::vector<Vertex> vertices_;
  std::vector<Triangle> triangles_;
};

}  // namespace kalvinor
