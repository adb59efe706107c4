// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/point_zones.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/parallel.h"
#include "stack/fixed_text.h"
#include "stack/frame_rows.h"
#include "stack/plane_adder.h"
#include "stack/stack_selection.h"

namespace kalvinor {

namespace {

int PointCount(std::span<const AlignPoint> points) {
  return static_cast<int>(std::min<size_t>(points.size(), kMaxAlignPoints));
}

// Numbers 1..n of the enabled points.
std::vector<int> EnabledPoints(std::span<const AlignPoint> points) {
  std::vector<int> enabled;
  for (int p = 1; p <= PointCount(points); ++p)
    if (points[p - 1].PointEnabled) enabled.push_back(p);
  return enabled;
}

// Where one pixel goes: its main target, and with a seam a second target at a lower weight.
struct Placement {
  bool main = false, blend = false;
  int x = 0, y = 0, bx = 0, by = 0;
  float blendWeight = 0;
};

class ZonePlacer {
 public:
  ZonePlacer(const ZoneSettings& zones, const ZoneFrameState& state, FrameShift shift,
             FrameShift offset, int canvasWidth, int canvasHeight)
      : zones_(zones),
        state_(state),
        shift_(shift),
        offset_(offset),
        width_(canvasWidth),
        height_(canvasHeight),
        enabled_(EnabledPoints(zones.points)) {}

  // Output pixel (i, a) before the canvas offset, as the frame's entry-0 shift places it.
  Placement Place(int i, int a) const {
    Placement pl;
    const int ox = i + offset_.x, oy = a + offset_.y;
    int q = 0, r = 0;
    if (zones_.map) {
      const NearestPointMap::Cell c = zones_.map->At(ox, oy);
      q = c.nearest;
      r = c.second;
    } else {
      Search(i, a, q, r);
    }
    // Only an enabled point whose cuts keep the frame places pixels (a stale map included).
    if (q == 0 || !state_.included[q]) return pl;
    pl.x = ox + state_.moveX[q];
    pl.y = oy + state_.moveY[q];
    pl.main = Inside(pl.x, pl.y);
    if (zones_.seams && r != 0 && r != q && state_.included[r]) {
      const AlignPoint& pq = zones_.points[q - 1];
      const AlignPoint& pr = zones_.points[r - 1];
      const double w = SeamWeight(i - state_.relX[r], a - state_.relY[r], pq.PointX, pq.PointY,
                                  pr.PointX, pr.PointY, zones_.seamWidth);
      pl.bx = ox + state_.moveX[r];
      pl.by = oy + state_.moveY[r];
      pl.blendWeight = static_cast<float>(w);
      pl.blend = w > 0 && Inside(pl.bx, pl.by);
    }
    return pl;
  }

 private:
  bool Inside(int x, int y) const { return x >= 0 && x < width_ && y >= 0 && y < height_; }

  // Nearest and second enabled point of the source pixel, each point judging it from where its
  // own shift puts the pixel in the reference; of equally near points the later one wins.
  void Search(int i, int a, int& q, int& r) const {
    int64_t best = std::numeric_limits<int64_t>::max(), next = best;
    for (int p : enabled_) {
      const AlignPoint& pt = zones_.points[p - 1];
      const int64_t dx = i + shift_.x - state_.entryX[p] - pt.PointX;
      const int64_t dy = a + shift_.y - state_.entryY[p] - pt.PointY;
      const int64_t d = dx * dx + dy * dy;
      if (d <= best) {
        next = best;
        r = q;
        best = d;
        q = p;
      } else if (d <= next) {
        next = d;
        r = p;
      }
    }
  }

