// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "register_test_support.h"

namespace kalvinor::testing {
namespace {

constexpr int kW = 320, kH = 240;

struct ShiftCase {
  int dx, dy;
};

class RegisterShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(RegisterShift, FindsTheWholePixelShiftOfTheScene) {
  const ShiftCase c = GetParam();
  AlignBench bench({LunarFrame(kW, kH, {0, 0}), LunarFrame(kW, kH, {c.dx, c.dy})});
  ASSERT_EQ(bench.Choose(1, 160, 120), FeatureChoice::Accepted);
  const RegisterOutcome outcome = bench.Register(1);
  EXPECT_EQ(outcome.status, RegisterStatus::Done);
  const AlignEntry& e = bench.Entry(1);
  EXPECT_EQ(e.X, c.dx);
  EXPECT_EQ(e.Y, c.dy);
  EXPECT_EQ(e.RegX, c.dx);
  EXPECT_EQ(e.RegY, c.dy);
  EXPECT_LT(e.Peak, bench.Entry(0).Peak);  // the feature frame's autocorrelation is highest
  EXPECT_FLOAT_EQ(bench.session.Tables.Frames[1].FramePeak, e.Peak);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegisterShift,
                         ::testing::Values(ShiftCase{5, 3}, ShiftCase{-5, 0}, ShiftCase{0, -7},
                                           ShiftCase{-9, 6}));

TEST(RegisterFeatureFrame, RegistersAgainstItselfAtZeroWithoutTouchingTheCurrentRecord) {
  AlignBench bench({LunarFrame(kW, kH, {0, 0}), LunarFrame(kW, kH, {4, 4})});
  bench.session.Run.CurrentFrame = 1;
  bench.session.Tables.Frames[1].Entries[0].X = 42;
  ASSERT_EQ(bench.Choose(1, 160, 120), FeatureChoice::Accepted);
  EXPECT_EQ(bench.session.Run.CurrentFrame, 1);
  EXPECT_EQ(bench.Entry(1).X, 42);
  EXPECT_EQ(bench.Entry(0).X, 0);
  EXPECT_EQ(bench.Entry(0).Y, 0);
  EXPECT_GT(bench.Entry(0).Peak, 0.f);
  EXPECT_FLOAT_EQ(bench.Entry(0).D, 0.f);  // identical to Image1
  EXPECT_EQ(bench.session.Progress.Step, WorkflowStep::FeatureSet);
  EXPECT_EQ(bench.session.Progress.Status, ProgStatus::FeatureChosen);
}

// A box that sees a cyclic shift of exactly half its side has its peak in the middle cell,
// which reads as +half in the box and so as a shift of -half, whichever way it moved.
TEST(RegisterHalfBox, APeakAtHalfReadsAsMinusHalf) {
  for (int sign : {1, -1}) {
    AlignBench bench(
        {PeriodicFrame(kW, kH, 64, {0, 0}), PeriodicFrame(kW, kH, 64, {sign * 32, 0})});
    bench.settings.Trackobject_Checked = false;
    ASSERT_EQ(bench.Choose(1, 160, 120), FeatureChoice::Accepted);
    bench.Register(1);
    EXPECT_EQ(bench.Entry(1).X, -32) << "sign " << sign;
    EXPECT_EQ(bench.Entry(1).Y, 0);
  }
}

TEST(RegisterTracking, TheSearchBoxFollowsTheFeature) {
  AlignBench bench({LunarFrame(kW, kH, {0, 0}), LunarFrame(kW, kH, {6, 2}),
                    LunarFrame(kW, kH, {12, 4}), LunarFrame(kW, kH, {18, 6})});
  bench.settings.predicttrack_Checked = true;
  ASSERT_EQ(bench.Choose(1, 160, 120), FeatureChoice::Accepted);
  bench.Register(0);
  bench.Register(1);
  EXPECT_EQ(bench.state.TrackOffsetX, 6);
  EXPECT_EQ(bench.state.TrackOffsetY, 2);
  bench.Register(2);
  EXPECT_EQ(bench.state.PredictX, 6);  // the last motion, carried forward
  EXPECT_EQ(bench.state.PredictY, 2);
  bench.Register(3);
  EXPECT_EQ(bench.Entry(2).X, 12);
  EXPECT_EQ(bench.Entry(3).X, 18);
  EXPECT_EQ(bench.Entry(3).Y, 6);
}

TEST(RegisterInterlaced, OnlyTheSecondFieldStoresIntoEntriesZeroAndTwo) {
  AlignBench bench({LunarFrame(kW, kH, {0, 0}), LunarFrame(kW, kH, {5, 3})});
  bench.state.Controls.interlaced_Checked = true;
  ASSERT_EQ(bench.Choose(1, 160, 120), FeatureChoice::Accepted);
  bench.session.Run.InterlaceField = 0;
  bench.Register(1);
  EXPECT_EQ(bench.Entry(1).X, 0);
  EXPECT_EQ(bench.Entry(1, 2).X, 0);
  bench.session.Run.InterlaceField = 1;
  bench.Register(1);
  EXPECT_EQ(bench.Entry(1).X, 5);
  EXPECT_EQ(bench.Entry(1).RegY, 3);
  EXPECT_EQ(bench.Entry(1, 2).X, 5);
  EXPECT_EQ(bench.Entry(1, 2).Y, 3);
  EXPECT_EQ(bench.Entry(1, 2).D, bench.Entry(1).D);
}

TEST(RegisterDifference, FreeBoxModeStoresTheUnmeasuredSentinelUntilAnOptimizerPass) {
  AlignBench bench({LunarFrame(kW, kH, {0, 0}), LunarFrame(kW, kH, {5, 3})});
  ASSERT_EQ(bench.Choose(1, 160, 120), FeatureChoice::Accepted);
  bench.state.FreeBoxMode = true;
  bench.Register(1);
  EXPECT_EQ(bench.Entry(1).D, kDFreeBox);
  EXPECT_EQ(bench.session.Tables.Frames[1].RegD, kDFreeBox);
  bench.state.OptimizerPasses = 1;
  bench.Register(1);
  EXPECT_LT(bench.Entry(1).D, 1.f);  // the same scene moved by whole pixels
  EXPECT_EQ(bench.session.Tables.Frames[1].RegD, bench.Entry(1).D);
  EXPECT_GT(bench.Entry(1).Brightness, 0.f);
  EXPECT_EQ(bench.session.Tables.Frames[1].FrameBrightness, bench.Entry(1).Brightness);
}

// Records the estimator calls and grades every frame 2.
class FakeQuality : public QualityHook {
 public:
  void Estimate(Session&, AlignState&, const RegisteredWindow& w) override {
    ++estimates;
    size = w.size;
    left = w.left;
  }
  void Update(Session& s, AlignState&, const RegisteredWindow& w) override {
    ++updates;
    s.Tables.Frames[w.frame].Entries[0].Q = 2;
  }
  int estimates = 0, updates = 0, size = 0, left = 0;
};

TEST(RegisterQuality, AWindowPartlyOffScreenKeepsOnePercentAndWarnsOnce) {
  AlignBench bench(
      {LunarFrame(kW, kH, {0, 0}), LunarFrame(kW, kH, {-10, 0}), LunarFrame(kW, kH, {-12, 0})});
  bench.settings.Misalignwarning_Checked = true;
  ASSERT_EQ(bench.Choose(1, 40, 120), FeatureChoice::Accepted);
  bench.state.LastPeak = 0;
  FakeQuality quality;
  bench.settings.Trackobject_Checked = false;
  EXPECT_EQ(bench.Register(1, &quality).status, RegisterStatus::Done);
  EXPECT_EQ(bench.Entry(1).X, -10);
  EXPECT_EQ(quality.estimates, 1);
  EXPECT_EQ(quality.updates, 1);
  EXPECT_EQ(quality.size, 64);
  EXPECT_EQ(quality.left, 40 - 10 - 32);
  EXPECT_FLOAT_EQ(bench.Entry(1).Q, 0.02f);
  EXPECT_TRUE(bench.state.Marks.offscreen);
  ASSERT_EQ(bench.ui.Messages().size(), 1u);
  EXPECT_EQ(bench.ui.Messages()[0].title, "Warning");
  EXPECT_EQ(bench.ui.Messages()[0].text, kOffscreenText);
  bench.state.LastPeak = 0;
  bench.Register(2, &quality);
  EXPECT_FLOAT_EQ(bench.Entry(2).Q, 0.02f);
  EXPECT_EQ(bench.ui.Messages().size(), 1u);
}

TEST(RegisterReadiness, RefusesWithoutAReferenceOfTheCurrentSize) {
  AlignBench bench({LunarFrame(kW, kH, {0, 0})});
  ChooseBoxSize(bench.session, bench.settings, bench.state, bench.ui, 1);
  EXPECT_EQ(bench.Register(0).status, RegisterStatus::NotReady);
  ASSERT_EQ(bench.Choose(1, 160, 120), FeatureChoice::Accepted);
  ChooseBoxSize(bench.session, bench.settings, bench.state, bench.ui, 2);
  EXPECT_FALSE(bench.state.FeatureChosen);
  EXPECT_EQ(bench.Register(0).status, RegisterStatus::NotReady);
}

TEST(RegisterInterrupt, DoesNothingWhileTheUserInterruptIsRaised) {
  AlignBench bench({LunarFrame(kW, kH, {0, 0}), LunarFrame(kW, kH, {5, 3})});
  ASSERT_EQ(bench.Choose(1, 160, 120), FeatureChoice::Accepted);
  bench.state.UserInterrupt = true;
  EXPECT_EQ(bench.Register(1).status, RegisterStatus::Done);
  EXPECT_EQ(bench.Entry(1).X, 0);
  EXPECT_EQ(bench.Entry(1).Peak, 0.f);
}

}  // namespace
}  // namespace kalvinor::testing
