// SPDX-License-Identifier: GPL-3.0-or-later
// Keep: automatic on seeing sequences whose blur is known frame by frame.
#include <gtest/gtest.h>

#include "batch/unattended_run.h"
#include "chain/auto_stack_size.h"
#include "samples/seeing.h"
#include "samples/sequence.h"
#include "stack/stack_size.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

samples::SeeingSpec Capture(double badFrames) {
  samples::SeeingSpec spec;
  spec.width = 192;
  spec.height = 144;
  spec.frames = 40;
  spec.seed = 5;
  spec.distortion = 0;
  spec.seeing = 2;
  spec.badFrames = badFrames;
  return spec;
}

struct Outcome {
  std::string reason;
  StackSizeChoice choice;
  int stacked = 0;
  std::vector<int> pointCounts;  // with points: the frames each enabled point keeps
};

// Writes a capture into `dir` with `write(format, folder, error)` and stacks it keeping as many
// frames as the data supports.
template <class Write>
Outcome StackAutomatically(const Write& write, bool points = false) {
  TempDir dir;
  std::string error;
  Outcome out;
  if (!write(*samples::FindSampleFormat("ser"), dir.Path(), error)) {
    out.reason = error;
    return out;
  }
  UnattendedPlan plan;
  plan.sources = {dir.File("sequence.ser")};
  plan.box = 128;
  plan.autoKeep = true;
  plan.autoPoints = points;
  plan.process = false;
  Workbench bench;
  HeadlessUi ui("test", "stack", ProgressStyle::Quiet);
  UnattendedResult result;
  out.reason = RunUnattended(plan, bench, ui, result).reason();
  out.choice = bench.stack.AutoSize;
  out.stacked = result.stacked;
  for (int p = 1; p <= bench.points.Count(); ++p)
    if (bench.points.Point(p).PointEnabled)
      out.pointCounts.push_back(bench.stack.Points[p].StackSize);
  return out;
}

int SharpFrames(const samples::SeeingSpec& spec) {
  int sharp = 0;
  for (int n = 0; n < spec.frames; ++n)
    sharp += samples::SeeingFrameTruth(spec, n).fwhm < 1.7 * spec.seeing;
  return sharp;
}

TEST(AutoStackSize, TriesTheSharesOfTheFramesAsEvenCounts) {
  struct Case {
    int available;
    std::vector<int> counts;
  };
  for (const Case& c : {Case{160, {2, 4, 8, 16, 40, 80}}, Case{1000, {10, 20, 50, 100, 250, 500}},
                        Case{12, {2, 4, 6}}, Case{3, {2}}, Case{1, {1}}, Case{0, {}}})
    EXPECT_EQ(CandidateCounts(c.available), c.counts) << c.available << " frames";
}

Outcome StackSeeing(const samples::SeeingSpec& spec, bool points = false) {
  return StackAutomatically(
      [&](const samples::SampleFormat& format, const std::string& folder, std::string& error) {
        return samples::WriteSeeingSequence(spec, format, folder, error);
      },
      points);
}

TEST(AutoStackSize, LeavesOutTheBlurredFramesWhenMostAreBlurred) {
  const samples::SeeingSpec spec = Capture(0.75);
  const int sharp = SharpFrames(spec);
  ASSERT_LT(sharp, 20);  // the largest candidate (half the frames) must take blurred ones
  const Outcome out = StackSeeing(spec);
  ASSERT_EQ(out.reason, "");
  ASSERT_EQ(out.choice.counts, (std::vector<int>{2, 4, 10, 20}));
  EXPECT_LE(out.choice.Chosen(), sharp);
  EXPECT_EQ(out.stacked, out.choice.Chosen());
  // With points each keeps its own count, judged on its own box, and none takes blurred frames.
  const Outcome perPoint = StackSeeing(spec, true);
  ASSERT_EQ(perPoint.reason, "");
  ASSERT_GE(perPoint.pointCounts.size(), 2u);
  for (int kept : perPoint.pointCounts) {
    EXPECT_GE(kept, 2);
    EXPECT_LE(kept, sharp);
  }
}

TEST(AutoStackSize, KeepsManyOfEquallySharpFramesAndScoresTheSameTwice) {
  // Frames as sharp as each other and noisy: every frame added lowers the noise.
  samples::SequenceSpec spec;
  spec.width = 192;
  spec.height = 144;
  spec.frames = 40;
  spec.blurMax = 0;
  spec.noise = 8;
  const auto write = [&](const samples::SampleFormat& format, const std::string& folder,
                         std::string& error) {
    return samples::WriteSampleSequence(spec, format, 8, folder, error);
  };
  const Outcome first = StackAutomatically(write);
  ASSERT_EQ(first.reason, "");
  EXPECT_EQ(first.choice.Chosen(), first.choice.counts.back());
  const Outcome second = StackAutomatically(write);
  EXPECT_EQ(second.choice.scores, first.choice.scores);
}

TEST(AutoStackSize, TooFewFramesToJudgeKeepTheCut) {
  samples::SeeingSpec spec = Capture(0);
  spec.frames = 2;  // the largest share keeps one frame: no two halves to compare
  const Outcome out = StackSeeing(spec);
  ASSERT_EQ(out.reason, "");
  EXPECT_EQ(out.choice.chosen, -1);
  EXPECT_EQ(out.stacked, 1);
  EXPECT_EQ(StackSizeText(out.choice, false),
            "Stack size: automatic, nothing to judge; the cut stays");
}

}  // namespace
}  // namespace kalvinor
