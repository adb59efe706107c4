// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/scripted_ui.h"
#include "wavelet_test_support.h"

namespace kalvinor {
namespace {

// One plan: a width × height image cut into w × h tiles with the given overlap, and the tile
// origins expected in order, row by row with x running fastest.
struct TileCase {
  const char* name;
  int width, height, w, h, overlap;
  std::vector<std::pair<int, int>> origins;
};

class TilePlan : public ::testing::TestWithParam<TileCase> {};

// Origins are copied into pairs so that one vector comparison checks count and order together; the
// Grid numbers fit a step of 128 − 2 × 6 = 116, and overlaps of 64 and 70 make that step 0 or
// negative, which must give no tiles at all.
TEST_P(TilePlan, CoversTheImageWithOverlappingAreas) {
  const TileCase& c = GetParam();
  std::vector<std::pair<int, int>> origins;
  for (const TileOrigin& t : PlanTiles(c.width, c.height, c.w, c.h, c.overlap))
    origins.emplace_back(t.x, t.y);
  EXPECT_EQ(origins, c.origins);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, TilePlan,
    ::testing::Values(TileCase{"Grid",
                               300,
                               200,
                               128,
                               128,
                               6,
                               {{0, 0}, {116, 0}, {232, 0}, {0, 116}, {116, 116}, {232, 116}}},
                      TileCase{"SmallImage", 100, 80, 100, 80, 6, {{0, 0}}},
                      TileCase{"NoStep", 300, 300, 128, 128, 64, {}},
                      TileCase{"NegativeStep", 300, 300, 128, 128, 70, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A flat 300 × 200 stack of 100 with a 128 area in the middle and raised brightness, so every
// rendered pixel reads 149 while an untouched one keeps the stack value 100.
class DoAll : public ::testing::Test {
 protected:
  void SetUp() override {
    b.MakeStack(300, 200, [](int, int, int) { return 100.f; });
    b.session.ChangeProcessingArea(4);  // 128, centred
    b.controls.BrightnessSlider = 200;  // +50
  }
  // The start-up gamma table follows the default curve through (128, 127), which takes 100
  // down to 99 (the power law of gamma 1 would keep it); the brightness adds 50.
  static constexpr int kDrawn = 149;
  // Counts pixels whose green byte (offset 1 in BGR order) equals kDrawn; 300 × 200 = 60000 means
  // the whole image was rendered.
  int Drawn() const {
    int count = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x)
        count += b.session.Wavelets.ProcessImage.Row(y)[x * 3 + 1] == kDrawn;
    return count;
  }
  WaveletBench b;
};

// The area position is saved first because Do_all must leave it where it was; the final progress
// position of 6 matches the six tiles the Grid case lists for the same image and tile size.
TEST_F(DoAll, ProcessesEveryPixelAndRestoresTheArea) {
  const int left = b.session.Geometry.AreaLeft, top = b.session.Geometry.AreaTop;
  ScriptedUi ui;
  ASSERT_EQ(b.stage.DoAllClick(b.session, b.controls, ui).reason(), "");
  EXPECT_EQ(Drawn(), 300 * 200);
  EXPECT_TRUE(b.stage.WholeImageProcessed);
  EXPECT_EQ(b.session.Geometry.AreaLeft, left);
  EXPECT_EQ(b.session.Geometry.AreaTop, top);
  EXPECT_EQ(ui.Status(2), "Do_all processing finished");
  EXPECT_EQ(ui.ProgressPosition(), 6);
}

// Cancelling after two pumps stops the progress at 2 and leaves part of the image unrendered, so
// the whole-image flag must stay false.
TEST_F(DoAll, ACancelledRunIsNotTakenForAWholeImage) {
  ScriptedUi ui;
  ui.CancelAfterPumps(2);
  ASSERT_EQ(b.stage.DoAllClick(b.session, b.controls, ui).reason(), "");
  EXPECT_FALSE(b.stage.WholeImageProcessed);
  EXPECT_LT(Drawn(), 300 * 200);
  EXPECT_EQ(ui.ProgressPosition(), 2);
}

TEST_F(DoAll, SliderDragOnlyCountsAsWholeWhenTheAreaCoversTheImage) {
  ASSERT_EQ(b.stage.ProcessButtonClick(b.session, b.controls).reason(), "");
  ScriptedUi ui;
  EXPECT_EQ(b.stage.Layer1sliderChange(b.session, b.controls, &ui).reason(), "");
  EXPECT_EQ(ui.Status(2), "layer setting changed");
  EXPECT_FALSE(b.stage.WholeImageProcessed);
  b.session.ChangeProcessingArea(0);  // 2048: the whole image
  (void)b.stage.Layer1sliderChange(b.session, b.controls, &ui);
  EXPECT_TRUE(b.stage.WholeImageProcessed);
}

// The expected origin fits the click less half the 128 area: 250 − 64 = 186, while 30 − 64 is
// negative and is held at 0.
TEST_F(DoAll, MovingTheAreaRecomputesItsLayers) {
  ASSERT_EQ(b.stage.ProcessButtonClick(b.session, b.controls).reason(), "");
  const TileOrigin origin = WaveletStage::AreaOriginForClick(30, 250, 128, 128);
  EXPECT_EQ(origin.x, 0);
  EXPECT_EQ(origin.y, 186);
  b.session.Geometry.AreaLeft = origin.x;
  b.session.Geometry.AreaTop = origin.y;
  ScriptedUi ui;
  ASSERT_EQ(b.stage.ProcessRegion(b.session, b.controls, &ui).reason(), "");
  EXPECT_EQ(ui.Status(2), "X1= 0 Y1=186");
  EXPECT_EQ(b.session.Wavelets.ProcessImage.Row(199)[1],
            kDrawn);  // new area drawn to the image corner
  EXPECT_EQ(b.session.Wavelets.ProcessImage.Row(100)[150 * 3 + 1],
            100);  // old area back to the stack
}

}  // namespace
}  // namespace kalvinor
