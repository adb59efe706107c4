// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "align/align_state.h"
#include "align/rank_table.h"
#include "common/form_settings.h"
#include "common/source_caption.h"
#include "common/session.h"
#include "support/scripted_ui.h"

namespace kalvinor {
namespace {

std::vector<RankEntry> Rows(const std::vector<float>& values) {
  std::vector<RankEntry> rows;
  for (size_t i = 0; i < values.size(); ++i) rows.push_back({static_cast<int>(i), values[i], 0});
  return rows;
}

std::vector<int> FramesOf(const std::vector<RankEntry>& rows) {
  std::vector<int> frames;
  for (const RankEntry& r : rows) frames.push_back(r.Frame);
  return frames;
}

TEST(SortRankTable, OrdersDescendingAndKeepsEqualGradesInFrameOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> values;
    std::vector<int> frames;
  };
  const Case cases[] = {
      {{0.9f, 0.5f, 0.9f, 0.7f}, {0, 2, 3, 1}},
      {{1, 1, 1, 1, 1}, {0, 1, 2, 3, 4}},
      {{0, 2, 0, 2, 0, 2}, {1, 3, 5, 0, 2, 4}},
      {{0.3f, nan, 0.8f, nan, -1}, {2, 0, 4, 1, 3}},  // an undefined grade ranks last
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<RankEntry> rows = Rows(c.values);
    SortRankTable(rows);
    EXPECT_EQ(FramesOf(rows), c.frames);
  }
}

TEST(SortRankTable, CarriesTheWholeRow) {
  std::vector<RankEntry> rows = {{7, 0.1f, 11}, {3, 0.9f, 22}};
  SortRankTable(rows);
  EXPECT_EQ(rows[0].Frame, 3);
  EXPECT_EQ(rows[0].SavedValue, 22);
  EXPECT_EQ(rows[1].SavedValue, 11);
}

// A session of `q.size()` frames graded q.
Session Graded(const std::vector<float>& q) {
  Session s;
  s.Source.SourceOpen = true;
  s.Source.FrameCount = static_cast<int>(q.size());
  for (size_t f = 0; f < q.size(); ++f) s.Tables.Frames[f].Entries[0].Q = q[f];
  return s;
}

TEST(RankFrames, ExcludedFramesRankAfterTheIncludedOnesWhateverTheirGrade) {
  Session s = Graded({0.5f, 0.9f, 0.2f, 0.7f, 0.0f});
  s.Tables.Frames[1].Ex = true;  // the best grade, but ignored at the misalignment prompt
  s.Tables.Frames[4].Ex = true;
  RankFrames(s);
  EXPECT_EQ(s.Tables.IncludedCount, 3);
  EXPECT_TRUE(s.Tables.RankedView);
  const int expected[] = {3, 0, 2, 1, 4};
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(s.Tables.Ranks[r].Frame, expected[r]) << r;
    EXPECT_EQ(s.Tables.Ranks[r].Value, s.Tables.Frames[expected[r]].Entries[0].Q) << r;
    EXPECT_EQ(s.Tables.Ranks[r].SavedValue, s.Tables.Ranks[r].Value) << r;
    EXPECT_EQ(s.Tables.Frames[expected[r]].Ex, r >= s.Tables.IncludedCount) << r;
  }
}

TEST(ThresholdRank, LandsOnTheLastRankAboveThePercentOfTheBest) {
  struct Case {
    std::vector<float> q;  // already in rank order
    double percent;
    int dropped;  // frame flagged dropped, -1 for none
    int rank;
  };
  const Case cases[] = {
      {{1.0f, 0.9f, 0.85f, 0.7f}, 80, -1, 2},
      {{1.0f, 0.9f, 0.75f, 0.7f}, 75, -1, 1},  // exactly at the threshold is out
      {{1.0f, 0.9f, 0.85f, 0.7f}, 50, -1, 3},  // none below: the last rank
      {{1.0f, 0.9f, 0.85f, 0.7f}, 80, 1, 0},   // a dropped frame ends the run of good ones
      {{1.0f}, 80, -1, 0},
  };
  for (const Case& c : cases) {
    Session s = Graded(c.q);
    if (c.dropped >= 0) s.Tables.Frames[c.dropped].Dropped = true;
    RankFrames(s);
    EXPECT_EQ(ThresholdRank(s, c.percent), c.rank) << c.percent << " dropped " << c.dropped;
  }
}