  const ZoneSettings& zones_;
  const ZoneFrameState& state_;
  FrameShift shift_, offset_;
  int width_, height_;
  std::vector<int> enabled_;
};

// Adds the pixels of rows rowFirst..rowLast that land on canvas rows bandFirst..bandEnd - 1.
// Zones move by different amounts, so a canvas row takes pixels from several source rows; a
// band still meets them in the order the whole frame would (row, column, main before seam),
// so every sum is the same whatever the bands.
template <class RowOf>
void AddZones(const RowOf& rowOf, const PixelRange& range, int rowFirst, int rowLast, int bandFirst,
              int bandEnd, FrameShift shift, float w, const ZonePlacer& placer,
              const PlaneAdder& adder) {
  for (int a = rowFirst; a <= rowLast; ++a) {
    const auto src = rowOf(a + shift.y);
    for (int i = range.colFirst; i <= range.colLast; ++i) {
      const Placement pl = placer.Place(i, a);
      const bool main = pl.main && pl.y >= bandFirst && pl.y < bandEnd;
      const bool blend = pl.blend && pl.by >= bandFirst && pl.by < bandEnd;
      if (!main && !blend) continue;
      const Rgb v = src(i + shift.x);
      if (main) adder.Add(pl.x, pl.y, v, w);
      if (blend) adder.Add(pl.bx, pl.by, v, w * pl.blendWeight);
    }
  }
}

}  // namespace

PointDeShift ComputePointDeShift(const FrameTable& table, std::span<const int> frames,
                                 std::span<const AlignPoint> points, const StackOptions& options) {
  PointDeShift result;
  const int n = PointCount(points);
  std::vector<bool> counted(frames.size(), false);
  for (int p = 1; p <= n; ++p) {
    double sumX = 0, sumY = 0;
    int count = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
      const int f = frames[k];
      if (f < 0 || f >= static_cast<int>(table.size())) continue;
      const auto& e = table[f].Entries;
      if (!PointPassesCuts(e[p], options.Points[p], options.PointQualityCutOn)) continue;
      sumX += e[p].X - e[1].X;
      sumY += e[p].Y - e[1].Y;
      ++count;
      if (points[p - 1].PointEnabled) counted[k] = true;
    }
    result.x[p] = sumX / std::max(count, 1);
    result.y[p] = sumY / std::max(count, 1);
    result.memo.push_back("point " + std::to_string(p) + " counter :" + std::to_string(count) +
                          "  " + FixedText(result.x[p], 4) + " " + FixedText(result.y[p], 4));
  }
  result.frameCount = static_cast<int>(std::count(counted.begin(), counted.end(), true));
  if (!options.Macorrect_Checked) {
    result.x.fill(0);
    result.y.fill(0);
    result.memo.clear();
    return result;
  }
  double meanX = 0, meanY = 0;
  for (int p = 2; p <= n; ++p) {
    meanX += result.x[p];
    meanY += result.y[p];
  }
  if (n > 1) {
    meanX /= n - 1;
    meanY /= n - 1;
  }
  for (int p = 1; p <= n; ++p) {
    result.x[p] -= meanX;
    result.y[p] -= meanY;
  }
  return result;
}

NearestPointMap::NearestPointMap(int width, int height, std::span<const AlignPoint> points,
                                 int shiftMaxX, int shiftMaxY)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      cells_(static_cast<size_t>(width_) * height_) {
  const std::vector<int> enabled = EnabledPoints(points);
  // Rows of cells are independent; each band keeps its own row distances.
  ParallelFor(height_, BandGrain(height_), [&](int rowBegin, int rowEnd) {
    std::vector<int64_t> dy2(enabled.size());
    for (int y = rowBegin; y < rowEnd; ++y) {
      for (size_t k = 0; k < enabled.size(); ++k) {
        const int64_t dy = y - points[enabled[k] - 1].PointY - shiftMaxY;
        dy2[k] = dy * dy;
      }
      Cell* row = cells_.data() + static_cast<size_t>(y) * width_;
      for (int x = 0; x < width_; ++x) {
        // The three nearest so far, nearest first; <= lets a later, equally near point go first.
        std::array<int64_t, 3> best;
        best.fill(std::numeric_limits<int64_t>::max());
        std::array<uint8_t, 3> id{};
        for (size_t k = 0; k < enabled.size(); ++k) {
          const int64_t dx = x - points[enabled[k] - 1].PointX - shiftMaxX;
          const int64_t d = dx * dx + dy2[k];
          int slot = 0;
          while (slot < 3 && d > best[slot]) ++slot;
          if (slot == 3) continue;
          for (int j = 2; j > slot; --j) {
            best[j] = best[j - 1];
            id[j] = id[j - 1];
          }
          best[slot] = d;
          id[slot] = static_cast<uint8_t>(enabled[k]);
        }
        row[x] = {id[0], id[1], id[2]};
      }
    }
  });
}

NearestPointMap::Cell NearestPointMap::At(int x, int y) const {
  if (x < 0 || x >= width_ || y < 0 || y >= height_) return {};
  return cells_[static_cast<size_t>(y) * width_ + x];
}

