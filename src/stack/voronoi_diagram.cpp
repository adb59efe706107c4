// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/voronoi_diagram.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvinor {

namespace {

using Real = long double;

// Twice the signed area of (a, b, c): positive when counter-clockwise. The predicates work in
// long double so that pixel coordinates (a few thousand) give exact answers: no rounding can
// then call a point on a circle or an edge inside or outside at random.
template <class V>
Real Orient(const V& a, const V& b, const V& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

}  // namespace

TVoronoiDiagram::TVoronoiDiagram(double top, double right, double bottom, double left)
    : top_(std::max(top, bottom)),
      right_(std::max(right, left)),
      bottom_(std::min(top, bottom)),
      left_(std::min(right, left)) {
  vertices_ = {{left_, bottom_}, {right_, bottom_}, {right_, top_}, {left_, top_}};
  if (right_ > left_ && top_ > bottom_)
    triangles_ = {{{0, 1, 2}, {-1, -1, 1}}, {{0, 2, 3}, {0, -1, -1}}};
}

int TVoronoiDiagram::PointCount() const {
  return static_cast<int>(vertices_.size()) - kCorners;
}

// Strictly inside: a point on the circle leaves the triangle alone, so the cavity is always a
// star around the new point (cocircular points, such as a square grid, then keep the older
// diagonal; their zone borders are the same either way).
bool TVoronoiDiagram::InsideCircumcircle(const Triangle& t, const Vertex& v) const {
  const Vertex& a = vertices_[t.p[0]];
  const Vertex& b = vertices_[t.p[1]];
  const Vertex& c = vertices_[t.p[2]];
  const Real adx = a.x - v.x, ady = a.y - v.y;
  const Real bdx = b.x - v.x, bdy = b.y - v.y;
  const Real cdx = c.x - v.x, cdy = c.y - v.y;
  const Real det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                   (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                   (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
  return det > 0;
}

// The triangle that holds the point (on its border counts), newest first.
int TVoronoiDiagram::Locate(const Vertex& v) const {
  for (int t = static_cast<int>(triangles_.size()) - 1; t >= 0; --t) {
    const Triangle& tr = triangles_[t];
    bool holds = true;
    for (int k = 0; k < 3 && holds; ++k)
      holds = Orient(vertices_[tr.p[k]], vertices_[tr.p[(k + 1) % 3]], v) >= 0;
    if (holds) return t;
  }
  return -1;
}

// The triangles whose circumcircle holds the point, grown from the one that holds it.
std::vector<int> TVoronoiDiagram::Cavity(int seed, const Vertex& v) const {
  std::vector<int> cavity{seed};
  std::vector<char> seen(triangles_.size(), 0);
  seen[seed] = 1;
  for (size_t k = 0; k < cavity.size(); ++k)
    for (int nb : triangles_[cavity[k]].n)
      if (nb >= 0 && !seen[nb]) {
        seen[nb] = 1;
        if (InsideCircumcircle(triangles_[nb], v)) cavity.push_back(nb);
      }
  return cavity;
}

bool TVoronoiDiagram::AddPoint(double x, double y) {
  const Vertex v{x, y};
  if (!(v.x > left_ && v.x < right_ && v.y > bottom_ && v.y < top_)) return false;
  for (size_t k = kCorners; k < vertices_.size(); ++k)
    if (vertices_[k].x == v.x && vertices_[k].y == v.y) return false;
  const int seed = Locate(v);
  if (seed < 0) return false;
  const std::vector<int> cavity = Cavity(seed, v);
  std::vector<char> inCavity(triangles_.size(), 0);
  for (int t : cavity) inCavity[t] = 1;

  // The cavity's rim, each edge with the triangle outside it.
  struct Edge {
    int a, b, outside;
  };
  std::vector<Edge> rim;
  for (int t : cavity)
    for (int k = 0; k < 3; ++k) {
      const int nb = triangles_[t].n[k];
      if (nb < 0 || !inCavity[nb])
        rim.push_back({triangles_[t].p[k], triangles_[t].p[(k + 1) % 3], nb});
    }
  // Every new triangle must turn counter-clockwise and the rim must close one loop around the
  // point; anything else would leave a flat or overlapping triangle, so the point is refused.
  if (rim.size() != cavity.size() + 2) return false;
  std::vector<int> startsAt(vertices_.size(), -1), endsAt(vertices_.size(), -1);
  for (size_t j = 0; j < rim.size(); ++j) {
    const Edge& e = rim[j];
    if (Orient(vertices_[e.a], vertices_[e.b], v) <= 0) return false;
    if (startsAt[e.a] >= 0 || endsAt[e.b] >= 0) return false;
    startsAt[e.a] = endsAt[e.b] = static_cast<int>(j);
  }
  for (const Edge& e : rim)
    if (startsAt[e.b] < 0) return false;

  // The new triangles (a, b, point) take the cavity's slots first, then two more.
  const int point = static_cast<int>(vertices_.size());
  vertices_.push_back(v);
  std::vector<int> slot(rim.size());
  for (size_t j = 0; j < rim.size(); ++j)
    slot[j] =
        j < cavity.size() ? cavity[j] : static_cast<int>(triangles_.size() + (j - cavity.size()));
  triangles_.resize(triangles_.size() + 2);
  for (size_t j = 0; j < rim.size(); ++j) {
    const Edge& e = rim[j];
    triangles_[slot[j]] = {{e.a, e.b, point}, {e.outside, slot[startsAt[e.b]], slot[endsAt[e.a]]}};
    if (e.outside < 0) continue;
    Triangle& out = triangles_[e.outside];
    for (int k = 0; k < 3; ++k)
      if (out.p[k] == e.b && out.p[(k + 1) % 3] == e.a) out.n[k] = slot[j];
  }
  return true;
}

std::vector<TVoronoiDiagram::Segment> TVoronoiDiagram::DelaunayEdges() const {
  std::vector<Segment> edges;
  for (int t = 0; t < static_cast<int>(triangles_.size()); ++t)
    for (int k = 0; k < 3; ++k) {
      const Triangle& tr = triangles_[t];
      const int a = tr.p[k], b = tr.p[(k + 1) % 3];
      if (a < kCorners || b < kCorners || (tr.n[k] >= 0 && tr.n[k] < t)) continue;
      edges.push_back({double(vertices_[a].x), double(vertices_[a].y), double(vertices_[b].x),
                       double(vertices_[b].y)});
    }
  return edges;
}

std::vector<TVoronoiDiagram::Segment> TVoronoiDiagram::VoronoiEdges() const {
  std::vector<Segment> borders;
  const Real inf = std::numeric_limits<Real>::infinity();
  for (const Segment& e : DelaunayEdges()) {
    const Vertex a{e.x0, e.y0}, b{e.x1, e.y1};
    // The bisector m + t d, cut to the rectangle and to where a stays nearer than any other.
    const Vertex m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const Vertex d{a.y - b.y, b.x - a.x};
    Real t0 = -inf, t1 = inf;
    // Keeps the t where k0 + t k1 <= 0.
    const auto keep = [&](Real k0, Real k1) {
      if (k1 == 0) {
        if (k0 > 0) t1 = -inf;
      } else if (k1 > 0) {
        t1 = std::min(t1, -k0 / k1);
      } else {
        t0 = std::max(t0, -k0 / k1);
      }
    };
    keep(left_ - m.x, -d.x);
    keep(m.x - right_, d.x);
    keep(bottom_ - m.y, -d.y);
    keep(m.y - top_, d.y);
    for (size_t k = kCorners; k < vertices_.size() && t0 < t1; ++k) {
      const Vertex& c = vertices_[k];
      if ((c.x == a.x && c.y == a.y) || (c.x == b.x && c.y == b.y)) continue;
      // Nearer to a than to c: (p - (a + c) / 2) . (c - a) <= 0.
      const Real gx = c.x - a.x, gy = c.y - a.y;
      keep((m.x - (a.x + c.x) / 2) * gx + (m.y - (a.y + c.y) / 2) * gy, d.x * gx + d.y * gy);
    }
    // Four or more points on one circle meet in a single point: no border there.
    if (!(t1 - t0 > 1e-9L / std::hypot(d.x, d.y))) continue;
    borders.push_back({double(m.x + t0 * d.x), double(m.y + t0 * d.y), double(m.x + t1 * d.x),
                       double(m.y + t1 * d.y)});
  }
  return borders;
}

}  // namespace kalvinor
