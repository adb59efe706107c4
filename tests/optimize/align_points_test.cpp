// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "align/rank_table.h"
#include "align/register_test_support.h"
#include "common/ini_file.h"
#include "common/session.h"
#include "optimize/align_points.h"
#include "stack/stack_options.h"
#include "support/temp_dir.h"
#include "support/status_assert.h"

namespace kalvinor::testing {
namespace {

// Three points with boxes of 64, 128 and 32 on frame 7, so the file keeps each point's own box
// size.
AlignPointSet ThreePoints() {
  AlignPointSet set;
  set.Add(100, 80, 64);
  set.Add(200, 90, 128);
  set.Add(150, 150, 32);
  set.FrameNumber = 7;
  return set;
}

TEST(AlignPointsFile, SavedPointsReloadWithTheirBoxes) {
  TempDir dir;
  const std::string path = dir.Path() + "/moon.KAP";
  ASSERT_TRUE(Ok(WritePointsFile(path, ThreePoints())));
  IniFile ini(path);
  ASSERT_TRUE(ini.Load());
  // Point keys are numbered from 1, so FFT2 is point 2's box and there is no X4.
  EXPECT_EQ(ini.ReadInteger("Points", "Number", 0), 4);  // the grid's rows: header + points
  EXPECT_EQ(ini.ReadInteger("Points", "FFT2", 0), 128);
  EXPECT_FALSE(ini.HasKey("Points", "X4"));
  EXPECT_EQ(ini.ReadInteger("Frame", "Number", 0), 7);

  AlignPointSet loaded;
  // The 320 × 240 frame size is what loaded points are checked against.
  ASSERT_TRUE(Ok(ReadPointsFile(path, 320, 240, loaded)));
  ASSERT_EQ(loaded.Count(), 3);
  EXPECT_EQ(loaded.Point(2).PointX, 200);
  EXPECT_EQ(loaded.Point(2).PointY, 90);
  // A box of 128 reads back as index 2 and a box of 32 as index 0.
  EXPECT_EQ(loaded.Point(2).PointBoxIndex, 2);
  EXPECT_EQ(loaded.Point(3).PointBoxIndex, 0);
  EXPECT_EQ(loaded.FrameNumber, 7);
}

TEST(AlignPointsFile, NoPointsSavesNoPhantomPoint) {
  TempDir dir;
  const std::string path = dir.Path() + "/none.kap";
  // An empty set must read back as zero points, replacing the three already held.
  ASSERT_TRUE(Ok(WritePointsFile(path, AlignPointSet{})));
  AlignPointSet loaded = ThreePoints();
  ASSERT_TRUE(Ok(ReadPointsFile(path, 320, 240, loaded)));
  EXPECT_EQ(loaded.Count(), 0);
}

TEST(AlignPointsFile, BadFilesAreRefusedAndChangeNothing) {
  struct Case {
    const char* name;
    const char* text;
    const char* reason;
  };
  // Number=150 is reported as 149 points and Number=0 as -1, since one grid row is the header.
  // Unreadable text gives the same -1.
  const Case cases[] = {
      {"too many", "[Points]\nNumber=150\n", "149 points"},
      {"no rows", "[Points]\nNumber=0\n", "-1 points"},
      {"garbage", "\x01\x02 not an ini file", "-1 points"},
      {"odd box", "[Points]\nNumber=2\nX1=100\nY1=100\nFFT1=100\n", "box is not"},
      {"missing box", "[Points]\nNumber=2\nX1=100\nY1=100\n", "box is not"},
      {"outside", "[Points]\nNumber=2\nX1=300\nY1=100\nFFT1=64\n", "inside the 320x240 frame"},
      {"negative", "[Points]\nNumber=3\nX1=100\nY1=100\nFFT1=64\nX2=-5\nY2=100\nFFT2=32\n",
       "point 2"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.Path() + "/bad.kap";
    WriteBytes(path, c.text);
    AlignPointSet set = ThreePoints();
    const std::string reason = ReadPointsFile(path, 320, 240, set).reason();
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    // After every refusal the set must still hold its three original points unchanged.
    EXPECT_EQ(set.Count(), 3) << c.name;
    EXPECT_EQ(set.Point(1).PointX, 100) << c.name;
  }
  AlignPointSet set;
  EXPECT_FALSE(Ok(ReadPointsFile(dir.Path() + "/missing.kap", 320, 240, set)));
}

TEST(AlignPoints, TheHundredthPointReplacesTheLast) {
  AlignPointSet set;
  // kMaxAlignPoints points fit. One more makes Add return false and overwrite the last point
  // rather than grow the set.
  for (int p = 1; p <= kMaxAlignPoints; ++p) EXPECT_TRUE(set.Add(p, p, 32));
  EXPECT_FALSE(set.Add(500, 400, 64));
  ASSERT_EQ(set.Count(), kMaxAlignPoints);
  EXPECT_EQ(set.Point(kMaxAlignPoints).PointX, 500);
  // Removing point 1 shifts the rest down, so the old point 2 becomes point 1.
  set.Remove(1);
  EXPECT_EQ(set.Count(), kMaxAlignPoints - 1);
  EXPECT_EQ(set.Point(1).PointX, 2);
}

TEST(AlignPoints, PointUnderTheMouse) {
  const AlignPointSet set = ThreePoints();
  EXPECT_EQ(set.PointAt(105, 85), 1);
  // Point 2's 128 box around (200, 90) spans x 136–264 and y 26–154, which contains (230, 120).
  // Point 1's 64 box stops at x 132, and point 3's 32 box starts at y 134.
  EXPECT_EQ(set.PointAt(230, 120), 2);  // inside the 128 box only
  EXPECT_EQ(set.PointAt(10, 10), 0);
}

// Frame f has rank f, all frames are included, and points lie at y 100 with x at 100, 200, 300 and
// so on.
struct PointsSession {
  Session s;
  AlignPointSet set;
  PointsSession(int frames, int points) {
    s.Source.FrameCount = frames;
    s.Tables.IncludedCount = frames;
    for (int p = 0; p < points; ++p) set.Add(100 + 100 * p, 100, 64);
    for (int f = 0; f < frames; ++f) s.Tables.Ranks[f].Frame = f;
  }
};

TEST(AlignPoints, QuickModeCopiesPointOneUnmeasured) {
  PointsSession ps(4, 3);
  for (int f = 0; f < 4; ++f)
    ps.s.Tables.Frames[f].Entries[1] = AlignEntry{f, -f, 10.f + f, 3, 0, 0, 0, 0};
  ps.set.Point(1).PointBestQuality = 13;
  // Quick mode gives point 3 in every frame point 1's X, Y and quality, with RegX following X and
  // D set to kDReset. Point 1's best quality is copied too.
  CopyFirstPointToAll(ps.s, ps.set);
  for (int f = 0; f < 4; ++f) {
    const AlignEntry& e = ps.s.Tables.Frames[f].Entries[3];
    EXPECT_EQ(e.X, f);
    EXPECT_EQ(e.Y, -f);
    EXPECT_EQ(e.RegX, f);
    EXPECT_EQ(e.Q, 10.f + f);
    EXPECT_EQ(e.D, kDReset);
  }
  EXPECT_EQ(ps.set.Point(3).PointBestQuality, 13);
}

TEST(AlignPoints, FrameAngleFromPointOneToPointTwo) {
  PointsSession ps(3, 2);                   // points at (100, 100) and (200, 100)
  ps.s.Tables.Frames[1].Entries[2].Y = 10;  // frame 1: point 2 moved down by 10
  ps.s.Tables.Frames[2].Entries[1].Y = 4;   // frame 2 is the feature frame: tilted by itself
  // The angle from point 1 to point 2 in frame 1 is atan(10/100) ≈ 5.71°. The feature frame's own
  // angle is atan(-4/100) ≈ -2.29°, so frame 1 gets about 8.00°, frame 0 gets 2.29° and frame 2
  // gets 0.
  const std::vector<double> distances = MeasureFrameAngles(ps.s, ps.set, 2);
  const double feature = std::atan2(-4.0, 100.0) * 180 / M_PI;
  EXPECT_NEAR(ps.s.Tables.Frames[1].FramePeak, std::atan2(10.0, 100.0) * 180 / M_PI - feature,
              1e-4);
  EXPECT_NEAR(ps.s.Tables.Frames[0].FramePeak, -feature, 1e-4);
  EXPECT_EQ(ps.s.Tables.Frames[2].FramePeak, 0);
  ASSERT_EQ(distances.size(), 3u);
  // Each frame also yields the distance between its two points: √(100² + 10²) ≈ 100.5 in frame 1.
  EXPECT_NEAR(distances[1], std::hypot(100.0, 10.0), 1e-9);
}

// With point 2 at x 0, the raw angles are about +179.43° and -179.43°. Their difference of
// -358.85° must come back as +1.15°.
TEST(AlignPoints, AnglesAcrossTheHalfTurnStayNearZero) {
  PointsSession ps(3, 2);
  ps.set.Point(2).PointX = 0;  // point 2 left of point 1: the direction is near 180 degrees
  ps.s.Tables.Frames[0].Entries[2].Y = 1;
  ps.s.Tables.Frames[1].Entries[2].Y = -1;
  MeasureFrameAngles(ps.s, ps.set, 0);
  EXPECT_NEAR(ps.s.Tables.Frames[1].FramePeak, 2 * std::atan2(1.0, 100.0) * 180 / M_PI,
              1e-3);  // not -358.9
  for (int f = 0; f < 3; ++f) EXPECT_LT(std::abs(ps.s.Tables.Frames[f].FramePeak), 2) << f;
}

// Suggested points keep half the 64 box plus 40 pixels away from every edge. Any two must differ
// by at least maxDist in x or in y.
TEST(AlignPoints, SuggestedPointsKeepTheirDistanceAndTheBorder) {
  const Bitmap24 frame = LunarFrame(480, 360, {0, 0});
  for (const int maxDist : {25, 64, 150}) {
    const std::vector<AlignPoint> points = SuggestPoints(frame, maxDist, 64);
    ASSERT_FALSE(points.empty()) << maxDist;
    EXPECT_LE(static_cast<int>(points.size()), kMaxAlignPoints);
    for (size_t i = 0; i < points.size(); ++i) {
      const AlignPoint& a = points[i];
      EXPECT_GE(a.PointX, 32 + 40);
      EXPECT_LE(a.PointX, 480 - 32 - 40);
      EXPECT_GE(a.PointY, 32 + 40);
      EXPECT_LE(a.PointY, 360 - 32 - 40);
      EXPECT_EQ(a.PointBoxSize, 64);
      for (size_t j = 0; j < i; ++j)
        EXPECT_TRUE(std::abs(a.PointX - points[j].PointX) >= maxDist ||
                    std::abs(a.PointY - points[j].PointY) >= maxDist)
            << maxDist << ": " << i << " and " << j;
    }
  }
  // In a 100-pixel frame the 72-pixel margins overlap, so no point fits.
  EXPECT_TRUE(SuggestPoints(Bitmap24(100, 100), 50, 64).empty());  // no room inside the margins
}

// Each point keeps its best FrameLimit + 1 frames. Point 1 keeps frames 0 and 1 (qualities 10 and
// 9) and point 2 keeps 4 and 5 (14 and 15), so frames 2 and 3 are excluded and 4 frames remain.
TEST(AlignPoints, LimitPerPointKeepsTheBestOfEachPointAndLeavesTheRanksAlone) {
  PointsSession ps(6, 2);
  // Point 1 likes frames 0..2, point 2 likes frames 3..5.
  for (int f = 0; f < 6; ++f) {
    ps.s.Tables.Frames[f].Entries[1].Q = f < 3 ? 10.f - f : 1.f;
    ps.s.Tables.Frames[f].Entries[2].Q = f >= 3 ? 10.f + f : 2.f;
    ps.s.Tables.Frames[f].Entries[2].D = static_cast<float>(f);
    ps.s.Tables.Ranks[f].Value = 6.f - f;
  }
  // A copy of the ranks is taken before the call, to show the ranking order is left untouched.
  const RankTable ranks(ps.s.Tables.Ranks.begin(), ps.s.Tables.Ranks.begin() + 6);
  RankingState ranking;
  ranking.FrameLimit = 1;  // two frames per point
  StackOptions stack;
  LimitPerPoint(ps.s, ranking, ps.set, stack);
  const bool kept[6] = {true, true, false, false, true, true};
  for (int f = 0; f < 6; ++f) EXPECT_EQ(!ps.s.Tables.Frames[f].Ex, kept[f]) << f;
  EXPECT_EQ(stack.Points[1].StackSize, 2);
  // Point 2's cuts come from its kept frames 4 and 5: the lowest quality, 14, and the largest
  // difference, 5.
  EXPECT_EQ(stack.Points[2].QualityCut, 14.f);
  EXPECT_EQ(stack.Points[2].DifferenceCut, 5.f);
  EXPECT_EQ(ranking.FrameLimit, 5);
  EXPECT_EQ(ps.s.Tables.IncludedCount, 4);
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(ps.s.Tables.Ranks[r].Frame, ranks[r].Frame);
    EXPECT_EQ(ps.s.Tables.Ranks[r].Value, ranks[r].Value);
  }
}

// The time is the milliseconds times the count, rounded to 5-second steps, plus one step. For
// example 1000 × 3 = 3 s gives 0.6, rounded to 1 step, so 5 + 5 = 10 s; and 60000 × 10 = 600 s
// gives 120 steps, plus one, for 10:05.
TEST(AlignPoints, TimeLeftInFiveSecondSteps) {
  EXPECT_EQ(TimeLeftText(0, 5), "00:00:05");
  EXPECT_EQ(TimeLeftText(1000, 3), "00:00:10");    // round(0.6) = 1 step
  EXPECT_EQ(TimeLeftText(60000, 10), "00:10:05");  // 120 steps
  EXPECT_EQ(TimeLeftText(3600000, 1), "01:00:05");
}

}  // namespace
}  // namespace kalvinor::testing
