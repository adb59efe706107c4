// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "align/register_test_support.h"
#include "optimize/align_points.h"
#include "optimize/point_measure.h"
#include "stack/stack_engine.h"
#include "stack/stack_selection.h"

namespace kalvinor::testing {
namespace {

constexpr int kWidth = 256, kHeight = 128, kFrames = 8;

// The grey frame softened by a box of side 2 r + 1 over columns x0..x1 - 1.
Bitmap24 BoxBlur(const Bitmap24& sharp, int r, int x0 = 0, int x1 = kWidth) {
  Bitmap24 out = sharp;
  for (int y = 0; y < kHeight; ++y)
    for (int x = x0; x < x1; ++x) {
      int sum = 0;
      for (int v = -r; v <= r; ++v)
        for (int u = -r; u <= r; ++u)
          sum += sharp.Row(std::clamp(y + v, 0, kHeight - 1))[3 * std::clamp(x + u, 0, kWidth - 1)];
      const auto g =
          static_cast<uint8_t>((sum + (2 * r + 1) * (2 * r + 1) / 2) / ((2 * r + 1) * (2 * r + 1)));
      out.SetPixel(x, y, g, g, g);
    }
  return out;
}

// The frame with one half (left or right) softened by a 5 x 5 box.
Bitmap24 HalfBlurred(const Bitmap24& sharp, bool blurLeft) {
  return blurLeft ? BoxBlur(sharp, 2, 0, kWidth / 2) : BoxBlur(sharp, 2, kWidth / 2, kWidth);
}

// Gradient energy of the stacked image over columns x0..x1.
double Detail(const Bitmap24& image, int x0, int x1) {
  double energy = 0;
  for (int y = 8; y < kHeight - 8; ++y)
    for (int x = x0; x < x1; ++x) {
      const int g = image.Row(y)[3 * x], right = image.Row(y)[3 * x + 3],
                below = image.Row(y + 1)[3 * x];
      energy += (right - g) * (right - g) + (below - g) * (below - g);
    }
  return energy;
}

// Frames 0..3 are sharp on the left, 4..7 on the right; the frames do not move. Two points on
// each half.
struct HalvesBench : AlignBench {
  AlignPointSet points;
  StackOptions stack;

  HalvesBench() : AlignBench(Frames()) {
    for (int f = 0; f < kFrames; ++f) session.Tables.Ranks[f] = {f, 1.f, 1.f};
    for (int x : {40, 88, 168, 216}) points.Add(x, 64, 64);
  }
  static std::vector<Bitmap24> Frames() {
    // Softened once first: seeing never leaves detail at the pixel's own scale.
    const Bitmap24 sharp = BoxBlur(LunarFrame(kWidth, kHeight, {0, 0}), 1);
    std::vector<Bitmap24> frames;
    for (int f = 0; f < kFrames; ++f) frames.push_back(HalfBlurred(sharp, f >= kFrames / 2));
    return frames;
  }
  double StackDetail(bool perPoint, int x0, int x1) {
    stack.MultiPointMode = perPoint;
    stack.StackSlider_Value = kFrames - 1;
    EXPECT_EQ(StackButtonClick(session, settings, stack, ui, {}, points.Points).status,
              StackStatus::Completed);
    return Detail(session.Stack.Stackimage, x0, x1);
  }
};

TEST(PointMeasure, EachPointKeepsTheFramesSharpWhereItIs) {
  HalvesBench bench;
  ASSERT_EQ(MeasurePoints(bench.session, bench.points, bench.stack, kFrames / 2, bench.ui),
            MeasureStatus::Completed);
  for (int f = 0; f < kFrames; ++f) {
    const FrameRecord& rec = bench.session.Tables.Frames[f];
    const bool leftSharp = f < kFrames / 2;
    for (int p = 1; p <= 4; ++p) {
      const bool onLeft = p <= 2;
      EXPECT_EQ(
          PointPassesCuts(rec.Entries[p], bench.stack.Points[p], bench.stack.PointQualityCutOn),
          leftSharp == onLeft)
          << f << " " << p;
      // The frames do not move: every point finds them where they are (a sharp window against
      // the softer reference may lean a little towards its stronger edges).
      EXPECT_NEAR(rec.Entries[p].X + rec.Entries[p].XF, 0.0, 0.2) << f << " " << p;
      EXPECT_NEAR(rec.Entries[p].Y + rec.Entries[p].YF, 0.0, 0.2) << f << " " << p;
    }
  }
  EXPECT_EQ(bench.stack.Points[1].StackSize, kFrames / 2);
  // Stacked point by point, each half comes from its sharp frames and keeps its detail.
  const double leftAll = bench.StackDetail(false, 32, 96),
               rightAll = Detail(bench.session.Stack.Stackimage, 160, 224);
  const double left = bench.StackDetail(true, 32, 96),
               right = Detail(bench.session.Stack.Stackimage, 160, 224);
  EXPECT_GT(left, 1.3 * leftAll);
  EXPECT_GT(right, 1.3 * rightAll);
}

TEST(PointMeasure, NeedsPointsAndASource) {
  HalvesBench bench;
  AlignPointSet none;
  EXPECT_EQ(MeasurePoints(bench.session, none, bench.stack, 4, bench.ui), MeasureStatus::NotReady);
  Session empty;
  EXPECT_EQ(MeasurePoints(empty, bench.points, bench.stack, 4, bench.ui), MeasureStatus::NotReady);
}

}  // namespace
}  // namespace kalvinor::testing
