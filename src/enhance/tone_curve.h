// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace kalvinor {

// A point of a curve graph in the graph's own pixels: x to the right, y downwards, so y = 0 is
// the top of the graph (the largest output) and y = height the bottom.
struct CurvePoint {
  double x = 0, y = 0;
  bool operator==(const CurvePoint&) const = default;
};

// The interpolating uniform cubic B-spline through a list of points: t in 0..1 runs from the
// first point to the last, one equal parameter step per point, and the curve passes through
// every point. Very long lists (which the editor never makes) use the points as the control
// vertices, so the curve only approximates them.
class CubicBSpline {
 public:
  explicit CubicBSpline(const std::vector<CurvePoint>& points);

  // (0, 0) for fewer than two points; t is held to 0..1.
  CurvePoint At(double t) const;

  static constexpr int kMaxInterpolatedPoints = 247;  // vertex count (points + 2) below 250

 private:
  std::vector<CurvePoint> vertices_;  // V0 .. Vn+1, the ends being the phantom vertices
};

// The control points of a curve edited on a width × height graph, with the editing gestures of
// the curve windows. The list always starts at x = 0, ends at x = width, rises strictly in x and
// keeps y inside 0..height. The gamma and tone curves use 255 × 255; a hue curve 360 × 100.
class SplineCurve {
 public:
  SplineCurve(double width, double height, std::vector<CurvePoint> defaults);

  const std::vector<CurvePoint>& Points() const { return points_; }
  CubicBSpline Spline() const { return CubicBSpline(points_); }
  double Width() const { return width_; }
  double Height() const { return height_; }
  // The most points a list may hold: one per whole pixel column.
  int MaxPoints() const { return static_cast<int>(width_) + 1; }

  // "" when points would be a valid list on this graph, else the reason.
  std::string Check(const std::vector<CurvePoint>& points) const;
  // Replaces the list when it is valid; otherwise returns the reason and changes nothing.
  std::string SetPoints(std::vector<CurvePoint> points);
  void Reset() { points_ = defaults_; }

  // Right press: a point between the two neighbours that enclose x. Refused (false) at the x of
  // an existing point, where it would break the rising order.
  bool Insert(double x, double y);
  // Ctrl + left press: removes the inner point within reach of (x, y); the ends stay.
  bool DeleteNear(double x, double y);
  // The point a left press at (x, y) takes hold of (the last one within the pick reach), or -1.
  int PointNear(double x, double y) const;
  // Drags point index to (x, y): the ends move only vertically; an inner point keeps kReach
  // from both neighbours in x (and keeps its x when they are closer than that already). With
  // linked ends, moving either end moves both.
  void Move(int index, double x, double y);

  // How far from a point a left press still takes hold of it (kReach unless set).
  void SetPickReach(double reach) { pickReach_ = reach; }
  // For a curve over a circle (hue): its two ends are one place, so they keep one height.
  void SetLinkedEnds(bool linked) { linkedEnds_ = linked; }

  // Segments the graph draws: 50, or one per gap between points with "Сгладить" checked.
  int DrawingSegments(bool linearSpline) const;
  std::vector<CurvePoint> Polyline(bool linearSpline) const;

  static constexpr double kReach = 15;  // pixels, in x and in y

 private:
  double width_, height_;
  std::vector<CurvePoint> defaults_;
  std::vector<CurvePoint> points_;
  double pickReach_ = kReach;
  bool linkedEnds_ = false;
};

// The gamma or tone curve on its 255 × 255 graph, at its default (0, 255), (128, 128), (255, 0):
// output rising with input, nearly straight.
SplineCurve MakeTonalCurve();

}  // namespace kalvinor
