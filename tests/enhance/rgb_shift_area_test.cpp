// SPDX-License-Identifier: GPL-3.0-or-later
// The area the RGB shift estimate compares: drawn by the user, moved with the feature.
#include <gtest/gtest.h>

#include "enhance/colour_actions.h"

namespace kalvinor {
namespace {

constexpr int kWidth = 200, kHeight = 150;

TEST(RgbShiftRectangle, DrawnIsOrderedAndCutToTheImage) {
  struct Case {
    int x0, y0, x1, y1;
    RgbShiftRectangle drawn;
  } const cases[] = {
      {120, 90, 40, 30, {40, 30, 120, 90}},    // dragged up and left
      {-15, 20, 60, 400, {0, 20, 60, 149}},    // past the left and bottom edges
      {190, 10, 250, 60, {190, 10, 199, 60}},  // past the right edge
      {50, 50, 51, 90, {}},                    // one pixel wide: no area
      {50, 50, 50, 50, {}},                    // a click
      {210, 10, 260, 60, {}},                  // wholly past the right edge
  };
  for (const Case& c : cases) {
    const RgbShiftRectangle r = DrawnShiftRectangle(c.x0, c.y0, c.x1, c.y1, kWidth, kHeight);
    EXPECT_EQ(r.Defined(), c.drawn.Defined()) << c.x0 << "," << c.y0;
    EXPECT_EQ(r.X0, c.drawn.X0);
    EXPECT_EQ(r.Y0, c.drawn.Y0);
    EXPECT_EQ(r.X1, c.drawn.X1);
    EXPECT_EQ(r.Y1, c.drawn.Y1);
  }
}

TEST(RgbShiftRectangle, MovedKeepsItsSizeInsideTheImage) {
  const RgbShiftRectangle r{40, 30, 80, 50};  // 40 x 20
  struct Case {
    int x, y, left, top;
  } const cases[] = {{100, 100, 80, 90}, {5, 5, 0, 0}, {198, 148, 159, 129}};
  for (const Case& c : cases) {
    const RgbShiftRectangle moved = MovedShiftRectangle(r, c.x, c.y, kWidth, kHeight);
    EXPECT_EQ(moved.X0, c.left);
    EXPECT_EQ(moved.Y0, c.top);
    EXPECT_EQ(moved.X1 - moved.X0, 40);
    EXPECT_EQ(moved.Y1 - moved.Y0, 20);
  }
  EXPECT_FALSE(MovedShiftRectangle({}, 100, 100, kWidth, kHeight).Defined());
}

// A session whose frames are `frameWidth` wide, aligned on (60, 50) with a 64 box, and a stack
// of the given width.
struct AreaBench {
  Session session;
  WaveletControls controls;
  StackedImage stack;

  AreaBench(int frameWidth, int stackWidth) {
    session.Geometry.FrameWidth = frameWidth;
    session.Geometry.FrameHeight = frameWidth * 3 / 4;
    session.Geometry.AlignCentreX = 60;
    session.Geometry.AlignCentreY = 50;
    session.Geometry.FFTSize = 64;
    stack.Width = stackWidth;
    stack.Height = stackWidth * 3 / 4;
  }
};

TEST(RgbShiftArea, TheDrawnRectangleReplacesTheFeatureSquare) {
  AreaBench b(kWidth, kWidth);
  ShiftArea a = RgbShiftAreaOf(b.session, b.stack, b.controls);
  EXPECT_EQ(a.CentreX, 60);
  EXPECT_EQ(a.CentreY, 50);
  EXPECT_EQ(a.HalfWidth, 32);
  b.controls.RgbArea = {100, 40, 140, 60};
  a = RgbShiftAreaOf(b.session, b.stack, b.controls);
  EXPECT_EQ(a.CentreX, 120);
  EXPECT_EQ(a.CentreY, 50);
  EXPECT_EQ(a.HalfWidth, 20);
  EXPECT_EQ(a.HalfHeight, 10);
}

TEST(RgbShiftArea, MovingTakesTheFeatureAndTheRectangleAlong) {
  // A stack twice the frames' size (drizzled): the feature moves on the frames' scale.
  AreaBench b(kWidth / 2, kWidth);
  MoveRgbShiftArea(b.session, b.stack, b.controls, 91, 70);
  EXPECT_EQ(b.session.Geometry.AlignCentreX, 46);  // 45.5 to even
  EXPECT_EQ(b.session.Geometry.AlignCentreY, 35);
  const ShiftArea feature = RgbShiftAreaOf(b.session, b.stack, b.controls);
  EXPECT_EQ(feature.CentreX, 92);
  EXPECT_EQ(feature.CentreY, 70);
  EXPECT_EQ(feature.HalfWidth, 64);

  b.controls.RgbArea = {10, 10, 50, 30};
  MoveRgbShiftArea(b.session, b.stack, b.controls, 150, 100);
  const ShiftArea drawn = RgbShiftAreaOf(b.session, b.stack, b.controls);
  EXPECT_EQ(drawn.CentreX, 150);
  EXPECT_EQ(drawn.CentreY, 100);
  EXPECT_EQ(drawn.HalfWidth, 20);
  EXPECT_EQ(b.session.Geometry.AlignCentreX, 75);
  // Beyond the image the pointer is held at its edge.
  MoveRgbShiftArea(b.session, b.stack, b.controls, 500, -20);
  EXPECT_EQ(b.session.Geometry.AlignCentreX, 100);  // 199 / 2 to even
  EXPECT_EQ(b.session.Geometry.AlignCentreY, 0);
  EXPECT_EQ(b.controls.RgbArea.X1, kWidth - 1);
  EXPECT_EQ(b.controls.RgbArea.Y0, 0);
}

}  // namespace
}  // namespace kalvinor
