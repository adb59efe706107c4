// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "stack/point_zones.h"

namespace kalvinor {
namespace {

// A canvas's sums and one weight plane shared by every channel.
struct Accumulator {
  std::array<T2dArrays, 3> sum;
  T2dArrays floatSum, weight;
  StackPlanes planes;
  Accumulator(int w, int h) {
    for (auto& p : sum) p.Create(w, h);
    floatSum.Create(w, h);
    weight.Create(w, h);
    planes.sum = &sum;
    planes.floatSum = &floatSum;
    planes.weight = {&weight, &weight, &weight, &weight};
  }
  bool SameAs(const Accumulator& o) const {
    for (int c = 0; c < 3; ++c)
      if (!Same(sum[c], o.sum[c])) return false;
    return Same(floatSum, o.floatSum) && Same(weight, o.weight);
  }
  static bool Same(const T2dArrays& a, const T2dArrays& b) {
    for (int y = 0; y < a.Rows(); ++y)
      for (int x = 0; x < a.Columns(); ++x)
        if (a.Row(y)[x] != b.Row(y)[x]) return false;
    return true;
  }
};

AccumulateSettings Canvas(int w, int h, bool colour = false) {
  AccumulateSettings s;
  s.canvasWidth = w;
  s.canvasHeight = h;
  s.colour = colour;
  return s;
}

std::vector<AlignPoint> Points(std::initializer_list<std::array<int, 2>> xy) {
  std::vector<AlignPoint> points;
  for (const auto& [x, y] : xy) {
    AlignPoint p;
    p.PointX = x;
    p.PointY = y;
    points.push_back(p);
  }
  return points;
}

// Every pixel of every row is 10 (x + 1): the column a value came from is plain to see.
Bitmap24 ColumnRamp(int w, int h) {
  Bitmap24 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, 10 * (x + 1), 10 * (x + 1), 10 * (x + 1));
  return b;
}

// Point p's entry carries the whole shift (x[p], 0); entry 0 stays at 0.
FrameRecord ShiftedPoints(std::initializer_list<int> x) {
  FrameRecord r;
  int p = 1;
  for (int v : x) r.Entries[p++].X = v;
  return r;
}

struct EqualShiftCase {
  const char* name;
  SampleKind kind;
  bool colour;
  int channel;
};

// All points shifted like the whole frame: the zones move nothing, so fast or searched, the
// sums and weights are exactly those of the ordinary stack, whatever the sample kind.
TEST(StackZones, EqualShiftsWithoutSeamsAreThePlainStack) {
  const int w = 9, h = 5, cw = 12, ch = 8;
  const FrameShift shift{1, -1}, offset{2, 1};
  Bitmap24 bitmap(w, h);
  TTIFFBitMap hiBit;
  hiBit.Allocate(w, h);
  T2dArrays real(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bitmap.SetPixel(x, y, 7 * x + 3 * y, 11 * x + y, 200 - 13 * x);
      for (int c = 0; c < 3; ++c) hiBit.Row(y)[3 * x + c] = 1000 * (c + 1) + 97 * x + 31 * y;
      real.Row(y)[x] = 0.25f * x - 1.5f * y;
    }
  const auto points = Points({{1, 1}, {7, 1}, {4, 4}});
  FrameRecord record;
  for (int p = 0; p <= 3; ++p) {
    record.Entries[p].X = shift.x;
    record.Entries[p].Y = shift.y;
  }
  StackOptions options;
  const ZoneFrameState state = ComputeZoneFrameState(record, points, options, PointDeShift{});
  const NearestPointMap map(cw, ch, points, offset.x, offset.y);
  const EqualShiftCase cases[] = {
      {"bytes, mono", SampleKind::Bytes, false, -1},
      {"bytes, colour", SampleKind::Bytes, true, -1},
      {"16-bit, colour", SampleKind::HiBit, true, -1},
      {"real, mono", SampleKind::Real, false, -1},
      {"real, blue file of a split series", SampleKind::Real, true, 2},
  };
  for (const EqualShiftCase& c : cases)
    for (bool fast : {true, false}) {
      const StackFrame frame{&bitmap, &hiBit, &real, c.kind, c.channel};
      const AccumulateSettings s = Canvas(cw, ch, c.colour);
      Accumulator plain(cw, ch), zoned(cw, ch);
      ASSERT_TRUE(AccumulateFrame(frame, shift, offset, 1.5f, s, plain.planes));
      const ZoneSettings zones{points, fast ? &map : nullptr, false, 5};
      ASSERT_TRUE(AccumulateZones(frame, shift, offset, 1.5f, s, zones, state, zoned.planes));
      EXPECT_TRUE(zoned.SameAs(plain)) << c.name << (fast ? ", fast" : ", searched");
    }
}

struct TwoZoneCase {
  bool fast, seams;
  float sum[8], weight[8];
};

// Points at columns 1 and 6; point 2's shift is one pixel more than point 1's. Columns 0..3
// are nearest point 1 and stay, columns 4..7 move one to the left, so column 3 takes two
// values and column 7 none. With a seam of 2, the pixel one column either side of the
// bisector (x = 3) also goes, at weight 0.25, where the other point would put it.
TEST(StackZones, EachPixelLandsByItsNearestPointsShift) {
  const int w = 8, h = 3;
  const Bitmap24 bitmap = ColumnRamp(w, h);
  const auto points = Points({{1, 1}, {6, 1}});
  const ZoneFrameState state =
      ComputeZoneFrameState(ShiftedPoints({0, 1}), points, StackOptions{}, PointDeShift{});
  const NearestPointMap map(w, h, points, 0, 0);
  const TwoZoneCase cases[] = {
      {true, false, {10, 20, 30, 90, 60, 70, 80, 0}, {1, 1, 1, 2, 1, 1, 1, 0}},
      {false, false, {10, 20, 30, 90, 60, 70, 80, 0}, {1, 1, 1, 2, 1, 1, 1, 0}},
      {true, true, {10, 20, 40, 90, 72.5f, 70, 80, 0}, {1, 1, 1.25f, 2, 1.25f, 1, 1, 0}},
      {false, true, {10, 20, 40, 90, 72.5f, 70, 80, 0}, {1, 1, 1.25f, 2, 1.25f, 1, 1, 0}},
  };
  for (const TwoZoneCase& c : cases) {
    Accumulator acc(w, h);
    const ZoneSettings zones{points, c.fast ? &map : nullptr, c.seams, 2};
    ASSERT_TRUE(AccumulateZones({&bitmap}, {}, {}, 1, Canvas(w, h), zones, state, acc.planes));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        EXPECT_FLOAT_EQ(acc.sum[1].Row(y)[x], c.sum[x])
            << x << "," << y << " fast " << c.fast << " seams " << c.seams;
        EXPECT_FLOAT_EQ(acc.weight.Row(y)[x], c.weight[x]) << x << "," << y;
      }
  }
}

