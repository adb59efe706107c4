// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/quality_step.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/session.h"
#include "quality_test_support.h"
#include "support/scripted_ui.h"

namespace kalvinor {
namespace {

// A session whose working bitmap holds vertical stripes, with the window's values loaded into
// the workspace as registration leaves them.
class QualityStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.Frame.WorkingBitmap.Resize(64, 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        session.Frame.WorkingBitmap.SetPixel(x, y, 0, x % 4 < 2 ? 100 : 20, 0);
    state.Fft.InitFFT(32);
  }

  RegisteredWindow LoadWindow(int frame) {
    float* re = state.Fft.ReData();
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        re[y * 32 + x] = session.Frame.WorkingBitmap.Row(8 + y)[3 * (8 + x) + 1] - 60.f;
    std::fill(state.Fft.ImData(), state.Fft.ImData() + 32 * 32, 0.f);
    return RegisteredWindow{state.Fft, frame, 0, false, 60.f, 8, 8, 32, false};
  }

  Session session;
  AlignState state;
  ScriptedUi ui;
};

TEST_F(QualityStepTest, PixelGradeIsStoredAtTheEstimatorStep) {
  QualitySettings settings;
  settings.Method = QualityMethod::Deviation;
  QualityStep step(settings, ui);
  ASSERT_TRUE(step.Prepare());
  const RegisteredWindow window = LoadWindow(3);
  step.Estimate(session, state, window);
  const float q = session.Tables.Frames[3].Entries[0].Q;
  EXPECT_NEAR(q, 40 * std::sqrt(1024.0 / 1023.0), 1e-4);  // values 100 and 20 in equal parts
  EXPECT_EQ(state.BestQuality, 0.f);
  step.Update(session, state, window);
  EXPECT_EQ(state.BestQuality, q);
  EXPECT_EQ(state.BestQualityFrame, 3);
  EXPECT_EQ(step.GraphTitle().rfind("Frame 3 Quality =40.0", 0), 0u) << step.GraphTitle();
  EXPECT_FALSE(step.Failed());
}

TEST_F(QualityStepTest, BandGradeIsStoredByTheUpdateAndDependsOnTheRunKind) {
  QualitySettings settings;
  settings.Method = QualityMethod::Classic;
  settings.QualityFilter = 6;  // the stripes' period 4 of a 32 box sits in ring 8
  settings.QualFilterDX = 5;
  QualityStep step(settings, ui);
  step.Estimate(session, state, LoadWindow(1));
  EXPECT_EQ(session.Tables.Frames[1].Entries[0].Q, 0.f);
  step.Update(session, state, LoadWindow(1));
  const float ratio = session.Tables.Frames[1].Entries[0].Q;
  // All the energy away from zero frequency lies in ring 7: the band holds all of the total.
  EXPECT_NEAR(ratio, 1.f, 1e-6);

  session.Progress.Status = ProgStatus::Aligned;  // aligned before: the plain band sum
  const RegisteredWindow again = LoadWindow(1);
  step.Estimate(session, state, again);
  step.Update(session, state, again);
  EXPECT_FLOAT_EQ(session.Tables.Frames[1].Entries[0].Q, state.Fft.RadialProfile()[7]);
  EXPECT_LT(session.Tables.Frames[1].Entries[0].Q, 0.1f);
}

TEST_F(QualityStepTest, MissingPluginFailsTheRun) {
  PluginHome home;
  QualitySettings settings;
  settings.Method = QualityMethod::Plugin;
  QualityStep step(settings, ui);
  const RegisteredWindow window = LoadWindow(2);
  step.Estimate(session, state, window);
  step.Update(session, state, window);
  EXPECT_TRUE(step.Failed());
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].text.rfind("Quality DLL not found.", 0), 0u);
  EXPECT_EQ(state.BestQuality, 0.f);
  EXPECT_TRUE(step.GraphTitle().empty());
}

TEST_F(QualityStepTest, PluginSeesTheWindowOfTheWorkingBitmap) {
  PluginHome home;
  ASSERT_EQ(home.Build(kSharpnessPlugin), "");
  QualitySettings settings;
  settings.Method = QualityMethod::Plugin;
  QualityStep step(settings, ui);
  ASSERT_TRUE(step.Prepare());
  step.Estimate(session, state, LoadWindow(0));
  // Columns 8..39: of the 31 neighbour pairs in a row, 15 step between 100 and 20.
  EXPECT_FLOAT_EQ(session.Tables.Frames[0].Entries[0].Q, 32 * 15 * 6400.f);
}

}  // namespace
}  // namespace kalvinor
