// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "stack/accumulate.h"
#include "stack/stack_engine.h"
#include "stack_test_support.h"

namespace kalvinor {
namespace {

using testing::GreyFrame;
using testing::StackBench;

// Three 4 x 3 frames with shifts and brightness weights: every output pixel must be the
// weighted mean of exactly the frames whose shifted area covers it, and a pixel none covers 0.
TEST(StackAccumulate, EachPixelIsTheWeightedMeanOfTheFramesThatCoveredIt) {
  // Indexed [frame][row][column].
  const std::vector<std::vector<std::vector<int>>> values = {
      {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}},
      {{5, 15, 25, 35}, {45, 55, 65, 75}, {85, 95, 105, 115}},
      {{200, 190, 180, 170}, {160, 150, 140, 130}, {120, 110, 100, 90}}};
  // A shift (sx, sy) makes output pixel (x, y) read source pixel (x + sx, y + sy), as the expected
  // values below compute.
  const int shifts[3][2] = {{1, 0}, {2, 0}, {0, 1}};
  const float weights[3] = {1, 3, 2};
  std::vector<samples::SampleFrame> frames;
  for (const auto& v : values) frames.push_back(GreyFrame(v));
  StackBench bench(frames);
  // With this on, each frame's Brightness becomes its weight, the same rule FrameWeight(b, true)
  // shows further down.
  bench.settings.IntensBalance_Checked = true;
  for (int f = 0; f < 3; ++f) {
    AlignEntry& e = bench.session.Tables.Frames[f].Entries[0];
    e.X = shifts[f][0];
    e.Y = shifts[f][1];
    e.Brightness = weights[f];
  }
  StackOptions options;
  options.StackSlider_Value = 2;
  const StackResult result = StackButtonClick(bench.session, bench.settings, options, bench.ui);
  ASSERT_EQ(result.status, StackStatus::Completed);
  int uncovered = 0;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      double sum = 0, weight = 0;
      for (int f = 0; f < 3; ++f) {
        const int sx = x + shifts[f][0], sy = y + shifts[f][1];
        if (sx < 0 || sx > 3 || sy < 0 || sy > 2) continue;
        sum += values[f][sy][sx] * weights[f];
        weight += weights[f];
      }
      const double expected = weight > 0 ? sum / weight : 0.0;
      // Pixel (3, 2) is the one none covers: frame 0 would read column 4, frame 1 column 5 and
      // frame 2 row 3. Pixel (0, 0) instead gets (20·1 + 25·3 + 160·2) / 6 ≈ 69.17.
      uncovered += weight == 0;
      // StackSum is indexed [channel][x][y]; only channel 1 is checked here.
      EXPECT_NEAR(bench.session.Stack.StackSum[1][x][y], expected, 1e-3) << x << "," << y;
      // The byte image reads the green byte at 3x + 1, and the tolerance of 0.5 allows for
      // rounding to a whole byte.
      EXPECT_NEAR(bench.session.Stack.Stackimage.Row(y)[3 * x + 1], expected, 0.5 + 1e-3);
    }
  EXPECT_EQ(uncovered, 1);
  EXPECT_EQ(bench.session.Stack.StackSum[1][3][2], 0.f);
  EXPECT_EQ(bench.session.Stack.HiBitStack.Row(2)[3 * 3], 0);
}

struct RangeCase {
  const char* name;
  int width, height;
  FrameShift shift, offset;
  int edge;
  bool expand;
  int canvasWidth;
  PixelRange expected;
};