struct SeamCase {
  double x, y;
  int xQ, yQ, xR, yR, width;
  double weight;
};

TEST(StackZones, SeamWeightFallsFromHalfOnTheBisectorToNothingAtTheWidth) {
  const double r2 = std::sqrt(2.0);
  const SeamCase cases[] = {
      {15, 3, 10, 10, 20, 10, 5, 0.5},  // on the bisector of a pair on one row (x = 15)
      {12.5, 40, 10, 10, 20, 10, 5, 0.25},
      {17.5, -8, 10, 10, 20, 10, 5, 0.25},
      {10, 10, 10, 10, 20, 10, 5, 0},    // 5 pixels away
      {9, 10, 10, 10, 20, 10, 5, 0},     // beyond the band
      {30, 15, 10, 10, 10, 20, 5, 0.5},  // a pair on one column: the bisector is y = 15
      {-4, 17.5, 10, 10, 10, 20, 5, 0.25},
      {5, 5, 0, 0, 10, 10, 5, 0.5},  // diagonal pair: x + y = 10
      {5, 5 + 2.5 * r2, 0, 0, 10, 10, 5, 0.25},
      {15, 0, 10, 10, 21, 10, 5, 0.5},  // the midpoint is halved to whole pixels
      {15, 10, 10, 10, 20, 10, 0, 0},   // no band
  };
  for (const SeamCase& c : cases)
    EXPECT_NEAR(SeamWeight(c.x, c.y, c.xQ, c.yQ, c.xR, c.yR, c.width), c.weight, 1e-6)
        << c.x << "," << c.y << " between " << c.xQ << "," << c.yQ << " and " << c.xR << ","
        << c.yR;
}

