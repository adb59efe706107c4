// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "chain/processing_chain.h"
#include "optimize/optimize_test_support.h"

namespace kalvinor::testing {
namespace {

// Drives the processing chain on synthetic planet sequences built from the spec below: align,
// optimize, stack, wavelet processing, and the reference run that pauses for the user. ChainBench
// extends the optimizer bench with the stacking and wavelet pieces and gathers references to all
// of them in ChainParts. It also records, through a hook, each frame the stack adds, so tests can
// count what was stacked. Each test tunes controls, calls an entry point, then checks session,
// controls and the messages shown. ReferenceRun needs MakerefClick before ContinuebuttonClick or
// Cancel.
samples::SequenceSpec Planet(int frames) {
  samples::SequenceSpec spec;
  spec.width = 192;
  spec.height = 160;
  spec.frames = frames;
  spec.blurMax = 2;
  spec.noise = 4;
  return spec;
}

// ChainParts binds references to members, so parts must stay declared after the members it names;
// the base bench's members are built before any of these.
struct ChainBench : OptimizeBench {
  AlignPointSet points;
  StackOptions stack;
  WaveletStage wavelets;
  WaveletControls waveletControls;
  ChainParts parts{session, settings, state,    ranking,         controls, optimizer,
                   points,  stack,    wavelets, waveletControls, ui};
  std::vector<int> stacked;  // frames added by the last stack
  // Only the stack hook's per-frame callback is set; it appends each added frame number to
  // stacked.
  ChainHooks hooks{{}, {{}, [this](int frame) { stacked.push_back(frame); }}};

