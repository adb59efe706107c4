// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/session.h"
#include "input/preview.h"

namespace kalvinor {
namespace {

// Position 0 of the ranked view shows Ranks[0].Frame, here 7, numbered from one as 8, with its
// quality printed to five decimals.
TEST(Preview, RankedViewShowsTheBestFrameFirst) {
  Session s;
  s.Source.FrameCount = 10;
  s.Tables.RankedView = true;
  s.Tables.Ranks[0] = {7, 3.5f, 3.5f};
  const PreviewTexts t = PreviewSliderTexts(s, 0);
  EXPECT_EQ(t.framesLabel, "Frame (8): 1/10");
  EXPECT_EQ(t.chartTitle, "Frame 8 Quality =3.50000");
}

// Frames 2 and 5 are excluded, so of the ten frames up to position 9 the stack holds 10 - 2 = 8.
TEST(Preview, StackSizeCountsIncludedFramesUpToThePosition) {
  Session s;
  s.Source.FrameCount = 20;
  s.Progress.Step = WorkflowStep::FeatureSet;
  s.Tables.Frames[2].Ex = s.Tables.Frames[5].Ex = true;
  for (int i = 0; i < 20; ++i) s.Tables.Ranks[i] = {i, 1.0f, 1.0f};
  s.Tables.Ranks[0].Value = 2.0f;
  const PreviewTexts t = PreviewSliderTexts(s, 9);
  EXPECT_EQ(t.framesLabel, "Frame (10) : (stacksize 8 / 20) [Low quality 49.8 %]");
}

// A dropped frame yields an empty text and stays included. Toggling frame 1 excludes it, leaving 4
// of 5. Toggling it again at FeatureSet includes it again, and frames 0 and 1 give stacksize 2.
TEST(Preview, SpaceTogglesExclusionButNeverOnADroppedFrame) {
  Session s;
  s.Source.FrameCount = 5;
  s.Tables.Frames[3].Dropped = true;
  EXPECT_EQ(ToggleFrameExclusion(s, 3), "");
  EXPECT_FALSE(s.Tables.Frames[3].Ex);
  EXPECT_EQ(ToggleFrameExclusion(s, 1), "Frame (2): 2/5");
  EXPECT_TRUE(s.Tables.Frames[1].Ex);
  EXPECT_EQ(s.Tables.IncludedCount, 4);
  s.Progress.Step = WorkflowStep::FeatureSet;
  EXPECT_EQ(ToggleFrameExclusion(s, 1), "Frame (2): 2/5 (stacksize 2)");
  EXPECT_EQ(ToggleFrameExclusion(s, 99), "");  // outside the source
}

// In the ranked view the position is translated through Ranks, so position 0 excludes frame 2
// rather than frame 0.
TEST(Preview, SpaceInTheRankedViewExcludesTheFrameShown) {
  Session s;
  s.Source.FrameCount = 3;
  s.Tables.RankedView = true;
  s.Tables.Ranks[0] = {2, 3.f, 3.f};
  s.Tables.Ranks[1] = {0, 2.f, 2.f};
  s.Tables.Ranks[2] = {1, 1.f, 1.f};
  EXPECT_EQ(ToggleFrameExclusion(s, 0), "Frame (3): 1/3");
  EXPECT_TRUE(s.Tables.Frames[2].Ex);
  EXPECT_FALSE(s.Tables.Frames[0].Ex);
}

// Negative maps v to 255 - v. Gamma 2 maps v to (v / 255)^(1/2) × 255, and gamma 1 leaves values
// unchanged.
TEST(Preview, NegativeAndDisplayGamma) {
  Bitmap24 b(2, 1);
  b.SetPixel(0, 0, 0, 128, 255);
  b.SetPixel(1, 0, 10, 20, 30);
  ApplyNegative(b);
  EXPECT_EQ(b.Row(0)[0], 0);    // blue 255 -> 0
  EXPECT_EQ(b.Row(0)[1], 127);  // green 128 -> 127
  EXPECT_EQ(b.Row(0)[2], 255);  // red 0 -> 255
  Bitmap24 g(1, 1);
  g.SetPixel(0, 0, 0, 64, 255);
  ApplyDisplayGamma(g, 2.0);
  EXPECT_EQ(g.Row(0)[2], 0);    // (1e-6)^0.5 * 255 rounds to 0
  EXPECT_EQ(g.Row(0)[1], 128);  // sqrt(64/255) * 255 = 127.75
  EXPECT_EQ(g.Row(0)[0], 255);
  Bitmap24 same(1, 1);
  same.SetPixel(0, 0, 77, 77, 77);
  ApplyDisplayGamma(same, 1.0);
  EXPECT_EQ(same.Row(0)[0], 77);
}

// Only pixels on the 6 × 4 sampling grid are looked at, so one off-grid red pixel goes unseen. A 1
// × 1 image with unequal channels counts as colour, and an empty bitmap does not.
TEST(Preview, ColourDetection) {
  Bitmap24 grey(640, 480);
  grey.Fill(90);
  EXPECT_FALSE(colourimage(grey));
  Bitmap24 colour = grey;
  colour.SetPixel(6 * 60, 4 * 70, 90, 91, 90);  // on the sampling grid (steps 6 and 4)
  EXPECT_TRUE(colourimage(colour));
  Bitmap24 offGrid = grey;
  offGrid.SetPixel(5, 3, 200, 0, 0);
  EXPECT_FALSE(colourimage(offGrid));
  Bitmap24 tiny(1, 1);
  tiny.SetPixel(0, 0, 1, 2, 3);
  EXPECT_TRUE(colourimage(tiny));
  EXPECT_FALSE(colourimage(Bitmap24()));
}

}  // namespace
}  // namespace kalvinor