TEST(SuggestedQualityThreshold, RoundsTheRatioToFivePercentSteps) {
  const std::pair<float, int> cases[] = {{0.42f, 35},  {1.0f, 95},   {0.0f, -5},
                                         {0.875f, 85}, {-3e20f, -5}, {5.0f, 95}};
  for (const auto& [ratio, p] : cases) EXPECT_EQ(SuggestedQualityThreshold(ratio), p) << ratio;
}

// Ten frames whose grades fall from 1.0 to 0.42, ranked.
struct LimitBench {
  Session s = Graded({1.0f, 0.95f, 0.9f, 0.8f, 0.75f, 0.7f, 0.6f, 0.55f, 0.5f, 0.42f});
  FormSettings settings;
  RankingState ranking;
  ScriptedUi ui;
  LimitBench() { RankFrames(s); }
};

TEST(ClampRefframesAtOpen, AtMostFiftyAndAtMostHalfTheFrames) {
  struct Case {
    int refframes, lastFrame, expected;
  };
  for (const Case c : {Case{80, 59, 29}, Case{80, 200, 50}, Case{30, 100, 30}, Case{50, 7, 3}}) {
    RankingState r;
    r.Refframes_Value = c.refframes;
    ClampRefframesAtOpen(r, c.lastFrame);
    EXPECT_EQ(r.Refframes_Value, c.expected) << c.refframes << " of " << c.lastFrame + 1;
  }
}

TEST(SetLimitClick, KeepsTheRanksUpToThePreviewAndSuggestsTheThreshold) {
  LimitBench b;
  b.ranking.PreviewPosition = 9;
  b.s.Run.CancelRequested = true;
  EXPECT_EQ(SetLimitClick(b.s, b.settings, b.ranking, b.ui), kOptimizePage);
  EXPECT_EQ(b.ranking.FrameLimit, 9);
  EXPECT_FLOAT_EQ(b.ranking.LimitQualityRatio, 0.42f);
  EXPECT_EQ(b.ranking.PointQualityThreshold, 35);
  EXPECT_EQ(b.settings.OptimizeQualitySpin_Value, 35);  // 80 was more than 5 away
  EXPECT_EQ(b.s.Progress.Step, WorkflowStep::LimitSet);
  EXPECT_EQ(b.s.Progress.PageLimit, kStackPage);
  EXPECT_FALSE(b.s.Run.CancelRequested);
  EXPECT_EQ(b.ranking.SliderMaximum, 9);
  EXPECT_EQ(b.ranking.StackPosition, 9);
  EXPECT_EQ(b.ranking.StackListLast, 9);
  EXPECT_EQ(b.ranking.PreviewPosition, 0);
  EXPECT_EQ(b.ranking.Refframes_Value, 4);
  EXPECT_EQ(b.ui.Status(2), "Processing limited to 10 frames");
}

TEST(SetLimitClick, LeavesAThresholdWithinFiveAlone) {
  LimitBench b;
  b.ranking.PreviewPosition = 3;  // ratio 0.8: p = 75
  SetLimitClick(b.s, b.settings, b.ranking, b.ui);
  EXPECT_EQ(b.settings.OptimizeQualitySpin_Value, 80);
  EXPECT_EQ(b.ranking.PointQualityThreshold, 75);
}

TEST(SetLimitClick, AOneFrameLimitKeepsOneFrame) {
  LimitBench b;
  b.ranking.PreviewPosition = 0;
  SetLimitClick(b.s, b.settings, b.ranking, b.ui);
  EXPECT_EQ(b.ranking.SliderMaximum, 0);
  EXPECT_EQ(b.ranking.StackListLast, 0);
  EXPECT_EQ(b.ranking.Refframes_Value, 0);
  EXPECT_EQ(b.ui.Status(2), "Processing limited to 1 frames");
}

