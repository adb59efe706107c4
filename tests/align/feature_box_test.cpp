// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "register_test_support.h"

namespace kalvinor::testing {
namespace {

struct ClickCase {
  int x, y;
  bool accepted;
};

// With item 2 the box is 128 pixels wide (32 << 2), so on this 640x480 frame a click is accepted
// only for x from 65 to 574 and y from 65 to 414; each case sits on one side of one of those four
// limits.
TEST(FeatureBox, ClicksNearTheBorderAreRefused) {
  AlignBench bench({LunarFrame(640, 480, {0, 0})});
  // Item 2 fits inside 640x480, so ChooseBoxSize returns it unchanged instead of falling back to a
  // smaller item.
  ASSERT_EQ(ChooseBoxSize(bench.session, bench.settings, bench.state, bench.ui, 2), 2);
  const ClickCase cases[] = {{64, 240, false},  {65, 240, true},  {575, 240, false},
                             {574, 240, true},  {320, 64, false}, {320, 65, true},
                             {320, 415, false}, {320, 414, true}};
  for (const ClickCase& c : cases) {
    // The count is taken before each click so that a refusal can be shown to add exactly one
    // warning and nothing else.
    const size_t before = bench.ui.Messages().size();
    const FeatureChoice choice = ChooseFeatureAt(bench.session, bench.settings, bench.state,
                                                 bench.ui, nullptr, 0, false, c.x, c.y);
    EXPECT_EQ(choice == FeatureChoice::Accepted, c.accepted) << c.x << "," << c.y;
    if (c.accepted) {
      EXPECT_EQ(bench.session.Geometry.AlignCentreX, c.x);
      // The box corner is the click minus half the 128 box, so a click at (65, 240) gives a left
      // edge of 1 and a top of 176.
      EXPECT_EQ(bench.state.AlignBoxLeft, c.x - 64);
      EXPECT_EQ(bench.state.AlignBoxTop, c.y - 64);
    } else {
      ASSERT_EQ(bench.ui.Messages().size(), before + 1);
      EXPECT_EQ(bench.ui.Messages().back().title, "Alignment warning");
      EXPECT_EQ(bench.ui.Messages().back().text, " Choosen feature too close to image border ");
    }
  }
}

// Both the excluded-frame flag (the boolean argument passed as true) and an active aligning run
// make ChooseFeatureAt return Ignored, whatever the click position.
TEST(FeatureBox, ClicksAreIgnoredOnExcludedFramesAndDuringRuns) {
  AlignBench bench({LunarFrame(320, 240, {0, 0})});
  ChooseBoxSize(bench.session, bench.settings, bench.state, bench.ui, 1);
  EXPECT_EQ(ChooseFeatureAt(bench.session, bench.settings, bench.state, bench.ui, nullptr, 0, true,
                            160, 120),
            FeatureChoice::Ignored);
  bench.session.Run.AligningActive = true;
  EXPECT_EQ(ChooseFeatureAt(bench.session, bench.settings, bench.state, bench.ui, nullptr, 0, false,
                            160, 120),
            FeatureChoice::Ignored);
  // Neither ignored click may mark a feature as chosen.
  EXPECT_FALSE(bench.state.FeatureChosen);
}

TEST(FeatureBox, SizeFallsBackToWhatTheFrameHolds) {
  // Each case gives the frame size, the requested item, and the item expected back, where -1 means
  // no box size fits the frame.
  struct Case {
    int w, h, item, expected;
  };
  for (const Case c :
       {Case{640, 480, 4, 3}, Case{100, 50, 3, 0}, Case{512, 512, 4, 4}, Case{30, 30, 0, -1}}) {
    AlignBench bench({UniformFrame(c.w, c.h, 80)});
    EXPECT_EQ(ChooseBoxSize(bench.session, bench.settings, bench.state, bench.ui, c.item),
              c.expected)
        << c.w << "x" << c.h;
    if (c.expected >= 0) {
      // Each item doubles the size from 32, so item 3 gives 256 both in the session geometry and
      // in the FFT workspace.
      EXPECT_EQ(bench.session.Geometry.FFTSize, 32 << c.expected);
      EXPECT_EQ(bench.state.Fft.Size(), 32 << c.expected);
      EXPECT_EQ(bench.settings.FFTsizeGroup_ItemIndex, c.expected);
      EXPECT_EQ(bench.session.Progress.Step, WorkflowStep::BoxChosen);
    } else {
      // When no box fits, the only observable effect checked is the single message posted.
      EXPECT_EQ(bench.ui.Messages().size(), 1u);
    }
  }
}

TEST(FeatureBox, ChangingTheSizeAfterAFeatureAsksForANewOne) {
  AlignBench bench({LunarFrame(320, 240, {0, 0})});
  // The feature is chosen with item 1 first, so the later size change happens after a feature
  // exists.
  ASSERT_EQ(bench.Choose(1, 160, 120), FeatureChoice::Accepted);
  ChooseBoxSize(bench.session, bench.settings, bench.state, bench.ui, 2);
  ASSERT_EQ(bench.ui.Messages().size(), 1u);
  EXPECT_EQ(bench.ui.Messages()[0].title, "Alignment");
  EXPECT_EQ(bench.ui.Messages()[0].text,
            " Changed alignment area: Please choose the alignment feature");
  // Changing the size clears the chosen feature and resets the reference size to 0, so a new
  // feature must be picked.
  EXPECT_FALSE(bench.state.FeatureChosen);
  EXPECT_EQ(bench.state.ReferenceSize, 0);
}

TEST(FeatureBox, DefaultBoxStaysInsideASmallFrame) {
  AlignBench bench({UniformFrame(640, 480, 80)});
  // A previous corner is set first so the test shows it gets replaced rather than kept.
  bench.state.AlignBoxLeft = 300;
  bench.state.AlignBoxTop = 200;
  ChooseBoxSize(bench.session, bench.settings, bench.state, bench.ui, 2);
  // The corner moves to (112, 80), which is a centre of (176, 144) minus half of the 128 box,
  // ignoring the earlier 300, 200.
  EXPECT_EQ(bench.state.AlignBoxLeft, 176 - 64);
  EXPECT_EQ(bench.state.AlignBoxTop, 144 - 64);
}

TEST(FeatureFreeBox, ALargeDragFallsBackAndIsCentred) {
  AlignBench bench({LunarFrame(320, 240, {0, 0})});
  bench.state.FreeBoxMode = true;
  // The drag runs from (310, 170) back to (10, 70), a 300 by 100 extent, which the 320x240 frame
  // cannot hold at the size such an extent needs.
  const FeatureChoice choice = ChooseFeatureByRectangle(
      bench.session, bench.settings, bench.state, bench.ui, nullptr, 0, false, 310, 170, 10, 70);
  EXPECT_EQ(choice, FeatureChoice::Accepted);
  EXPECT_EQ(bench.session.Geometry.FFTSize, 128);
  ASSERT_FALSE(bench.ui.Messages().empty());
  EXPECT_EQ(bench.ui.Messages()[0].title, "Alignment box problem");
  EXPECT_EQ(bench.ui.Messages()[0].text, "Box larger then maximum available size");
  // The fallback also leaves free box mode, while the box is centred on the frame at (160, 120)
  // with a 128 box.
  EXPECT_FALSE(bench.state.FreeBoxMode);
  EXPECT_EQ(bench.session.Geometry.AlignCentreX, 160);
  EXPECT_EQ(bench.session.Geometry.AlignCentreY, 120);
  EXPECT_EQ(bench.state.ReferenceSize, 128);
}

TEST(FeatureFreeBox, SmallDragsPickSixtyFourAndKeepTenPixelsFromTheEdge) {
  AlignBench bench({LunarFrame(320, 240, {0, 0})});
  bench.state.FreeBoxMode = true;
  // A drag from (0, 0) to (40, 30) gives a 64 box; pulled 10 pixels in from the corner, its centre
  // is 10 + 32 = 42 on both axes.
  EXPECT_EQ(ChooseFeatureByRectangle(bench.session, bench.settings, bench.state, bench.ui, nullptr,
                                     0, false, 0, 0, 40, 30),
            FeatureChoice::Accepted);
  EXPECT_EQ(bench.session.Geometry.FFTSize, 64);
  EXPECT_TRUE(bench.state.FreeBoxMode);
  EXPECT_EQ(bench.session.Geometry.AlignCentreX, 42);
  EXPECT_EQ(bench.session.Geometry.AlignCentreY, 42);
  EXPECT_TRUE(bench.ui.Messages().empty());
}

TEST(FeatureFreeBox, SizeForTheDraggedExtent) {
  const std::pair<int, int> cases[] = {{10, 64},   {64, 64},   {65, 128}, {128, 128},
                                       {129, 256}, {256, 256}, {257, 512}};
  // The size is the smallest of 64, 128, 256 and 512 that is at least the extent, so 64 maps to 64
  // but 65 maps to 128.
  for (auto [extent, size] : cases) EXPECT_EQ(FreeBoxSizeFor(extent), size) << extent;
}

TEST(FeatureOutline, FollowsTheMouseWhereTheBoxFits) {
  AlignBench bench({UniformFrame(320, 240, 80)});
  ChooseBoxSize(bench.session, bench.settings, bench.state, bench.ui, 1);
  // With the 64 box of item 1, a mouse at x = 32 puts the outline's left edge at 0, the first
  // position where the box fits.
  EXPECT_EQ(MoveBoxOutline(bench.session, bench.state, 32, 32, false), PreviewCursor::Cross);
  EXPECT_TRUE(bench.state.OutlineShown);
  EXPECT_EQ(bench.state.OutlineLeft, 0);
  EXPECT_EQ(bench.state.OutlineSize, 64);
  EXPECT_EQ(MoveBoxOutline(bench.session, bench.state, 31, 32, false), PreviewCursor::Arrow);
  EXPECT_FALSE(bench.state.OutlineShown);
  // 287 + 32 = 319 is the last column still inside the 320 frame, so the cross is shown; 288 one
  // step further gives the arrow.
  EXPECT_EQ(MoveBoxOutline(bench.session, bench.state, 320 - 33, 240 - 33, false),
            PreviewCursor::Cross);
  EXPECT_EQ(MoveBoxOutline(bench.session, bench.state, 320 - 32, 120, false), PreviewCursor::Arrow);
  // Passing true for the last argument returns Forbidden regardless of where the mouse is.
  EXPECT_EQ(MoveBoxOutline(bench.session, bench.state, 100, 100, true), PreviewCursor::Forbidden);
  // Once aligned the outline stays where it was.
  MoveBoxOutline(bench.session, bench.state, 100, 100, false);
  // Once the status is Aligned, the outline stays at left 68 from the earlier move to (100, 100)
  // instead of following the mouse to (200, 150).
  bench.session.Progress.Status = ProgStatus::Aligned;
  EXPECT_EQ(MoveBoxOutline(bench.session, bench.state, 200, 150, false), PreviewCursor::Cross);
  EXPECT_TRUE(bench.state.OutlineShown);
  EXPECT_EQ(bench.state.OutlineLeft, 100 - 32);
}

TEST(FeatureWheel, StepsTheBoxSizeOnlyWhileAFeatureIsChosen) {
  struct Case {
    // Each case gives the status as an int cast to ProgStatus, the current item, the wheel delta
    // and the item expected back.
    int status, item, delta, expected;
  };
  for (const Case c :
       {Case{1, 2, 120, 3}, Case{1, 2, -120, 1}, Case{1, 0, -120, 0}, Case{1, 4, 120, 4},
        Case{1, 2, 10, 2}, Case{1, 2, -10, 2}, Case{0, 2, 120, 2}, Case{2, 2, 120, 2}})
    EXPECT_EQ(WheelBoxItem(static_cast<ProgStatus>(c.status), c.item, c.delta), c.expected)
        << c.status << " " << c.item << " " << c.delta;
}

TEST(FeatureDeinterlace, OddRowsOrColumnsBecomeTheMeanOfTheirNeighbours) {
  // Row bytes are stored blue, green, red, so Row(y)[3 * x + 2] is the red of pixel x and Row(y)[3
  // * x] its blue.
  Bitmap24 src(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.SetPixel(x, y, 10 * y + x, 3 * y, 7 * x + 1);
  Bitmap24 rows = src;
  // Field 0 rebuilds the odd rows (or, with true, the odd columns); row 3 has no row below and is
  // left untouched.
  DeinterlaceField(rows, 0, false);
  EXPECT_EQ(rows.Row(1)[2], (src.Row(0)[2] + src.Row(2)[2]) / 2);  // red of (0, 1)
  EXPECT_EQ(rows.Row(3)[2], src.Row(3)[2]);                        // last row untouched
  EXPECT_EQ(rows.Row(2)[5], src.Row(2)[5]);
  Bitmap24 columns = src;
  DeinterlaceField(columns, 0, true);
  // Column 1 of row 2 gets the mean of the blues of columns 0 and 2, (1 + 15) / 2 = 8.
  EXPECT_EQ(columns.Row(2)[3], (src.Row(2)[0] + src.Row(2)[6]) / 2);  // blue of (1, 2)
  EXPECT_EQ(columns.Row(2)[9], src.Row(2)[9]);                        // column 3 untouched
  Bitmap24 second = src;
  // Field 1 rebuilds the even rows instead; row 0 has no row above, so it keeps its value, and odd
  // row 1 keeps its own.
  DeinterlaceField(second, 1, false);
  EXPECT_EQ(second.Row(2)[2], (src.Row(1)[2] + src.Row(3)[2]) / 2);  // field 1 rebuilds even rows
  EXPECT_EQ(second.Row(0)[2], src.Row(0)[2]);
  EXPECT_EQ(second.Row(1)[2], src.Row(1)[2]);
}

}  // namespace
}  // namespace kalvinor::testing
