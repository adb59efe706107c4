// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/align_point.h"
#include "common/frame_table.h"
#include "common/limits.h"
#include "stack/accumulate.h"
#include "stack/stack_options.h"

// Stacking by nearest-point zones: every output pixel is placed by the whole-pixel shift of
// its nearest enabled alignment point, so each zone is registered by its own point. Points are
// passed as a span whose entry k is point k + 1; per-point arrays are indexed by the point
// number 1..n (index 0 unused), as the frame entries are.

namespace kalvinor {

// Each point's mean offset from point 1 (De-Shift): taken off its shifts so that, together,
// the zones stay where the points put the picture on average rather than where point 1 does.
struct PointDeShift {
  std::array<double, kAlignEntries> x{}, y{};  // 0 unless Macorrect is checked
  int frameCount = 0;             // frames that pass the cuts of at least one enabled point
  std::vector<std::string> memo;  // "point p counter :c  mx my", one line per point
};

// Over `frames` (the stack list): each point's mean X_p - X_1, Y_p - Y_1 over the frames that
// pass its own cuts, less the mean of points 2..n. The frame count is taken in any case; the
// offsets and memo lines only with Macorrect checked.
PointDeShift ComputePointDeShift(const FrameTable& table, std::span<const int> frames,
                                 std::span<const AlignPoint> points, const StackOptions& options);

// The 1-based numbers of the nearest, second and third enabled point of every output pixel
// (0: none), measured from the points' reference positions moved by the canvas offset. One,
// two or three are kept as one, two or more than two points are enabled; of equally near
// points the later one wins.
class NearestPointMap {
 public:
  struct Cell {
    uint8_t nearest = 0, second = 0, third = 0;
  };

  NearestPointMap() = default;
  NearestPointMap(int width, int height, std::span<const AlignPoint> points, int shiftMaxX,
                  int shiftMaxY);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // An empty cell outside the map.
  Cell At(int x, int y) const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<Cell> cells_;
};

// One frame's zone shifts: point p's shift relative to point 1 (less its De-Shift), the whole
// pixels that moves the zone by, and whether the point's cuts keep the frame.
struct ZoneFrameState {
  std::array<double, kAlignEntries> relX{}, relY{};
  std::array<int, kAlignEntries> moveX{}, moveY{};    // round(-relX), round(-relY)
  std::array<int, kAlignEntries> entryX{}, entryY{};  // the frame's own X, Y of point p
  std::array<bool, kAlignEntries> included{};         // enabled and passes its cuts
  bool anyIncluded = false;                           // false: the frame is not stacked at all
};

ZoneFrameState ComputeZoneFrameState(const FrameRecord& record, std::span<const AlignPoint> points,
                                     const StackOptions& options, const PointDeShift& deShift);

// FrameWeight in this mode: with IntensBalance the mean brightness of the frame's points.
float ZoneFrameWeight(const FrameRecord& record, std::span<const AlignPoint> points,
                      bool intensBalance);

// The seam blend weight of a position (x, y), in reference pixels, near the border between
// the zones of points at (xQ, yQ) and (xR, yR): 0.5 on their bisector (through the integer
// midpoint) falling linearly to 0 at seamWidth pixels from it; 0 beyond or for a width below 1.
double SeamWeight(double x, double y, int xQ, int yQ, int xR, int yR, int seamWidth);

struct ZoneSettings {
  std::span<const AlignPoint> points;
  // FastStack: the nearest points come from this map (built with the canvas offset); null
  // searches them per pixel, from where each enabled point's own shift puts the pixel.
  const NearestPointMap* map = nullptr;
  bool seams = false;  // Seams: also blend across the border to the second point's zone
  int seamWidth = 5;   // SeamWidths
};

// AccumulateFrame by zones, whole pixels only (the fractions and the resampler are not used):
// the pixel the frame's entry-0 shift puts at output (i, a) goes to (i, a) + offset moved by
// its nearest enabled point's whole-pixel shift, when that point's cuts keep the frame, and
// with seams also to the second point's place at the seam weight. Targets outside the canvas
// are dropped. A frame that no point keeps adds nothing (see ZoneFrameState::anyIncluded).
// False, with nothing added, when fewer than two points are enabled (stack the whole frame
// instead) or the frame's buffers do not hold its sample kind.
bool AccumulateZones(const StackFrame& frame, FrameShift shift, FrameShift offset, float weight,
                     const AccumulateSettings& settings, const ZoneSettings& zones,
                     const ZoneFrameState& state, StackPlanes& planes);

}  // namespace kalvinor