  explicit ChainBench(int frames) : OptimizeBench(SequenceFrames(Planet(frames)), 2, 96, 80) {}
};

TEST(ProcessingChain, OptimizesStacksAndProcessesTheKeptFrames) {
  ChainBench bench(12);
  ASSERT_TRUE(bench.aligned);
  bench.ranking.SliderMaximum = 7;  // the limit kept eight frames
  ASSERT_EQ(AlignStackButtonClick(bench.parts, bench.hooks), ChainStatus::Completed);
  // Ranks 0 to 7 inclusive give eight stacked frames.
  EXPECT_EQ(bench.stacked.size(), 8u);
  Session& s = bench.session;
  EXPECT_EQ(s.Wavelets.ProcessImage.Width(), 192);
  EXPECT_EQ(s.Wavelets.ProcessImage.Height(), 160);
  EXPECT_EQ(s.Progress.PageLimit, kAboutPage);
  EXPECT_EQ(s.Progress.Status, ProgStatus::Stacked);
  EXPECT_GE(bench.state.OptimizerPasses, 1);
  // Each kept rank's frame must keep the whole-pixel shift the sequence was generated with.
  for (int r = 0; r <= 7; ++r) {
    const int f = s.Tables.Ranks[r].Frame;
    const samples::FrameTruth t = samples::SequenceTruth(Planet(12), f);
    EXPECT_EQ(bench.Entry(f).X, t.dx) << f;
    EXPECT_EQ(bench.Entry(f).Y, t.dy) << f;
  }
}

TEST(ProcessingChain, VariantsTheStackCannotDoAreNeverStackedSilently) {
  ChainBench bench(6);
  ASSERT_TRUE(bench.aligned);
  bench.stack.StackSlider_Value = 5;
  bench.state.Controls.interlaced_Checked = true;
  // Interlaced stacking is refused with a message, and no frame reaches the stack hook.
  EXPECT_EQ(StackSession(bench.parts, bench.hooks.stack).status, StackStatus::NotAvailable);
  EXPECT_EQ(bench.ui.Messages().back().text,
            "Interlaced stacking is not available in this version");
  EXPECT_TRUE(bench.stacked.empty());

  bench.state.Controls.interlaced_Checked = false;
  ASSERT_TRUE(bench.points.Add(60, 60, 64));
  ASSERT_TRUE(bench.points.Add(130, 100, 64));
  bench.ranking.Alignmethod_ItemIndex = kSeveralPointsMethod;
  // Several points stack point by point, without a question. Never limited nor measured (as
  // after loading a project), each keeps as many of its own sharpest frames as the whole-frame
  // cut: here the points grade like the frame, so the same three.
  for (int f = 0; f < 6; ++f)
    for (int p : {1, 2})
      bench.session.Tables.Frames[f].Entries[p] = bench.session.Tables.Frames[f].Entries[0];
  // Slider value 2 keeps ranks 0..2, so three frames are stacked, and point 2 records the same
  // stack size.
  bench.stack.StackSlider_Value = 2;
  const size_t before = bench.ui.Messages().size();
  EXPECT_EQ(StackSession(bench.parts, bench.hooks.stack).status, StackStatus::Completed);
  EXPECT_TRUE(bench.stack.MultiPointMode);
  // No question or notice is added for several points.
  EXPECT_EQ(bench.ui.Messages().size(), before);
  EXPECT_EQ(bench.stacked.size(), 3u);
  EXPECT_EQ(bench.stack.Points[2].StackSize, 3);
  bench.stack.StackSlider_Value = 5;
  // One point is no multi-point.
  bench.stacked.clear();
  bench.points.Remove(2);
  const size_t asked = bench.ui.Messages().size();
  // With a single point left the stack is an ordinary one: slider 5 keeps all six frames, again
  // without a message.
  EXPECT_EQ(StackSession(bench.parts, bench.hooks.stack).status, StackStatus::Completed);
  EXPECT_EQ(bench.ui.Messages().size(), asked);
  EXPECT_EQ(bench.stacked.size(), 6u);
}

TEST(ProcessingChain, ReferenceFromTheBestFramesWaitsForContinueThenRestarts) {
  ChainBench bench(16);
  ASSERT_TRUE(bench.aligned);
  Session& s = bench.session;
  bench.ranking.Refframes_Value = 5;
  bench.stack.Expandstack_Checked = true;
  bench.settings.Histostretch_Checked = true;
  bench.ranking.Alignmethod_ItemIndex = kSeveralPointsMethod;
  bench.ui.QueueAnswer(mrOK, true);  // the notice, with "do not show again" ticked

  ReferenceRun run(bench.parts);
  // The reference run stacks only the best Refframes_Value frames, then stops and waits for
  // Continue.
  ASSERT_EQ(run.MakerefClick(bench.hooks), ChainStatus::WaitingForContinue);
  EXPECT_EQ(bench.stacked.size(), 5u);         // ranks 0..4 only
  EXPECT_EQ(bench.ranking.SliderMaximum, 15);  // the sliders reach every kept rank again
  const Message& notice = bench.ui.Messages().back();
  EXPECT_EQ(notice.title, kReferenceTitle);
  EXPECT_EQ(notice.text, kReferenceText);
  EXPECT_FALSE(bench.settings.CreateRefMessage_Checked);
  // While the user tunes the reference, the overrides hold.
  EXPECT_FALSE(bench.stack.Expandstack_Checked);
  EXPECT_FALSE(bench.settings.Histostretch_Checked);
  EXPECT_EQ(bench.ranking.Alignmethod_ItemIndex, kOnePointMethod);
  // Every kept rank is marked with kDReference while the run waits.
  for (int r = 0; r <= 15; ++r) EXPECT_EQ(bench.Entry(s.Tables.Ranks[r].Frame).D, kDReference);

  // Continue copies the processed image into Image1 and restores the overridden controls.
  ASSERT_EQ(run.ContinuebuttonClick(), ChainStatus::Completed);
  EXPECT_TRUE(bench.optimizer.ReferenceMade);
  EXPECT_EQ(bench.state.Image1.Width(), s.Wavelets.ProcessImage.Width());
  // The comparison spans stride times 160 rows, so it covers the whole processed buffer, row
  // padding included.
  EXPECT_TRUE(std::equal(bench.state.Image1.Data(),
                         bench.state.Image1.Data() + s.Wavelets.ProcessImage.Stride() * 160,
                         s.Wavelets.ProcessImage.Data()));
  EXPECT_EQ(bench.state.ReferenceSize, 128);  // the spectrum was made from the reference
  EXPECT_TRUE(bench.stack.Expandstack_Checked);
  EXPECT_TRUE(bench.settings.Histostretch_Checked);
  EXPECT_EQ(bench.ranking.Alignmethod_ItemIndex, kSeveralPointsMethod);

  // The next optimizer run compares every frame with the processed reference, from scratch.
  bench.settings.Warnings_Checked = false;
  // Once a reference has been made, the optimizer starts over instead of continuing from earlier
  // differences.
  ASSERT_EQ(bench.Optimize(), OptimizeStatus::Completed);
  EXPECT_EQ(bench.optimizer.DifferenceCaption, " Restarting optimizer ");
}

TEST(ProcessingChain, CancellingTheWaitRestoresEverySetting) {
  ChainBench bench(10);
  ASSERT_TRUE(bench.aligned);
  bench.stack.Expandstack_Checked = true;
  bench.stack.MultiPointMode = true;
  bench.ranking.Alignmethod_ItemIndex = kNoPointMethod;
  {
    // The run lives in its own scope, so the controls are checked after it has been both cancelled
    // and destroyed.
    ReferenceRun run(bench.parts);
    ASSERT_EQ(run.MakerefClick(), ChainStatus::WaitingForContinue);
    run.Cancel();
    EXPECT_FALSE(run.Waiting());
  }
  EXPECT_TRUE(bench.stack.Expandstack_Checked);
  EXPECT_TRUE(bench.stack.MultiPointMode);
  EXPECT_EQ(bench.ranking.Alignmethod_ItemIndex, kNoPointMethod);
  EXPECT_FALSE(bench.optimizer.ReferenceMade);
}

TEST(ProcessingChain, UnattendedReferenceNeverWaits) {
  ChainBench bench(10);
  ASSERT_TRUE(bench.aligned);
  bench.session.Run.CommandLineRun = true;
  bench.ranking.Refframes_Value = 50;  // more than are kept: the kept frames make the reference
  const size_t messages = bench.ui.Messages().size();
  ReferenceRun run(bench.parts);
  // A command-line run skips the notice and the wait, completes in one call and shows no message.
  EXPECT_EQ(run.MakerefClick(bench.hooks), ChainStatus::Completed);
  EXPECT_EQ(bench.stacked.size(), 10u);
  EXPECT_EQ(bench.ui.Messages().size(), messages);
  EXPECT_TRUE(bench.optimizer.ReferenceMade);
}

}  // namespace
}  // namespace kalvinor::testing
