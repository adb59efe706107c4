// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/tone_curve.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kalvinor {

namespace {

// The uniform cubic B-spline basis at distance u from a vertex.
double Basis(double u) {
  // The weight is 2/3 at the vertex, 1/6 one step away and 0 two steps away; the three weights
  // around a vertex sum to 1.
  if (u < 1) return 2.0 / 3.0 - u * u + u * u * u / 2;
  if (u < 2) return (2 - u) * (2 - u) * (2 - u) / 6;
  return 0;
}

// Vertices V1..Vn with Vk−1 / 6 + 2 Vk / 3 + Vk+1 / 6 = Pk inside and V = P at the ends, so the
// curve meets every point: the tridiagonal system is diagonally dominant, so elimination needs
// no pivoting.
std::vector<CurvePoint> InterpolatingVertices(const std::vector<CurvePoint>& p) {
  // For the default tonal curve (0,255), (128,128), (255,0) this gives V1 = 1.5 P1 − 0.25 P0 −
  // 0.25 P2 = (128.25, 128.25).
  const size_t n = p.size();
  std::vector<double> upper(n, 0.0);
  std::vector<CurvePoint> rhs(p);
  // Row 0 is the identity, so its upper entry stays 0 and its right side is P1.
  for (size_t k = 1; k + 1 < n; ++k) {
    // This is the forward sweep: upper[k] is the row's superdiagonal divided by its pivot. With n
    // = 3 the pivot is 2/3 and upper[1] is 1/4.
    const double pivot = 2.0 / 3.0 - upper[k - 1] / 6;
    upper[k] = (1.0 / 6.0) / pivot;
    rhs[k].x = (p[k].x - rhs[k - 1].x / 6) / pivot;
    rhs[k].y = (p[k].y - rhs[k - 1].y / 6) / pivot;
  }
  std::vector<CurvePoint> v(n);
  // The last row is the identity as well, so back substitution starts from the last point.
  v[n - 1] = p[n - 1];
  // k runs from n − 2 down to 0; upper[0] is 0, so v[0] comes out as p[0].
  for (size_t k = n - 1; k-- > 0;) {
    v[k].x = rhs[k].x - upper[k] * v[k + 1].x;
    v[k].y = rhs[k].y - upper[k] * v[k + 1].y;
  }
  return v;
}

bool Finite(double x, double y) {
  return std::isfinite(x) && std::isfinite(y);
}

}  // namespace

CubicBSpline::CubicBSpline(const std::vector<CurvePoint>& points) {
  const size_t n = points.size();
  // Fewer than two points leave no vertices, and At then returns a default CurvePoint.
  if (n < 2) return;
  // Past kMaxInterpolatedPoints the points serve as vertices directly, so the curve only passes
  // near them; two points give a straight line.
  const bool solve = n >= 3 && static_cast<int>(n) <= kMaxInterpolatedPoints;
  const std::vector<CurvePoint> inner = solve ? InterpolatingVertices(points) : points;
  vertices_.reserve(n + 2);
  // Each phantom end vertex mirrors its neighbour: (2V0 − V1 + 4V0 + V1) / 6 = V0, so the curve
  // starts on the first vertex and ends on the last.
  vertices_.push_back({2 * inner[0].x - inner[1].x, 2 * inner[0].y - inner[1].y});
  vertices_.insert(vertices_.end(), inner.begin(), inner.end());
  vertices_.push_back({2 * inner[n - 1].x - inner[n - 2].x, 2 * inner[n - 1].y - inner[n - 2].y});
}

CurvePoint CubicBSpline::At(double t) const {
  if (vertices_.empty()) return {};
  const int n = static_cast<int>(vertices_.size()) - 2;
  // s runs from 1 at t = 0 to n at t = 1, with vertex k at s = k, and a NaN t counts as 0. For
  // three points, t = 0.5 gives s = 2 and weights 1/6, 2/3, 1/6, which land on the middle point.
  const double s = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0) * (n - 1) + 1;
  const int first = static_cast<int>(std::floor(s - 1));
  // At t = 1 the fourth vertex would be one past the phantom; its weight is 0 there anyway.
  const int last = std::min(first + 3, n + 1);
  CurvePoint point;
  for (int k = first; k <= last; ++k) {
    const double w = Basis(std::abs(k - s));
    point.x += w * vertices_[k].x;
    point.y += w * vertices_[k].y;
  }
  return point;
}

SplineCurve::SplineCurve(double width, double height, std::vector<CurvePoint> defaults)
    : width_(width), height_(height), defaults_(std::move(defaults)), points_(defaults_) {}