struct InclusionCase {
  const char* name;
  bool qualityCutOn;
  float q2, d2;
  bool included2;
};

TEST(StackZones, EachPointsCutsDecideItsInclusion) {
  const auto points = Points({{1, 1}, {6, 1}});
  StackOptions options;
  options.Points[1].DifferenceCut = options.Points[2].DifferenceCut = 10;
  options.Points[1].QualityCut = options.Points[2].QualityCut = 5;
  const InclusionCase cases[] = {
      {"within both cuts", true, 6, 10, true},
      {"difference above the cut", true, 6, 10.5f, false},
      {"difference never measured (quick mode)", true, 6, kDReset, true},
      {"quality below the cut", true, 4, 1, false},
      {"quality cut off", false, 4, 1, true},
  };
  for (const InclusionCase& c : cases) {
    options.PointQualityCutOn = c.qualityCutOn;
    FrameRecord record;
    record.Entries[1].Q = 9;
    record.Entries[2].Q = c.q2;
    record.Entries[2].D = c.d2;
    const ZoneFrameState state = ComputeZoneFrameState(record, points, options, PointDeShift{});
    EXPECT_TRUE(state.included[1]) << c.name;
    EXPECT_EQ(state.included[2], c.included2) << c.name;
  }
}

// The layout of the two-zone test: a frame that fails point 2's cuts fills only point 1's
// zone; one that fails both adds nothing at all.
TEST(StackZones, AFrameFailingAPointsCutsStaysOutOfItsZone) {
  const int w = 8, h = 3;
  const Bitmap24 bitmap = ColumnRamp(w, h);
  const auto points = Points({{1, 1}, {6, 1}});
  StackOptions options;
  options.Points[1].DifferenceCut = options.Points[2].DifferenceCut = 10;
  FrameRecord record = ShiftedPoints({0, 1});
  record.Entries[2].D = 50;
  const NearestPointMap map(w, h, points, 0, 0);
  for (bool fast : {true, false}) {
    ZoneFrameState state = ComputeZoneFrameState(record, points, options, PointDeShift{});
    Accumulator acc(w, h);
    const ZoneSettings zones{points, fast ? &map : nullptr, true, 2};
    ASSERT_TRUE(AccumulateZones({&bitmap}, {}, {}, 1, Canvas(w, h), zones, state, acc.planes));
    const float sum[8] = {10, 20, 30, 40, 0, 0, 0, 0};
    for (int x = 0; x < w; ++x) {
      EXPECT_FLOAT_EQ(acc.sum[1].Row(1)[x], sum[x]) << x;
      EXPECT_EQ(acc.weight.Row(1)[x], x < 4 ? 1.f : 0.f) << x;
    }
    record.Entries[1].D = 50;
    state = ComputeZoneFrameState(record, points, options, PointDeShift{});
    EXPECT_FALSE(state.anyIncluded);
    Accumulator none(w, h);
    EXPECT_TRUE(AccumulateZones({&bitmap}, {}, {}, 1, Canvas(w, h), zones, state, none.planes));
    EXPECT_TRUE(none.SameAs(Accumulator(w, h)));
    record.Entries[1].D = 0;
  }
}

