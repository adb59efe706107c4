// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineF>
#include <QPoint>

#include <vector>

namespace kalvinor {

// The borders of the nearest-point zones of `points` over a picture of width x height, in the
// picture's pixels (they may run on past its edges). A point outside the picture or on another
// point is left out; fewer than two points have no borders.
std::vector<QLineF> ZoneBorders(const std::vector<QPoint>& points, int width, int height);

}  // namespace kalvinor
