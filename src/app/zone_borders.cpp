// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/zone_borders.h"

#include <algorithm>

#include "stack/voronoi_diagram.h"

namespace kalvinor {

std::vector<QLineF> ZoneBorders(const std::vector<QPoint>& points, int width, int height) {
  // The diagram's y runs upwards, and its rectangle reaches one picture beyond every side so
  // that the outer borders leave the picture before they end.
  TVoronoiDiagram diagram(2.0 * height, 2.0 * width, -height, -width);
  std::vector<QPoint> taken;
  for (const QPoint& p : points) {
    const bool inside = p.x() >= 0 && p.x() < width && p.y() >= 0 && p.y() < height;
    if (!inside || std::find(taken.begin(), taken.end(), p) != taken.end()) continue;
    taken.push_back(p);
    diagram.AddPoint(p.x(), height - p.y());
  }
  std::vector<QLineF> borders;
  if (diagram.PointCount() < 2) return borders;
  for (const TVoronoiDiagram::Segment& e : diagram.VoronoiEdges())
    borders.emplace_back(e.x0, height - e.y0, e.x1, height - e.y1);
  return borders;
}

}  // namespace kalvinor