// Point 2 sits between the others with a shift of its own, but is disabled: neither the map
// nor the per-pixel search may give it a pixel, so every pixel stays where it was.
TEST(StackZones, ADisabledPointPlacesNothing) {
  const int w = 12, h = 3;
  const Bitmap24 bitmap = ColumnRamp(w, h);
  auto points = Points({{1, 1}, {5, 1}, {10, 1}});
  points[1].PointEnabled = false;
  const ZoneFrameState state =
      ComputeZoneFrameState(ShiftedPoints({0, 3, 0}), points, StackOptions{}, PointDeShift{});
  EXPECT_FALSE(state.included[2]);
  const NearestPointMap map(w, h, points, 0, 0);
  for (bool fast : {true, false}) {
    Accumulator acc(w, h);
    const ZoneSettings zones{points, fast ? &map : nullptr, true, 3};
    ASSERT_TRUE(AccumulateZones({&bitmap}, {}, {}, 1, Canvas(w, h), zones, state, acc.planes));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        ASSERT_GT(acc.weight.Row(y)[x], 0) << x << "," << y;
        EXPECT_FLOAT_EQ(acc.sum[1].Row(y)[x] / acc.weight.Row(y)[x], 10.f * (x + 1))
            << x << "," << y << (fast ? " fast" : " searched");
      }
  }
}

TEST(StackZones, FewerThanTwoEnabledPointsLeaveTheFrameToThePlainStack) {
  const Bitmap24 bitmap = ColumnRamp(6, 2);
  auto oneOfTwo = Points({{1, 1}, {4, 1}});
  oneOfTwo[0].PointEnabled = false;
  const std::vector<std::vector<AlignPoint>> cases = {{}, Points({{1, 1}}), oneOfTwo};
  for (const auto& points : cases) {
    ZoneFrameState state;
    state.included.fill(true);
    state.anyIncluded = true;
    Accumulator acc(6, 2);
    EXPECT_FALSE(AccumulateZones({&bitmap}, {}, {}, 1, Canvas(6, 2), {points}, state, acc.planes))
        << points.size() << " points";
    EXPECT_TRUE(acc.SameAs(Accumulator(6, 2)));
  }
}

struct MapCase {
  int x, y;
  NearestPointMap::Cell cell;
};

// Points at (2, 2), (6, 2), (4, 6) on a canvas offset by (1, 0).
TEST(StackZones, TheMapKeepsTheNearestEnabledPointsLaterOnesWinningTies) {
  auto points = Points({{2, 2}, {6, 2}, {4, 6}});
  const NearestPointMap three(10, 9, points, 1, 0);
  const MapCase all[] = {
      {3, 2, {1, 2, 3}},   // on point 1
      {5, 2, {2, 1, 3}},   // halfway between 1 and 2: the later first
      {5, 4, {3, 2, 1}},   // point 3 nearest, then 1 and 2 tied
      {-1, 0, {0, 0, 0}},  // outside the map
      {10, 0, {0, 0, 0}}, {0, 9, {0, 0, 0}},
  };
  for (const MapCase& c : all) {
    const auto got = three.At(c.x, c.y);
    EXPECT_EQ(got.nearest, c.cell.nearest) << c.x << "," << c.y;
    EXPECT_EQ(got.second, c.cell.second) << c.x << "," << c.y;
    EXPECT_EQ(got.third, c.cell.third) << c.x << "," << c.y;
  }
  points[0].PointEnabled = false;
  const NearestPointMap two(10, 9, points, 1, 0);
  EXPECT_EQ(two.At(3, 2).nearest, 2);
  EXPECT_EQ(two.At(3, 2).second, 3);
  EXPECT_EQ(two.At(3, 2).third, 0);
  points[1].PointEnabled = false;
  const NearestPointMap one(10, 9, points, 1, 0);
  EXPECT_EQ(one.At(3, 2).nearest, 3);
  EXPECT_EQ(one.At(3, 2).second, 0);
  EXPECT_EQ(one.Width(), 10);
  EXPECT_EQ(one.Height(), 9);
}

