// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "optimize_test_support.h"

namespace kalvinor::testing {
namespace {

// Most tests in this file use this spec: 24 blurred, noisy 320 x 240 frames, with the feature box
// item 2 centred at (160, 120).
samples::SequenceSpec HardPlanet() {
  samples::SequenceSpec spec;
  spec.width = 320;
  spec.height = 240;
  spec.frames = 24;
  spec.blurMax = 2.5;
  spec.noise = 3;
  return spec;
}

// The entries are copied before optimizing because Optimize rewrites them in place. The sums of
// distances to SequenceTruth then compare the registration's whole-pixel shifts with the full,
// non-fast optimizer's.
TEST(Optimizer, WholePixelShiftsNoFurtherFromTheTruthThanTheRegistration) {
  const samples::SequenceSpec spec = HardPlanet();
  OptimizeBench bench(SequenceFrames(spec), 2, 160, 120);
  ASSERT_TRUE(bench.aligned);
  bench.settings.FastOptim_Checked = false;
  std::vector<AlignEntry> registered(spec.frames);
  for (int n = 0; n < spec.frames; ++n) registered[n] = bench.Entry(n);
  ASSERT_EQ(bench.Optimize(), OptimizeStatus::Completed);
  double before = 0, after = 0;
  for (int n = 0; n < spec.frames; ++n) {
    const samples::FrameTruth t = samples::SequenceTruth(spec, n);
    before += std::hypot(registered[n].X - t.dx, registered[n].Y - t.dy);
    after += std::hypot(bench.Entry(n).X - t.dx, bench.Entry(n).Y - t.dy);
  }
  EXPECT_LE(after, before) << "mean error: registration " << before / spec.frames
                           << " px, optimized " << after / spec.frames << " px";
}

// A lunar frame moved by (qx, qy) quarter pixels: the scene drawn four times larger, moved by
// whole pixels there, then averaged over 4 x 4 blocks.
Bitmap24 QuarterShiftedFrame(int width, int height, int qx, int qy) {
  // The scene is drawn at four times the size and moved by (qx, qy) whole pixels there, which is
  // qx / 4 and qy / 4 pixels after downsampling. For example, qx = 5 becomes a shift of 1.25
  // pixels.
  const samples::SceneImage big =
      samples::RenderScene(samples::SceneKind::Lunar, 4 * width, 4 * height, 1, {qx, qy});
  Bitmap24 bitmap(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double sum = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
          sum += big.values[static_cast<size_t>(4 * y + j) * 4 * width + 4 * x + i];
      // Dividing by 16 averages the 4 x 4 block, and dividing by 257 maps the 16-bit level to 8
      // bits before rounding.
      const auto v = static_cast<uint8_t>(std::lround(sum / 16 / 257));
      bitmap.SetPixel(x, y, v, v, v);
    }
  return bitmap;
}

// The first frame is unshifted, and the other shifts fall on every quarter-pixel phase. For qx = 5
// the truth is 1.25, so X should be 1 and XF about 0.25.
TEST(Optimizer, SubPixelRemaindersMeasuredAgainstQuarterPixelShifts) {
  const std::vector<std::pair<int, int>> shifts = {{0, 0}, {1, 0},   {2, 0},   {3, 0},
                                                   {5, 2}, {-6, 3},  {-1, -2}, {7, -5},
                                                   {2, 6}, {-3, -1}, {9, 1},   {-10, 5}};
  std::vector<Bitmap24> frames;
  for (const auto& [qx, qy] : shifts) frames.push_back(QuarterShiftedFrame(160, 128, qx, qy));
  OptimizeBench bench(std::move(frames), 1, 80, 64);
  ASSERT_TRUE(bench.aligned);
  bench.settings.FastOptim_Checked = false;
  ASSERT_EQ(bench.Optimize(), OptimizeStatus::Completed);
  double whole = 0, refined = 0;
  for (size_t n = 0; n < shifts.size(); ++n) {
    const FrameRecord& rec = bench.session.Tables.Frames[n];
    const double tx = shifts[n].first / 4.0, ty = shifts[n].second / 4.0;
    const AlignEntry& e = rec.Entries[0];
    // A whole-pixel shift may land up to 0.75 from a quarter-pixel truth, and the fraction XF
    // stays within ±0.5.
    EXPECT_LE(std::abs(e.X - tx), 0.75) << n;
    EXPECT_LE(std::abs(e.Y - ty), 0.75) << n;
    EXPECT_LE(std::abs(rec.Entries[0].XF), 0.5);
    whole += std::hypot(e.X - tx, e.Y - ty);
    refined += std::hypot(e.X + rec.Entries[0].XF - tx, e.Y + rec.Entries[0].YF - ty);
  }
  const double count = static_cast<double>(shifts.size());
  std::printf("[ figures  ] mean error of X, Y %.3f px; of X + XF, Y + YF %.3f px\n", whole / count,
              refined / count);
  // The sum of errors with XF and YF added must fall below the whole-pixel sum.
  EXPECT_LT(refined, whole);
}

// FastOptim is on by default. The test checks that it runs one pass and hits every frame's
// whole-pixel truth exactly.
TEST(Optimizer, FastOptimRunsOnePassAndFindsTheWholeShifts) {
  const samples::SequenceSpec spec = HardPlanet();
  OptimizeBench bench(SequenceFrames(spec), 2, 160, 120);
  ASSERT_TRUE(bench.aligned);
  ASSERT_TRUE(bench.settings.FastOptim_Checked);  // the default
  int passes = 0;
  // The hook's second function runs once per pass, so passes counts passes, and it must match
  // state.OptimizerPasses.
  ASSERT_EQ(bench.Optimize({{}, [&] { ++passes; }}), OptimizeStatus::Completed);
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(bench.state.OptimizerPasses, 1);
  for (int n = 0; n < spec.frames; ++n) {
    // The frames move by whole pixels: what fraction the climb measures stays small.
    EXPECT_LT(std::abs(bench.session.Tables.Frames[n].Entries[0].XF), 0.25) << n;
    EXPECT_LT(std::abs(bench.session.Tables.Frames[n].Entries[0].YF), 0.25) << n;
    const samples::FrameTruth t = samples::SequenceTruth(spec, n);
    EXPECT_EQ(bench.Entry(n).X, t.dx) << n;
    EXPECT_EQ(bench.Entry(n).Y, t.dy) << n;
  }
  // After completion the workflow moves to the limit step, the active flag is cleared, and status
  // panel 3 names all 24 frames.
  EXPECT_EQ(bench.session.Progress.Status, ProgStatus::Optimized);
  EXPECT_EQ(bench.session.Progress.Step, WorkflowStep::LimitSet);
  EXPECT_FALSE(bench.session.Run.OptimizingActive);
  EXPECT_NE(bench.ui.Status(3).find("Optimizer(n=24) : Last improvement :"), std::string::npos);
}

// OptimizeSpin_Value = 1 sets a 1% threshold, hence the 0.99 factor. totals[0] is the
// registration's DiffTotal, and each later pass appends its own. For example, 1000, 900, 880 and
// 875 stop after the pass that gained under 1%.
TEST(Optimizer, PassesRepeatUntilOneGainsLessThanTheSetPercentage) {
  const samples::SequenceSpec spec = HardPlanet();
  OptimizeBench bench(SequenceFrames(spec), 2, 160, 120);
  ASSERT_TRUE(bench.aligned);
  bench.settings.FastOptim_Checked = false;
  bench.controls.OptimizeSpin_Value = 1;
  std::vector<double> totals{bench.ranking.DiffTotal};
  ASSERT_EQ(bench.Optimize({{}, [&] { totals.push_back(bench.ranking.DiffTotal); }}),
            OptimizeStatus::Completed);
  // At least three totals are needed: the registration's, one gaining pass and the pass that ends
  // the run.
  ASSERT_GE(totals.size(), 3u);  // the first pass always gains on the registration
  const size_t last = totals.size() - 1;
  for (size_t i = 2; i < last; ++i) EXPECT_LT(totals[i], 0.99 * totals[i - 1]) << "pass " << i;
  EXPECT_GE(totals[last], 0.99 * totals[last - 1]);
}

TEST(Optimizer, LargestBoxWithTheLargestMarginStaysInsideItsWindows) {
  std::vector<Bitmap24> frames;
  for (const samples::Shift s : {samples::Shift{0, 0}, {4, -3}, {-7, 2}, {10, 10}})
    frames.push_back(LunarFrame(560, 560, s));
  // Box item 4 is the 512-pixel box in 560-pixel frames. Frame 3 is shifted (10, 10), exactly at
  // FastOptim's ±10 search margin, so its search windows reach their limit.
  OptimizeBench bench(std::move(frames), 4, 280, 280);  // 512 box, FastOptim searches ±10
  ASSERT_TRUE(bench.aligned);
  ASSERT_EQ(bench.Optimize(), OptimizeStatus::Completed);
  EXPECT_EQ(bench.Entry(3).X, 10);
  EXPECT_EQ(bench.Entry(2).Y, 2);
}

TEST(Optimizer, ReferenceWindowDoesNotDependOnRankZeroBeingOptimised) {
  const samples::SequenceSpec spec = HardPlanet();
  OptimizeBench all(SequenceFrames(spec), 2, 160, 120);
  OptimizeBench skipped(SequenceFrames(spec), 2, 160, 120);
  ASSERT_TRUE(all.aligned && skipped.aligned);
  // Excluding the rank-0 frame must leave every other frame's X and D identical to a run that
  // optimized all frames.
  skipped.session.Tables.Frames[skipped.session.Tables.Ranks[0].Frame].Ex = true;
  ASSERT_EQ(all.Optimize(), OptimizeStatus::Completed);
  ASSERT_EQ(skipped.Optimize(), OptimizeStatus::Completed);
  for (int n = 0; n < spec.frames; ++n) {
    if (skipped.session.Tables.Frames[n].Ex) continue;
    EXPECT_EQ(skipped.Entry(n).X, all.Entry(n).X) << n;
    EXPECT_EQ(skipped.Entry(n).D, all.Entry(n).D) << n;
  }
}

TEST(Optimizer, TheFrameAtTheLimitIsOptimisedAndThoseBelowAreNot) {
  const samples::SequenceSpec spec = HardPlanet();
  OptimizeBench bench(SequenceFrames(spec), 2, 160, 120);
  ASSERT_TRUE(bench.aligned);
  const int limit = 9;
  Session& s = bench.session;
  // Ranks 0 to 9 give ten frames within the limit, hence "Optimizer(n=10)" in the status. The
  // frame at rank 10 must keep the Improvement of 90 that the test expects of a frame left out.
  bench.ranking.LimitQualityRatio =
      s.Tables.Ranks[limit].Value / s.Tables.Ranks[0].Value;  // as the limit step sets it
  ASSERT_EQ(bench.Optimize(), OptimizeStatus::Completed);
  EXPECT_NE(s.Tables.Frames[s.Tables.Ranks[limit].Frame].Improvement, 90)
      << "the last kept frame was skipped";
  EXPECT_EQ(s.Tables.Frames[s.Tables.Ranks[limit + 1].Frame].Improvement, 90);
  EXPECT_NE(bench.ui.Status(3).find("Optimizer(n=10)"), std::string::npos) << bench.ui.Status(3);
}

TEST(Optimizer, UnmeasuredDifferenceIsImprovedByAnyCandidate) {
  const samples::SequenceSpec spec = HardPlanet();
  OptimizeBench bench(SequenceFrames(spec), 2, 160, 120);
  ASSERT_TRUE(bench.aligned);
  const int f = bench.session.Tables.Ranks[3].Frame;
  // With RegD set to 1.0 as an unmeasured difference, any searched candidate must replace it,
  // giving an improvement above 99.9%.
  bench.session.Tables.Frames[f].RegD = 1.0f;  // the registration never measured it
  ASSERT_EQ(bench.Optimize(), OptimizeStatus::Completed);
  EXPECT_NE(bench.Entry(f).D, 1.0f);
  EXPECT_LT(bench.Entry(f).D, 1e30f);
  EXPECT_GT(bench.session.Tables.Frames[f].Improvement, 99.9f);
}

TEST(Optimizer, CancelStopsTheRunAndDropsTheFlag) {
  const samples::SequenceSpec spec = HardPlanet();
  OptimizeBench bench(SequenceFrames(spec), 2, 160, 120);
  ASSERT_TRUE(bench.aligned);
  // The cancel arrives two UI pumps later, so fewer than all 24 frames reach the per-frame hook.
  // Both run flags must end cleared.
  bench.ui.CancelAfterPumps(bench.ui.Pumps() + 2);
  int frames = 0;
  EXPECT_EQ(bench.Optimize({[&](int, int) { ++frames; }, {}}), OptimizeStatus::Cancelled);
  EXPECT_LT(frames, spec.frames);
  EXPECT_FALSE(bench.session.Run.OptimizingActive);
  EXPECT_FALSE(bench.session.Run.CancelRequested);
}

TEST(Optimizer, AfterANewReferenceTheRestartIsAskedFirst) {
  const samples::SequenceSpec spec = HardPlanet();
  // Both answers are tried. QueueAnswer's true ticks the dialog's checkbox, which clears
  // Warnings_Checked.
  for (const int answer : {mrYes, mrNo}) {
    OptimizeBench bench(SequenceFrames(spec), 2, 160, 120);
    ASSERT_TRUE(bench.aligned);
    bench.optimizer.ReferenceMade = true;
    bench.optimizer.ReferenceImage = bench.state.Image1;
    bench.ui.QueueAnswer(answer, true);
    std::vector<float> firstD;
    ASSERT_EQ(bench.Optimize({[&](int, int f) { firstD.push_back(bench.Entry(f).D); }, {}}),
              OptimizeStatus::Completed);
    const Message& asked = bench.ui.Messages().back();
    EXPECT_EQ(asked.title, "Optimizer restart");
    EXPECT_EQ(asked.text, " A new reference was created, continue ?");
    EXPECT_EQ(asked.checkText, "Ignore this type of warning   ");  // the dialog pads the box
    EXPECT_FALSE(bench.settings.Warnings_Checked);                 // the box was ticked
    EXPECT_EQ(bench.optimizer.DifferenceCaption, " Restarting optimizer ");
    // On Yes every frame starts unmeasured, so every frame takes the search's best candidate.
    if (answer == mrYes) {
      // After a Yes, every frame's D comes from a fresh search rather than from an earlier
      // measurement, so each stays below 1e6.
      for (int n = 0; n < spec.frames; ++n) EXPECT_LT(bench.Entry(n).D, 1e6f) << n;
    }
  }
}

}  // namespace
}  // namespace kalvinor::testing
