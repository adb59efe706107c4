// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/session.h"
#include "stack/stack_selection.h"

namespace kalvinor {
namespace {

// `rankedFrames[r]` is the frame at rank r, while `d` and `excluded` are indexed by frame.
// `lastRank` is the slider position and `cut` is the difference cut in thousandths of the largest
// D.
struct CutCase {
  const char* name;
  std::vector<int> rankedFrames;  // rank order
  std::vector<float> d;           // entry-0 D by frame
  std::vector<int> excluded;      // frames
  int lastRank;
  int cut;
  std::vector<int> expected;  // ascending frames
};

Session SessionWith(const CutCase& c) {
  Session s;
  // The frame count comes from `d`, so every frame named in `rankedFrames` or `excluded` must be
  // below `d.size()`.
  s.Source.FrameCount = static_cast<int>(c.d.size());
  for (size_t f = 0; f < c.d.size(); ++f) s.Tables.Frames[f].Entries[0].D = c.d[f];
  for (int f : c.excluded) s.Tables.Frames[f].Ex = true;
  for (size_t r = 0; r < c.rankedFrames.size(); ++r) {
    s.Tables.Ranks[r].Frame = c.rankedFrames[r];
    // Quality falls by one per rank, 100, 99, 98 and so on, so rank 0 is always the best frame.
    s.Tables.Frames[c.rankedFrames[r]].Entries[0].Q = 100.f - r;
  }
  return s;
}

TEST(StackOptions, CutsBuildTheStackList) {
  // kFree marks a difference that was never measured; such frames are expected to pass any cut.
  const float kFree = kDFreeBox;
  // The slider is inclusive: a lastRank of 2 takes ranks 0..2. In "ranks past the slider", ranks
  // 0..1 are frames 3 and 1, returned sorted as {1, 3}. In "cut 500 of the largest", the limit is
  // 4 * 500 / 1000 = 2, and D = 2 still passes.
  const CutCase cases[] = {
      {"quality order 7, 2, 5 is read as 2, 5, 7",
       {7, 2, 5, 0},
       {0, 0, 4, 0, 0, 6, 0, 5},
       {},
       2,
       1000,
       {2, 5, 7}},
      {"cut 1000, equal differences: all pass", {0, 1, 2}, {3, 3, 3}, {}, 2, 1000, {0, 1, 2}},
      {"cut 0: only difference 0", {0, 1, 2}, {0, 3, 3}, {}, 2, 0, {0}},
      {"cut 500 of the largest", {0, 1, 2, 3}, {1, 2, 3, 4}, {}, 3, 500, {0, 1}},
      {"an excluded frame never enters", {0, 1, 2}, {1, 1, 1}, {1}, 2, 1000, {0, 2}},
      {"an excluded frame's D does not set the limit", {0, 1, 2}, {1, 2, 99}, {2}, 2, 500, {0}},
      {"two rows: twice the largest", {0, 1}, {1, 4}, {}, 1, 500, {0, 1}},
      {"ranks past the slider stay out", {3, 1, 0, 2}, {0, 0, 0, 0}, {}, 1, 1000, {1, 3}},
      {"unmeasured differences are not cut",
       {0, 1, 2},
       {kFree, kFree, kFree},
       {},
       2,
       500,
       {0, 1, 2}},
      {"unmeasured beside measured", {0, 1, 2}, {kFree, 2, 8}, {}, 2, 500, {0, 1}},
      {"nothing passes", {0, 1}, {1, 1}, {0, 1}, 1, 1000, {}},
  };
  for (const CutCase& c : cases) {
    const Session s = SessionWith(c);
    // The list must come back in ascending frame order, and StackSliderChange must count the same
    // frames.
    EXPECT_EQ(BuildStackList(s, c.lastRank, c.cut), c.expected) << c.name;
    StackOptions sel;
    sel.StackSlider_Value = c.lastRank;
    sel.differencecutslider_Value = c.cut;
    EXPECT_EQ(StackSliderChange(s, sel, false).count, static_cast<int>(c.expected.size()))
        << c.name;
  }
}

TEST(StackOptions, QualityWeightIsTheSquaredShareOfTheBestGrade) {
  const struct {
    float q, best, weight;
  } cases[] = {{4, 4, 1}, {2, 4, 0.25f}, {0, 4, 0}, {-1, 4, 0}, {5, 4, 1}, {3, 0, 1}, {3, -2, 1}};
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(QualityWeight(c.q, c.best), c.weight) << c.q << " of " << c.best;
}

TEST(StackOptions, SliderInfoReportsTheLastIncludedQuality) {
  // Frames 0..3 with frame 3 excluded and the slider at 3 leave three frames. The last one taken,
  // rank 2, has quality 98 against a best of 100, which gives 98.00% in the status text.
  Session s = SessionWith({"", {0, 1, 2, 3}, {0, 0, 0, 0}, {3}, 3, 1000, {}});
  s.Progress.Step = WorkflowStep::LimitSet;
  s.Geometry.FFTSize = 64;
  StackOptions sel;
  sel.StackSlider_Value = 3;
  sel.StackSlider_MaxValue = 3;
  const StackSliderInfo info = StackSliderChange(s, sel, false);
  EXPECT_EQ(info.count, 3);
  EXPECT_EQ(info.statusText, "Stacksize: 3 Low quality :98.00%");
  EXPECT_EQ(info.differenceLabel, "Срез различий (зел лин)        (max =0.000) ( % 100)");
  EXPECT_EQ(info.qualityLabel, "Срез качества (красн лин) ( % 100)");
}

// An empty series stacks nothing and leaves QualityCut at 0.
TEST(StackOptions, PointCutsSurviveEmptyAndShortSeries) {
  PointCut cut;
  std::string label;
  EXPECT_EQ(ApplyPointCuts(PointSeries{}, cut, 1000, 1001, &label), 0);
  EXPECT_EQ(cut.QualityCut, 0.f);
  // The series has qualities {9, 7, 5} and differences {1, 4, 2}. A slider of 10 is past the last
  // index and takes all three points, so the quality cut becomes the last quality, 5.
  PointSeries series{{9, 7, 5}, {1, 4, 2}};
  EXPECT_EQ(ApplyPointCuts(series, cut, 10, 1000, &label), 3);
  EXPECT_EQ(cut.QualityCut, 5.f);
  // With cut 500 the difference limit is half the largest D, 4, which is 2. D = 1 and D = 2 pass,
  // and D = 4 is dropped.
  EXPECT_EQ(ApplyPointCuts(series, cut, 2, 500, &label), 2);
  EXPECT_EQ(cut.DifferenceCut, 2.f);
  // 5 of 9 is 55.555...%, shown as 55.55, so the percentage is truncated rather than rounded.
  EXPECT_EQ(label, "Frames to stack:2\n\rLow quality :55.55%.Dif. cutoff  :2.00");
}

TEST(StackOptions, PointSeriesIsSortedByQualityWithItsDifferences) {
  Session s;
  for (int f = 0; f < 4; ++f) {
    s.Tables.Ranks[f].Frame = f;
    // Entry 2's qualities are 0, 3, 2 and 1 for frames 0..3. With frame 3 excluded, the descending
    // order is frames 1, 2 and 0.
    s.Tables.Frames[f].Entries[2].Q = static_cast<float>((f * 7) % 4);
    s.Tables.Frames[f].Entries[2].D = static_cast<float>(10 + f);
  }
  s.Tables.Frames[1].Entries[2].D = kDReset;
  s.Tables.Frames[3].Ex = true;
  StackOptions sel;
  sel.StackSlider_Tag = 3;
  const PointSeries series = BuildPointSeries(s, sel, 2);
  EXPECT_EQ(series.quality, (std::vector<double>{3, 2, 0}));
  // Frame 1's D was reset and appears as -1. The other differences follow their frames' qualities:
  // 12 for frame 2 and 10 for frame 0.
  EXPECT_EQ(series.difference, (std::vector<double>{-1, 12, 10}));
  // Entry 0 was never filled here and yields an empty series.
  EXPECT_TRUE(BuildPointSeries(s, sel, 0).quality.empty());
}

TEST(StackOptions, LettingGoOfTheSliderMovesEveryPoint) {
  StackOptions sel;
  sel.StackSlider_Value = 20;
  sel.StackSlider_Tag = 40;
  std::string status;
  // The returned 12 goes to point 2 and the previous slider value of 20 to point 1. The status
  // shows 13 because the slider index is inclusive of rank 0.
  EXPECT_EQ(StackSliderChanged(sel, {30, 12}, &status), 12);
  EXPECT_EQ(sel.Points[1].QualityPos, 20);
  EXPECT_EQ(sel.Points[2].QualityPos, 12);
  EXPECT_EQ(status, "Stacksize :13 Frames");
}

}  // namespace
}  // namespace kalvinor
