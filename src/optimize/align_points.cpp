// SPDX-License-Identifier: GPL-3.0-or-later
#include "optimize/align_points.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "align/rank_table.h"
#include "common/ini_file.h"
#include "common/paths.h"
#include "common/session.h"
#include "stack/stack_options.h"

namespace kalvinor {

bool AlignPointSet::Add(int x, int y, int boxSize) {
  AlignPoint point;
  point.PointX = x;
  point.PointY = y;
  point.PointBoxSize = boxSize;
  point.PointBoxIndex = BoxIndexOfSize(boxSize);
  // At kMaxAlignPoints the new point overwrites the last one instead of growing the set, so Count
  // stays at the limit. The false return tells the caller the set was full.
  if (Count() >= kMaxAlignPoints) {
    Points.back() = point;
    return false;
  }
  Points.push_back(point);
  return true;
}

void AlignPointSet::Remove(int p) {
  // A p outside 1..Count(), including 0, is ignored.
  if (p >= 1 && p <= Count()) Points.erase(Points.begin() + (p - 1));
}

int AlignPointSet::PointAt(int x, int y) const {
  int best = 0;
  long bestDistance = 0;
  for (int p = 1; p <= Count(); ++p) {
    const AlignPoint& a = Point(p);
    const int half = a.PointBoxSize / 2;
    // A box holds the click when both offsets are at most half its side. Among several such boxes
    // the smallest squared distance wins, and on a tie the lower index stays because only a
    // strictly smaller distance replaces it.
    if (std::abs(x - a.PointX) > half || std::abs(y - a.PointY) > half) continue;
    const long d = static_cast<long>(x - a.PointX) * (x - a.PointX) +
                   static_cast<long>(y - a.PointY) * (y - a.PointY);
    if (best == 0 || d < bestDistance) {
      best = p;
      bestDistance = d;
    }
  }
  return best;
}

int BoxIndexOfSize(int size) {
  for (int item = 0; item <= 4; ++item)
    if ((32 << item) == size) return item;
  return -1;
}

Status WritePointsFile(const std::string& path, const AlignPointSet& set) {
  IniFile ini(path);
  ini.WriteInteger("Frame", "Number", set.FrameNumber);
  // Number is stored as points + 1, as ReadPointsFile expects: 3 points are written as 4.
  ini.WriteInteger("Points", "Number", set.Count() + 1);
  for (int p = 1; p <= set.Count(); ++p) {
    const std::string n = std::to_string(p);
    ini.WriteInteger("Points", "X" + n, set.Point(p).PointX);
    ini.WriteInteger("Points", "Y" + n, set.Point(p).PointY);
    ini.WriteInteger("Points", "FFT" + n, set.Point(p).PointBoxSize);
  }
  return ini.Save();
}

Status ReadPointsFile(const std::string& path, int width, int height, AlignPointSet& set) {
  IniFile ini(path);
  if (!ini.Load()) return "cannot read " + path;
  const int rows = ini.ReadInteger("Points", "Number", 0);
  // A missing Number reads as 0 and is refused here. A file with Number `rows` holds rows - 1
  // points.
  if (rows < 1 || rows - 1 > kMaxAlignPoints)
    return "the points file holds " + std::to_string(rows - 1) + " points (1 to " +
           std::to_string(kMaxAlignPoints) + " allowed)";
  std::vector<AlignPoint> points;
  for (int p = 1; p < rows; ++p) {
    const std::string n = std::to_string(p);
    AlignPoint a;
    a.PointX = ini.ReadInteger("Points", "X" + n, 0);
    a.PointY = ini.ReadInteger("Points", "Y" + n, 0);
    a.PointBoxSize = ini.ReadInteger("Points", "FFT" + n, 0);
    a.PointBoxIndex = BoxIndexOfSize(a.PointBoxSize);
    const std::string where = "point " + n + " (" + std::to_string(a.PointX) + ", " +
                              std::to_string(a.PointY) + ", box " + std::to_string(a.PointBoxSize) +
                              ")";
    if (a.PointBoxIndex < 0) return where + ": the box is not 32, 64, 128, 256 or 512";
    const int half = a.PointBoxSize / 2;
    // Example: a 64 box has half 32, so x from 32 to width - 32 is accepted and x = 31 is refused.
    if (a.PointX - half < 0 || a.PointY - half < 0 || a.PointX + half > width ||
        a.PointY + half > height)
      return where + ": the box does not lie inside the " + std::to_string(width) + "x" +
             std::to_string(height) + " frame";
    points.push_back(a);
  }
  // The points are assigned only after every one passed, so any earlier return leaves `set`
  // unchanged. A negative stored frame number becomes 0.
  set.Points = std::move(points);
  set.FrameNumber = std::max(ini.ReadInteger("Frame", "Number", 0), 0);
  return {};
}

std::string TemporaryPointsFile() {
  return CacheDir() + "/temp.kap";
}

std::vector<AlignPoint> SuggestPoints(const Bitmap24& frame, int maxDist, int boxSize) {
  const int w = frame.Width(), h = frame.Height();
  // Example: box 64 gives margin 72, so the frame must be at least 146 pixels wide and high, or
  // nothing is suggested.
  const int margin = boxSize / 2 + 40;
  std::vector<AlignPoint> result;
  if (w - margin - 2 < margin || h - margin - 2 < margin) return result;
  const auto green = [&](int x, int y) { return static_cast<double>(frame.Row(y)[3 * x + 1]); };
  // Detail: how much a pixel differs from its neighbours two to the right and two below.
  const auto detail = [&](int x, int y) {
    // Green differences are integers, so adding 0.004 keeps every detail value above zero. That
    // makes `largest` positive and the division below defined.
    return std::fabs((green(x, y) - green(x + 2, y)) + (green(x, y) - green(x, y + 2)) + 0.004) /
           255;
  };
  double largest = -2550;
  for (int y = h - margin; y >= margin; --y)
    for (int x = w - margin; x >= margin; --x) largest = std::max(largest, detail(x, y));
  // The detail map keeps the strong detail only, as grey levels.
  std::vector<uint8_t> map(static_cast<size_t>(w) * h, 0);
  for (int y = h - margin; y >= margin; --y)
    for (int x = w - margin; x >= margin; --x) {
      const double k = detail(x, y) / largest;
      // Detail at or below a fifth of the strongest stays 0 in the map. Example: k = 0.5 stores
      // lround(127.5) = 128.
      if (k > 0.2) map[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::lround(255 * k));
    }
  // Box sums of 21 x 21 through a summed-area table.
  std::vector<double> area(static_cast<size_t>(w + 1) * (h + 1), 0);
  const auto at = [&](int x, int y) -> double& {
    return area[static_cast<size_t>(y) * (w + 1) + x];
  };
  // The table has an extra zero row and column, so at(x + 1, y + 1) holds the map's sum over
  // columns 0..x and rows 0..y.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      at(x + 1, y + 1) =
          map[static_cast<size_t>(y) * w + x] + at(x, y + 1) + at(x + 1, y) - at(x, y);
  const auto boxSum = [&](int x, int y) {
    // The 21 x 21 box is clamped at the frame's edges, so a box near the border sums fewer pixels.
    const int x0 = std::max(x - 10, 0), y0 = std::max(y - 10, 0);
    const int x1 = std::min(x + 11, w), y1 = std::min(y + 11, h);
    return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
  };
  struct Candidate {
    int x, y;
    double u;
  };
  std::vector<Candidate> list;  // descending u, at most 100
  // Starting at 1.0 skips boxes whose sum is 0. Once the list holds 100 candidates, only sums
  // reaching the weakest kept one are considered.
  double threshold = 1.0;
  const auto near = [&](const Candidate& a, int x, int y) {
    return std::abs(a.x - x) < maxDist && std::abs(a.y - y) < maxDist;
  };
  for (int y = h - margin; y >= margin; --y)
    for (int x = w - margin; x >= margin; --x) {
      const double u = boxSum(x, y);
      if (u < threshold) continue;
      // A box within maxDist in both x and y of an equal or stronger candidate is skipped.
      // Otherwise it removes weaker near candidates and is inserted in descending order, and the
      // list is cut back to 100.
      if (std::any_of(list.begin(), list.end(),
                      [&](const Candidate& c) { return c.u >= u && near(c, x, y); }))
        continue;
      std::erase_if(list, [&](const Candidate& c) { return c.u < u && near(c, x, y); });
      const auto pos =
          std::find_if(list.begin(), list.end(), [&](const Candidate& c) { return c.u < u; });
      list.insert(pos, {x, y, u});
      if (list.size() > 100) list.pop_back();
      if (list.size() == 100) threshold = list.back().u;
    }
  // 0.0001 stands in for the best sum when the list is empty or its top is 0, so the ratio below
  // has a nonzero divisor.
  const double best = list.empty() || list.front().u == 0 ? 0.0001 : list.front().u;
  for (const Candidate& c : list) {
    // The list is descending, so the first candidate at or below a quarter of the best ends the
    // loop. Example: with best 5000, it stops at 1250 or less.
    if (c.u / best <= 0.25 || static_cast<int>(result.size()) >= kMaxAlignPoints) break;
    AlignPoint a;
    a.PointX = c.x;
    a.PointY = c.y;
    a.PointBoxSize = boxSize;
    a.PointBoxIndex = BoxIndexOfSize(boxSize);
    result.push_back(a);
  }
  return result;
}

void CopyFirstPointToAll(Session& s, AlignPointSet& set) {
  for (int p = 2; p <= set.Count(); ++p) {
    for (int f = 0; f < s.Source.FrameCount; ++f) {
      // Entries is indexed by point number, with Entries[1] for point 1, so every frame needs an
      // entry for each point up to Count(). Both the shift and its Reg copy are set, and D is
      // reset to kDReset.
      const AlignEntry& first = s.Tables.Frames[f].Entries[1];
      AlignEntry& e = s.Tables.Frames[f].Entries[p];
      e.X = e.RegX = first.X;
      e.Y = e.RegY = first.Y;
      e.Q = first.Q;
      e.D = kDReset;
    }
    set.Point(p).PointBestQuality = set.Point(1).PointBestQuality;
  }
}

void ResetPointsToFirst(Session& s, const AlignPointSet& set) {
  for (int p = 2; p <= set.Count(); ++p)
    for (int f = 0; f < s.Source.FrameCount; ++f) {
      const AlignEntry& first = s.Tables.Frames[f].Entries[1];
      AlignEntry& e = s.Tables.Frames[f].Entries[p];
      // Unlike CopyFirstPointToAll, Q, D and each point's best quality are left as they were.
      e.X = e.RegX = first.X;
      e.Y = e.RegY = first.Y;
    }
}

std::vector<double> MeasureFrameAngles(Session& s, const AlignPointSet& set, int featureFrame) {
  std::vector<double> distances;
  if (set.Count() < 2) return distances;
  const AlignPoint& a = set.Point(1);
  const AlignPoint& b = set.Point(2);
  const auto angle = [&](int f) {
    const AlignEntry& e1 = s.Tables.Frames[f].Entries[1];
    const AlignEntry& e2 = s.Tables.Frames[f].Entries[2];
    // A point's place in frame f is its stored position plus its shift in that frame. The angle is
    // that of the line from point 1 to point 2.
    const double dx = b.PointX + e2.X - a.PointX - e1.X;
    const double dy = b.PointY + e2.Y - a.PointY - e1.Y;
    return std::pair{std::atan2(dy, dx) * 180 / M_PI, std::hypot(dx, dy)};
  };
  const double reference = angle(featureFrame).first;
  for (int f = 0; f < s.Source.FrameCount; ++f) {
    const auto [degrees, distance] = angle(f);
    // Example: reference 170°, frame -170°: -340 gives a remainder of 20. std::remainder can
    // return exactly -180, which is moved to 180, so the range is (-180, 180].
    double relative = std::remainder(degrees - reference, 360.0);  // into [-180, 180]
    if (relative <= -180) relative += 360;
    s.Tables.Frames[f].FramePeak = static_cast<float>(relative);
    distances.push_back(distance);
  }
  return distances;
}

void LimitPerPoint(Session& s, RankingState& ranking, const AlignPointSet& set,
                   StackOptions& stack) {
  const int ranked = std::clamp(s.Tables.IncludedCount, 0, s.Source.FrameCount);
  // Every ranked frame starts excluded, and a point clears Ex on each frame it keeps. A frame
  // therefore ends up included when any point keeps it.
  for (int r = 0; r < ranked; ++r) s.Tables.Frames[s.Tables.Ranks[r].Frame].Ex = true;
  std::vector<float> grades;
  for (int p = 1; p <= set.Count(); ++p) {
    const AlignPoint& point = set.Point(p);
    PointCut& cuts = stack.Points[p];
    grades.clear();
    float largestD = 0;
    for (int r = 0; r < ranked; ++r) {
      const AlignEntry& e = s.Tables.Frames[s.Tables.Ranks[r].Frame].Entries[p];
      grades.push_back(e.Q);
      largestD = std::max(largestD, e.D);
    }
    // With no ranked frames, the cut falls back to the point's best quality times
    // LimitQualityRatio.
    float cut = point.PointBestQuality * ranking.LimitQualityRatio;
    if (!grades.empty()) {
      // The grade at rank FrameLimit of this point's own order.
      const int k = std::clamp(ranking.FrameLimit, 0, static_cast<int>(grades.size()) - 1);
      // Example: grades 0.9, 0.5, 0.8, 0.7 with FrameLimit 2 order as 0.9, 0.8, 0.7, 0.5, so the
      // cut is 0.7 and three frames are kept. A FrameLimit past the end is clamped to the lowest
      // grade.
      std::nth_element(grades.begin(), grades.begin() + k, grades.end(), std::greater<float>());
      cut = grades[k];
    }
    cuts.QualityCut = cuts.QualityFloor = cut;
    cuts.DifferenceCut = largestD;
    cuts.StackSize = 0;
    for (int r = 0; r < ranked; ++r) {
      FrameRecord& rec = s.Tables.Frames[s.Tables.Ranks[r].Frame];
      // Dropped frames are neither kept nor counted in StackSize, even when their grade reaches
      // the cut.
      if (rec.Dropped || rec.Entries[p].Q < cut) continue;
      rec.Ex = false;
      ++cuts.StackSize;
    }
  }
  int last = 0, included = 0;
  for (int r = 0; r < ranked; ++r)
    if (!s.Tables.Frames[s.Tables.Ranks[r].Frame].Ex) {
      last = r;
      ++included;
    }
  // The last rank still included, or 0 when none is. IncludedCount becomes the number of ranked
  // frames that stay.
  ranking.FrameLimit = last;
  s.Tables.IncludedCount = included;
}

std::string TimeLeftText(double msPerPoint, int remaining) {
  // The total is rounded to the nearest 5 seconds, then 5 seconds are added. Example: 300 ms × 40
  // points = 12000 ms; 2.4 rounds to 2, and 2 × 5000 + 5000 = 15000 ms gives "00:00:15".
  const long ms = std::lround(msPerPoint * remaining * 0.0002) * 5000 + 5000;
  const long seconds = ms / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

}  // namespace kalvinor