std::string SplineCurve::Check(const std::vector<CurvePoint>& points) const {
  // The checks run in order and the first failure is returned; "" means the points are valid.
  if (points.size() < 2) return "a curve needs at least 2 points";
  if (static_cast<int>(points.size()) > MaxPoints())
    return "a curve holds at most " + std::to_string(MaxPoints()) + " points";
  for (size_t k = 0; k < points.size(); ++k) {
    const CurvePoint& p = points[k];
    const std::string which = "point " + std::to_string(k + 1);
    if (!Finite(p.x, p.y)) return which + " is not a number";
    if (p.y < 0 || p.y > height_) return which + " lies above or below the graph";
    // x must strictly increase, so a repeated x is refused.
    if (k > 0 && p.x <= points[k - 1].x) return which + " does not lie right of the one before";
  }
  // The ends must lie exactly at 0 and at width_.
  if (points.front().x != 0) return "the first point is not at x = 0";
  if (points.back().x != width_) return "the last point is not at the graph's right edge";
  return {};
}

std::string SplineCurve::SetPoints(std::vector<CurvePoint> points) {
  // On any error the current points are kept.
  if (std::string error = Check(points); !error.empty()) return error;
  points_ = std::move(points);
  return {};
}

bool SplineCurve::Insert(double x, double y) {
  // Non-finite input or a full curve is refused.
  if (!Finite(x, y) || static_cast<int>(points_.size()) >= MaxPoints()) return false;
  x = std::clamp(x, 0.0, width_);
  y = std::clamp(y, 0.0, height_);
  // A point goes in only strictly between two neighbours' x, which keeps x increasing. An x equal
  // to an existing one, or one clamped onto an end, gives false.
  for (size_t k = 0; k + 1 < points_.size(); ++k)
    if (points_[k].x < x && x < points_[k + 1].x) {
      points_.insert(points_.begin() + static_cast<long>(k) + 1, CurvePoint{x, y});
      return true;
    }
  return false;
}

int SplineCurve::PointNear(double x, double y) const {
  // Searching from the last point means the later point wins where two reaches overlap.
  for (int k = static_cast<int>(points_.size()) - 1; k >= 0; --k)
    if (std::abs(points_[k].x - x) <= pickReach_ && std::abs(points_[k].y - y) <= pickReach_)
      return k;
  return -1;
}

bool SplineCurve::DeleteNear(double x, double y) {
  // The loop stops short of both ends, so the end points are never deleted. It uses kReach, not
  // pickReach_.
  for (int k = static_cast<int>(points_.size()) - 2; k >= 1; --k)
    if (std::abs(points_[k].x - x) <= kReach && std::abs(points_[k].y - y) <= kReach) {
      points_.erase(points_.begin() + k);
      return true;
    }
  return false;
}

void SplineCurve::Move(int index, double x, double y) {
  const int last = static_cast<int>(points_.size()) - 1;
  if (index < 0 || index > last || !Finite(x, y)) return;
  CurvePoint& p = points_[index];
  // Only y changes at the ends, so they stay at x = 0 and at the right edge.
  p.y = std::clamp(y, 0.0, height_);
  if (index == 0 || index == last) {
    // With linked ends, both ends take the moved y.
    if (linkedEnds_) points_.front().y = points_.back().y = p.y;
    return;
  }
  // An inner point stays at least kReach from each neighbour in x. When its neighbours are closer
  // than 2 kReach, its x stays where it was.
  const double low = points_[index - 1].x + kReach;
  const double high = points_[index + 1].x - kReach;
  if (low <= high) p.x = std::clamp(x, low, high);
}

int SplineCurve::DrawingSegments(bool linearSpline) const {
  // The linear option gives one segment per gap between points, otherwise 50, held to 1..600.
  const int segments = linearSpline ? static_cast<int>(points_.size()) - 1 : 50;
  return std::clamp(segments, 1, 600);
}

std::vector<CurvePoint> SplineCurve::Polyline(bool linearSpline) const {
  const int segments = DrawingSegments(linearSpline);
  const CubicBSpline spline = Spline();
  std::vector<CurvePoint> line;
  line.reserve(segments + 1);
  // This takes segments + 1 samples from t = 0 to t = 1 inclusive, building the spline once per
  // call.
  for (int k = 0; k <= segments; ++k) line.push_back(spline.At(double(k) / segments));
  return line;
}

SplineCurve MakeTonalCurve() {
  // The curve runs from (0, 255) to (255, 0) on a 255 × 255 graph. Its three points are
  // interpolated, so it passes through (128, 128).
  return SplineCurve(255, 255, {{0, 255}, {128, 128}, {255, 0}});
}

}  // namespace kalvinor