ZoneFrameState ComputeZoneFrameState(const FrameRecord& record, std::span<const AlignPoint> points,
                                     const StackOptions& options, const PointDeShift& deShift) {
  ZoneFrameState state;
  const auto& e = record.Entries;
  for (int p = 1; p <= PointCount(points); ++p) {
    state.relX[p] = e[p].X - e[1].X - deShift.x[p];
    state.relY[p] = e[p].Y - e[1].Y - deShift.y[p];
    // One whole-pixel move per point, so a zone moves as a block whatever its pixels' parity.
    state.moveX[p] = static_cast<int>(std::nearbyint(-state.relX[p]));
    state.moveY[p] = static_cast<int>(std::nearbyint(-state.relY[p]));
    state.entryX[p] = e[p].X;
    state.entryY[p] = e[p].Y;
    state.included[p] = points[p - 1].PointEnabled &&
                        PointPassesCuts(e[p], options.Points[p], options.PointQualityCutOn);
    state.anyIncluded = state.anyIncluded || state.included[p];
  }
  return state;
}

float ZoneFrameWeight(const FrameRecord& record, std::span<const AlignPoint> points,
                      bool intensBalance) {
  const int n = PointCount(points);
  if (!intensBalance || n == 0) return FrameWeight(record.Entries[0].Brightness, intensBalance);
  double sum = 0;
  for (int p = 1; p <= n; ++p) sum += record.Entries[p].Brightness;
  return FrameWeight(static_cast<float>(sum / n), true);
}

double SeamWeight(double x, double y, int xQ, int yQ, int xR, int yR, int seamWidth) {
  if (seamWidth < 1) return 0;
  const double mx = (xQ + xR) / 2, my = (yQ + yR) / 2;  // whole-pixel midpoint
  // The bisector m x + y = my + m mx; a horizontal pair gives a (nearly) vertical line.
  const double m = yQ != yR ? double(xQ - xR) / (yQ - yR) : 1e7;
  const double d = std::abs(m * x + y - my - m * mx) / std::sqrt(m * m + 1);
  return d <= seamWidth ? (1 - d / seamWidth) * 0.5 : 0;
}

bool AccumulateZones(const StackFrame& frame, FrameShift shift, FrameShift offset, float weight,
                     const AccumulateSettings& settings, const ZoneSettings& zones,
                     const ZoneFrameState& state, StackPlanes& planes) {
  if (std::count_if(zones.points.begin(), zones.points.end(),
                    [](const AlignPoint& p) { return p.PointEnabled; }) < 2)
    return false;
  int width = 0, height = 0;
  if (!FrameSize(frame, width, height)) return false;
  FrameTargets targets;
  if (!ResolveTargets(frame, settings, planes, targets)) return false;
  const AccumulateSettings& s = targets.settings;
  if (!state.anyIncluded) return true;
  const FrameShift whole{shift.x, shift.y};
  const PixelRange range = FramePixelRange(width, height, whole, offset, s);
  if (range.Empty()) return true;
  const ZonePlacer placer(zones, state, whole, offset, s.canvasWidth, s.canvasHeight);
  const PlaneAdder adder(planes, targets.channel, s.colour, s.lrgb);
  // The rows a band's pixels can come from: its own, moved by the smallest and largest zone move.
  int lowest = std::numeric_limits<int>::max(), highest = std::numeric_limits<int>::min();
  for (int p = 1; p <= PointCount(zones.points); ++p)
    if (state.included[p]) {
      lowest = std::min(lowest, state.moveY[p]);
      highest = std::max(highest, state.moveY[p]);
    }
  const size_t rowFloats = FrameRowFloats(frame, s);
  ParallelFor(s.canvasHeight, FrameBandRows(s.canvasHeight, s.canvasWidth),
              [&](int bandFirst, int bandEnd) {
                const int first = std::max(range.rowFirst, bandFirst - offset.y - highest);
                const int last = std::min(range.rowLast, bandEnd - 1 - offset.y - lowest);
                if (first > last) return;
                std::vector<float> row(rowFloats);
                WithFrameRowReaders(frame, s, [&](const auto& readerFor) {
                  AddZones(readerFor(row.data()), range, first, last, bandFirst, bandEnd, whole,
                           weight, placer, adder);
                });
              });
  return true;
}

}  // namespace kalvinor
