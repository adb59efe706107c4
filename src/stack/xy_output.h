// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/status.h"

#include <string>
#include <vector>

namespace kalvinor {

struct Session;

// Reference position of an alignment point (PointX, PointY).
struct PointPosition {
  int X = 0;
  int Y = 0;
};

// The lines of "XYoutput.csv": one per frame 0..FrameCount - 1 (excluded frames included):
// "frame ," f ", qual ," Q ("." decimals, 4 places) then "," x "," y of every point in that
// frame, two blanks and CR LF. points[p - 1] is point p. Q is entry 1's with points, else
// entry 0's.
std::string XYOutputCsv(const Session& session, const std::vector<PointPosition>& points);

// SaveXYdataClick: writes the text to `path` through a temporary file. Returns an empty string
// on success, else a one-line reason.
Status SaveXYdata(const Session& session, const std::vector<PointPosition>& points,
                  const std::string& path);

}  // namespace kalvinor
