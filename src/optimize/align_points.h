// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "common/align_point.h"
#include "common/bitmap24.h"
#include "common/status.h"

namespace kalvinor {

struct Session;
struct RankingState;
struct StackOptions;

// MultiAlign items.
enum MultiAlignItem : int { kQuickPoints = 0, kSeveralPoints = 1 };

// The points of multi-point alignment (point p is Points[p - 1]) and the window's settings.
struct AlignPointSet {
  std::vector<AlignPoint> Points;
  int MaxDist_Value = 100;  // least distance of suggested points, 25..200
  int MultiAlign_ItemIndex = kSeveralPoints;
  bool MultiFullOptim_Checked = false;
  int FrameNumber = 0;  // preview position stored with the points

  int Count() const { return static_cast<int>(Points.size()); }
  AlignPoint& Point(int p) { return Points[p - 1]; }
  const AlignPoint& Point(int p) const { return Points[p - 1]; }
  // Appends a point; at the 99th the next one replaces it. False when the set was full.
  bool Add(int x, int y, int boxSize);
  // Removes point p (1-based); the later points move up.
  void Remove(int p);
  // The point nearest to (x, y) whose box contains it, or 0.
  int PointAt(int x, int y) const;
};

// The item of a box side 32..512, or -1 for any other side.
int BoxIndexOfSize(int size);

// Points file (".KAP", INI): "Frame"/"Number", "Points"/"Number" (points + 1) and X, Y, FFT
// per point. Returns an empty string on success, else the reason.
Status WritePointsFile(const std::string& path, const AlignPointSet& set);
// Reads and checks a points file against a frame of width × height: every box must be one of
// the five sizes and lie inside the frame, at most 99 points. On failure `set` is unchanged
// and the reason is returned.
Status ReadPointsFile(const std::string& path, int width, int height, AlignPointSet& set);
// The points kept between sessions ("temp.kap" in the cache folder).
std::string TemporaryPointsFile();

// Points suggested where the frame has the most detail: at least `maxDist` apart in x or y,
// at least half + 40 from the border, each with a box of `boxSize`; at most 99.
std::vector<AlignPoint> SuggestPoints(const Bitmap24& frame, int maxDist, int boxSize);

// Quick mode: every point beyond the first takes point 1's shifts and grade, unmeasured.
void CopyFirstPointToAll(Session& session, AlignPointSet& set);

// ResetalignpointsClick: points 2.. take point 1's shifts.
void ResetPointsToFirst(Session& session, const AlignPointSet& set);

// With two or more points, every frame's rotation (direction from point 1 to point 2, in
// degrees, relative to the feature frame's, within (-180, 180]) goes into FramePeak; returns
// the distances for the "Angle & Distance" graph (empty with fewer than two points).
std::vector<double> MeasureFrameAngles(Session& session, const AlignPointSet& set,
                                       int featureFrame);

// The limit step with several points: each point keeps the frames whose own grade reaches its
// cut at rank FrameLimit; a frame is included when any point keeps it. FrameLimit becomes the
// last included rank. The cuts go to stack.Points; the rank table is left as it was.
void LimitPerPoint(Session& session, RankingState& ranking, const AlignPointSet& set,
                   StackOptions& stack);

// "hh:mm:ss" left for `remaining` points at `msPerPoint`, rounded up to 5-second steps.
std::string TimeLeftText(double msPerPoint, int remaining);

}  // namespace kalvinor
