// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "register_test_support.h"

namespace kalvinor::testing {
namespace {

constexpr int kW = 320, kH = 240;

// Frame 0 is the feature frame at (160, 120) with a box of 64; frame 1 is moved by (5, 3).
class RegisterPrompt : public ::testing::Test {
 protected:
  RegisterPrompt() : bench({LunarFrame(kW, kH, {0, 0}), LunarFrame(kW, kH, {5, 3})}) {
    EXPECT_EQ(bench.Choose(1, 160, 120), FeatureChoice::Accepted);
    bench.settings.Misalignwarning_Checked = true;
    ownPeak = bench.Entry(0).Peak;
  }
  // Makes the previous peak so high that frame 1 fails the 0.7 test.
  void ExpectFailure() { bench.state.LastPeak = 10.0 * ownPeak; }
  const Message& OnlyMessage() {
    EXPECT_EQ(bench.ui.Messages().size(), 1u);
    return bench.ui.Messages().back();
  }

  AlignBench bench;
  float ownPeak = 0;
};

TEST_F(RegisterPrompt, TheSeventyPercentRule) {
  struct Case {
    double lastPeakOverPeak;
    bool prompts;
  };
  for (const Case c : {Case{1 / 0.69, true}, Case{1 / 0.71, false}, Case{1.0, false}}) {
    bench.state.LastPeak = c.lastPeakOverPeak * ownPeak;
    bench.ui.QueueAnswer(mrAll);
    const size_t before = bench.ui.Messages().size();
    bench.Register(0);
    EXPECT_EQ(bench.ui.Messages().size() - before, c.prompts ? 1u : 0u) << c.lastPeakOverPeak;
    bench.settings.Ignoredefault_Checked = false;
  }
}

TEST_F(RegisterPrompt, IgnoreDeselectsTheFrameAndTheRunGoesOn) {
  ExpectFailure();
  bench.session.Tables.Frames[1].Dropped = true;
  bench.ui.QueueAnswer(mrIgnore);
  const RegisterOutcome outcome = bench.Register(1);
  const Message& m = OnlyMessage();
  EXPECT_EQ(m.title, "Alignment ");
  EXPECT_EQ(m.text,
            " Cannot lock onto initial alignment feature. \n\r Press OK and realign manual on "
            "feature,\n\r or Press Ignore to deselect frame, \n\r  or Press All to deselect frames "
            "with warnings ");
  EXPECT_EQ(m.buttons, unsigned(mbOK | mbIgnore | mbAll));
  EXPECT_EQ(outcome.status, RegisterStatus::Done);
  EXPECT_TRUE(outcome.excluded);
  EXPECT_TRUE(bench.session.Tables.Frames[1].Ex);
  EXPECT_FALSE(bench.session.Tables.Frames[1].Dropped);
  EXPECT_EQ(bench.Entry(1).X, 5);  // the automatic result is kept
  EXPECT_EQ(bench.state.LastPeak, bench.Entry(1).Peak);
}

TEST_F(RegisterPrompt, AllSetsTheIgnoreSettingAndKeepsThisFrame) {
  ExpectFailure();
  bench.ui.QueueAnswer(mrAll);
  EXPECT_EQ(bench.Register(1).status, RegisterStatus::Done);
  EXPECT_TRUE(bench.settings.Ignoredefault_Checked);
  EXPECT_FALSE(bench.session.Tables.Frames[1].Ex);
  EXPECT_EQ(bench.Entry(1).X, 5);
  // From now on failing frames leave without a question.
  ExpectFailure();
  bench.Register(1);
  EXPECT_EQ(bench.ui.Messages().size(), 1u);
  EXPECT_TRUE(bench.session.Tables.Frames[1].Ex);
}

TEST_F(RegisterPrompt, OkWaitsForTheClickAndAsksToRegisterAgainFromThere) {
  bench.settings.Trackobject_Checked = false;
  ExpectFailure();
  bench.ui.QueueAnswer(mrOK);
  RegisterOutcome outcome = bench.Register(1);
  EXPECT_EQ(outcome.status, RegisterStatus::WaitingForClick);
  EXPECT_TRUE(bench.state.WaitingForClick);
  // A second registration cannot start while one waits.
  EXPECT_EQ(bench.Register(1).status, RegisterStatus::NotReady);
  const ClickPoint click{165, 123};
  outcome = bench.Resume(&click);
  EXPECT_EQ(outcome.status, RegisterStatus::Realign);
  EXPECT_TRUE(outcome.manual);
  EXPECT_FALSE(bench.state.WaitingForClick);
  EXPECT_EQ(bench.state.ManualClickX, 165);
  EXPECT_EQ(bench.Entry(1).X, 5);
  EXPECT_EQ(bench.Entry(1).Y, 3);
  // The second pass searches at the click, even without tracking, and passes the test.
  outcome = bench.Register(1);
  EXPECT_EQ(outcome.status, RegisterStatus::Done);
  EXPECT_FALSE(outcome.manual);
  EXPECT_EQ(bench.Entry(1).X, 5);
  EXPECT_EQ(bench.Entry(1).Y, 3);
  EXPECT_EQ(bench.ui.Messages().size(), 1u);
}

TEST_F(RegisterPrompt, CancellingTheRealignClickDeselectsTheFrame) {
  ExpectFailure();
  bench.ui.QueueAnswer(mrOK);
  ASSERT_EQ(bench.Register(1).status, RegisterStatus::WaitingForClick);
  bench.session.Run.CancelRequested = true;
  const RegisterOutcome outcome = bench.Resume(nullptr);
  EXPECT_EQ(outcome.status, RegisterStatus::Done);
  EXPECT_TRUE(outcome.excluded);
  EXPECT_TRUE(bench.session.Tables.Frames[1].Ex);
  EXPECT_FALSE(bench.session.Run.CancelRequested);
  EXPECT_EQ(bench.Entry(1).X, 0);  // nothing stored
}

TEST_F(RegisterPrompt, IgnoreSettingDeselectsSilently) {
  bench.settings.Ignoredefault_Checked = true;
  ExpectFailure();
  EXPECT_EQ(bench.Register(1).status, RegisterStatus::Done);
  EXPECT_TRUE(bench.ui.Messages().empty());
  EXPECT_TRUE(bench.session.Tables.Frames[1].Ex);
}

TEST_F(RegisterPrompt, NextSequenceAsksEvenWithWarningsOffAndResetsTracking) {
  bench.settings.Misalignwarning_Checked = false;
  bench.settings.Ignoredefault_Checked = true;
  bench.state.NextAviSequence = true;
  bench.state.TrackOffsetX = 9;
  bench.ui.QueueAnswer(mrIgnore);
  bench.Register(1);
  EXPECT_EQ(OnlyMessage().text, " Next AVI sequence, please point-click at alignment feature");
  EXPECT_FALSE(bench.state.NextAviSequence);
  EXPECT_EQ(bench.state.PredictX, 0);
}

TEST_F(RegisterPrompt, UserInterruptRaisedDuringAWaitForcesTheRealignQuestion) {
  bench.state.ManualAlignMode = true;
  ASSERT_EQ(bench.Register(1).status, RegisterStatus::WaitingForClick);
  EXPECT_TRUE(bench.ui.Messages().empty());
  bench.state.UserInterrupt = true;
  bench.ui.QueueAnswer(mrIgnore);
  const ClickPoint click{165, 123};
  bench.Resume(&click);
  EXPECT_EQ(OnlyMessage().text, "User interruption, please realign");
  EXPECT_FALSE(bench.state.UserInterrupt);
  EXPECT_FALSE(bench.state.ForceWarning);
}

TEST_F(RegisterPrompt, ManualModeTakesTheShiftFromTheClickAndGradesIt) {
  struct CountingQuality : QualityHook {
    void Estimate(Session&, AlignState&, const RegisteredWindow&) override {}
    void Update(Session&, AlignState&, const RegisteredWindow& w) override {
      manual = w.manual;
      ++n;
    }
    bool manual = false;
    int n = 0;
  } quality;
  bench.state.ManualAlignMode = true;
  ASSERT_EQ(bench.Register(1, &quality).status, RegisterStatus::WaitingForClick);
  const ClickPoint click{167, 118};
  const RegisterOutcome outcome = bench.Resume(&click, &quality);
  EXPECT_EQ(outcome.status, RegisterStatus::Done);
  EXPECT_TRUE(outcome.manual);
  EXPECT_EQ(bench.Entry(1).X, 7);
  EXPECT_EQ(bench.Entry(1).Y, -2);
  EXPECT_EQ(quality.n, 1);
  EXPECT_TRUE(quality.manual);
  EXPECT_FALSE(bench.state.Marks.drawWindow);
}

TEST_F(RegisterPrompt, CancellingAManualClickStoresNothingAndEndsManualMode) {
  bench.state.ManualAlignMode = true;
  bench.state.Controls.Manualalignbox_Checked = true;
  ASSERT_EQ(bench.Register(1).status, RegisterStatus::WaitingForClick);
  bench.session.Run.CancelRequested = true;
  EXPECT_EQ(bench.Resume(nullptr).status, RegisterStatus::Cancelled);
  EXPECT_FALSE(bench.state.ManualAlignMode);
  EXPECT_FALSE(bench.state.Controls.Manualalignbox_Checked);
  EXPECT_TRUE(bench.session.Run.CancelRequested);
  EXPECT_EQ(bench.Entry(1).X, 0);
  EXPECT_EQ(bench.Entry(1).Peak, 0.f);
}

}  // namespace
}  // namespace kalvinor::testing