TEST(SetLimitClick, WithoutAlignmentKeepsTheFramesInFrameOrder) {
  LimitBench b;
  AlignState align;
  b.s.Tables.Frames[2].Entries[0].X = 7;
  AlignmethodClick(b.s, align, b.ranking, kNoPointMethod, false);
  EXPECT_EQ(b.s.Progress.Status, ProgStatus::FeatureChosen);
  EXPECT_EQ(b.s.Tables.Frames[2].Entries[0].X, 0);
  EXPECT_EQ(b.ranking.PreviewPosition, 9);
  b.ranking.PreviewPosition = 5;
  EXPECT_EQ(SetLimitClick(b.s, b.settings, b.ranking, b.ui), kStackPage);
  for (int i = 0; i <= 5; ++i) {
    EXPECT_EQ(b.s.Tables.Ranks[i].Frame, i);
    EXPECT_EQ(b.s.Tables.Ranks[i].Value,
              b.s.Tables.Frames[i].Entries[0].Q);  // each frame with its own grade
  }
}

TEST(AutoprocessAfterAlign, DoesNothingWhenTheSwitchIsOff) {
  LimitBench b;
  b.s.Progress.Step = WorkflowStep::FeatureSet;
  bool chained = false;
  EXPECT_FALSE(AutoprocessAfterAlign(b.s, b.settings, b.ranking, b.ui, [&] { chained = true; }));
  EXPECT_FALSE(chained);
  EXPECT_EQ(b.s.Progress.Step, WorkflowStep::FeatureSet);
  EXPECT_EQ(b.s.Progress.PageLimit, kAlignPage);
}

TEST(RankedFrameList, NamesTheFramesInRankOrderWithTheirChecks) {
  Session s = Graded({0.1f, 0.9f, 0.5f});
  s.Tables.Frames[2].Ex = true;
  s.Source.InputType = InputKind::PNG;
  s.Source.FrameFileNames[0] = "/sky/a.png";
  s.Source.FrameFileNames[1] = "/sky/b.png";
  s.Source.FrameFileNames[2] = "/sky/c.png";
  const auto before = RankedFrameList(s, 2);
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(before[0].text, "a.png");  // frame order until a run ranks them
  RankFrames(s);
  const auto ranked = RankedFrameList(s, 2);
  EXPECT_EQ(ranked[0].text, "b.png");
  EXPECT_EQ(ranked[1].text, "a.png");
  EXPECT_EQ(ranked[2].text, "c.png");
  EXPECT_TRUE(ranked[1].checked);
  EXPECT_FALSE(ranked[2].checked);
  s.Source.InputType = InputKind::AVI;
  EXPECT_EQ(RankedFrameList(s, 0)[0].text, "Frame 2");
}

TEST(ShowRegistrationGraph, ScalesTheSeriesAndSkipsUnmeasuredDifferences) {
  Session s = Graded({2.0f, 1.0f, 0.5f});
  const float peaks[] = {30, 10, 20};
  const float d[] = {4, 16, kDReset};
  for (int f = 0; f < 3; ++f) {
    s.Tables.Frames[f].Entries[0].Peak = peaks[f];
    s.Tables.Frames[f].Entries[0].D = d[f];
  }
  RankFrames(s);
  const RegistrationGraph g = ShowRegistrationGraph(s, 2, "point #2");
  EXPECT_EQ(g.quality, (std::vector<double>{1.0, 0.5, 0.25}));
  EXPECT_EQ(g.correlation, (std::vector<double>{1.0, 0.5, 0.75}));
  EXPECT_EQ(g.difference, (std::vector<double>{4, 16, 0}));  // the worst real frame still shows
  EXPECT_EQ(g.differenceMax, 16);
  EXPECT_EQ(g.caption, "point #2 Average pixel difference :3.162 max :4.000");

  Session ungraded = Graded({0, 0});
  RankFrames(ungraded);
  const RegistrationGraph zero = ShowRegistrationGraph(ungraded, 1, "");
  EXPECT_EQ(zero.quality, (std::vector<double>{0, 0}));
  EXPECT_EQ(zero.correlation, (std::vector<double>{0.5, 0.5}));
  EXPECT_EQ(zero.caption, "Initial optimizing run ");
}

}  // namespace
}  // namespace kalvinor