// Three points over five frames; the last frame fails every point's cuts and frame 3 fails
// point 2's. Point 2's mean offset is (4, -2), point 3's (2, 1): their mean (3, -0.5) is taken
// off every point, so points 2..3 average to zero and point 1 ends at minus that mean.
TEST(StackZones, DeShiftCentresPointsTwoOnwardsAndCountsFramesAnyPointKeeps) {
  const auto points = Points({{5, 5}, {20, 5}, {5, 20}});
  StackOptions options;
  for (int p = 1; p <= 3; ++p) options.Points[p].DifferenceCut = 10;
  FrameTable table(5);
  const int x2[] = {2, 4, 6, 100, 0}, y2[] = {-1, -2, -3, 0, 0};
  const int x3[] = {1, 1, 3, 3, 0}, y3[] = {0, 1, 1, 2, 0};
  for (int f = 0; f < 5; ++f) {
    auto& e = table[f].Entries;
    e[1].X = 10 + f;  // point 1's own shift: offsets are measured from it
    e[1].Y = -f;
    e[2].X = e[1].X + x2[f];
    e[2].Y = e[1].Y + y2[f];
    e[3].X = e[1].X + x3[f];
    e[3].Y = e[1].Y + y3[f];
  }
  table[3].Entries[2].D = 11;
  for (int p = 1; p <= 3; ++p) table[4].Entries[p].D = 20;
  const std::vector<int> frames = {0, 1, 2, 3, 4};

  const PointDeShift on = ComputePointDeShift(table, frames, points, options);
  EXPECT_EQ(on.frameCount, 4);
  EXPECT_EQ(on.memo, (std::vector<std::string>{"point 1 counter :4  0.0000 0.0000",
                                               "point 2 counter :3  4.0000 -2.0000",
                                               "point 3 counter :4  2.0000 1.0000"}));
  EXPECT_DOUBLE_EQ(on.x[2] + on.x[3], 0);
  EXPECT_DOUBLE_EQ(on.y[2] + on.y[3], 0);
  EXPECT_DOUBLE_EQ(on.x[1], -3);
  EXPECT_DOUBLE_EQ(on.y[1], 0.5);
  EXPECT_DOUBLE_EQ(on.x[2], 1);
  // A frame's zone shift is its offset from point 1 less the point's De-Shift.
  const ZoneFrameState state = ComputeZoneFrameState(table[0], points, options, on);
  EXPECT_DOUBLE_EQ(state.relX[2], 2 - 1);
  EXPECT_DOUBLE_EQ(state.relY[3], 0 - 1.5);
  EXPECT_EQ(state.moveX[2], -1);

  options.Macorrect_Checked = false;
  const PointDeShift off = ComputePointDeShift(table, frames, points, options);
  EXPECT_EQ(off.frameCount, 4);
  EXPECT_TRUE(off.memo.empty());
  EXPECT_EQ(off.x[2], 0);
  EXPECT_EQ(off.y[1], 0);
}

TEST(StackZones, FrameWeightIsTheMeanBrightnessOfThePoints) {
  const auto points = Points({{1, 1}, {2, 2}, {3, 3}});
  FrameRecord record;
  record.Entries[0].Brightness = 100;
  record.Entries[1].Brightness = 30;
  record.Entries[2].Brightness = 60;
  record.Entries[3].Brightness = 90;
  EXPECT_FLOAT_EQ(ZoneFrameWeight(record, points, true), 60);
  EXPECT_FLOAT_EQ(ZoneFrameWeight(record, points, false), 1);
  FrameRecord dark;
  EXPECT_FLOAT_EQ(ZoneFrameWeight(dark, points, true), 0.001f);
}

}  // namespace
}  // namespace kalvinor