TEST(StackAccumulate, PixelRangesFollowShiftEdgeAndCanvas) {
  // Edge 3 trims three pixels from each side, so shift +5 gives the last column 20 − 1 − 5 − 3 =
  // 11 and rows 3..6. A shift past the frame gives colLast −6, below colFirst, which is an empty
  // range rather than a failure.
  const RangeCase cases[] = {
      {"plain, no shift", 20, 10, {0, 0}, {0, 0}, 0, false, 20, {0, 19, 0, 9}},
      {"shift +5, edge 3", 20, 10, {5, 0}, {0, 0}, 3, false, 20, {3, 20 - 1 - 5 - 3, 3, 6}},
      {"shift -4 in x, -2 in y", 20, 10, {-4, -2}, {0, 0}, 0, false, 20, {4, 19, 2, 9}},
      {"expanded, shift +6", 20, 10, {6, 0}, {6, 0}, 0, true, 30, {-5, 12, 1, 8}},
      {"expanded, shift -4", 20, 10, {-4, 0}, {6, 0}, 0, true, 30, {5, 22, 1, 8}},
      {"shift beyond the frame", 20, 10, {25, 0}, {0, 0}, 0, false, 20, {0, -6, 0, 9}},
  };
  for (const RangeCase& c : cases) {
    AccumulateSettings s;
    s.edgeWidth = c.edge;
    s.expand = c.expand;
    s.canvasWidth = c.canvasWidth;
    s.canvasHeight = c.height;
    const PixelRange r = FramePixelRange(c.width, c.height, c.shift, c.offset, s);
    EXPECT_EQ(r.colFirst, c.expected.colFirst) << c.name;
    EXPECT_EQ(r.colLast, c.expected.colLast) << c.name;
    EXPECT_EQ(r.rowFirst, c.expected.rowFirst) << c.name;
    EXPECT_EQ(r.rowLast, c.expected.rowLast) << c.name;
  }
}

TEST(StackAccumulate, FrameWeightGuardsZeroAndNegativeBrightness) {
  EXPECT_EQ(FrameWeight(7.5f, false), 1.0f);
  EXPECT_EQ(FrameWeight(7.5f, true), 7.5f);
  // A zero or negative brightness gets the weight floor of 0.001 and never zero, so the weight sum
  // cannot be zero.
  EXPECT_EQ(FrameWeight(0.0f, true), 0.001f);
  EXPECT_EQ(FrameWeight(-3.0f, true), 0.001f);
}

// Shifts from -4 to +6 in x: the canvas is 10 pixels wider; the frame shifted by +6 lands with
// offset 0, the one shifted by -4 with offset 10; the outermost frame pixels stay out.
TEST(StackAccumulate, ExpandstackPlacesEveryShiftedFrame) {
  const int w = 16, h = 6;
  std::vector<std::vector<int>> a(h, std::vector<int>(w, 100)), b(h, std::vector<int>(w, 200));
  StackBench bench({GreyFrame(a), GreyFrame(b)});
  bench.session.Tables.Frames[0].Entries[0].X = 6;
  bench.session.Tables.Frames[1].Entries[0].X = -4;
  StackOptions options;
  options.StackSlider_Value = 1;
  options.Expandstack_Checked = true;
  const StackResult result = StackButtonClick(bench.session, bench.settings, options, bench.ui);
  ASSERT_EQ(result.status, StackStatus::Completed);
  // The extra 10 columns are the spread of the shifts, 6 − (−4).
  EXPECT_EQ(result.width, w + 10);
  EXPECT_EQ(bench.session.Geometry.ImageWidth, w + 10);
  EXPECT_EQ(bench.session.Stack.Stackimage.Width(), w + 10);
  // Indexed [x][y]; row 2 is sampled across the canvas.
  const auto& g = bench.session.Stack.StackSum[1];
  EXPECT_EQ(g[0][2], 0.f);        // no frame reaches the first column
  EXPECT_EQ(g[1][2], 100.f);      // frame +6: source column 1 at offset 0
  // 150 is the plain mean of 100 and 200, because the two frames weigh the same.
  EXPECT_EQ(g[w - 2][2], 150.f);  // both frames
  EXPECT_EQ(g[11][2], 150.f);
  EXPECT_EQ(g[w + 8][2], 200.f);  // frame -4: source column w - 2 at offset 10
  EXPECT_EQ(g[w + 9][2], 0.f);
}

}  // namespace
}  // namespace kalvinor
