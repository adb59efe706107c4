// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/fine_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "stack/stack_engine.h"
#include "stack_test_support.h"

namespace kalvinor {
namespace {

using testing::GreyFrame;
using testing::StackBench;

FineGrid Drizzle(double factor, double pixfrac) {
  FineGrid g;
  g.kind = FineGrid::Kind::Drizzle;
  g.factor = factor;
  g.pixfrac = pixfrac;
  return g;
}

FineGrid Resample(double factor, int filter) {
  FineGrid g;
  g.kind = FineGrid::Kind::Resample;
  g.factor = factor;
  g.filter = filter;
  return g;
}

// The frame samples output pixel o gathers, with their shares.
std::map<int, float> TapsOf(const AxisTaps& axis, int o) {
  std::map<int, float> taps;
  const int k = o - axis.first;
  if (k < 0 || k >= axis.count) return taps;
  for (int t = axis.start[size_t(k)]; t < axis.start[size_t(k) + 1]; ++t)
    taps[axis.taps[size_t(t)].source] += axis.taps[size_t(t)].weight;
  return taps;
}

TEST(FineGrid, DrizzleFootprints) {
  struct Case {
    double factor, pixfrac, shift;
    int output;
    std::map<int, float> taps;  // frame sample -> share of output pixel `output`
  };
  const Case cases[] = {
      // Whole drops tile the grid: every output pixel takes one sample whole.
      {2, 1.0, 0, 20, {{10, 1.f}}},
      {2, 1.0, 0, 21, {{10, 1.f}}},
      // Shrunk to 80 %, a drop leaves 0.2 of each of its two output pixels uncovered.
      {2, 0.8, 0, 20, {{10, 0.8f}}},
      {2, 0.8, 0, 21, {{10, 0.8f}}},
      // Any factor: thirds of a pixel, and at 1.5 an output pixel shared by two samples.
      {3, 1.0, 0, 31, {{10, 1.f}}},
      {1.5, 1.0, 0, 1, {{0, 0.5f}, {1, 0.5f}}},
      // A frame whose content lies 0.3 px right of the reference moves its drops 0.6 output
      // pixels left: sample 10 spans output coordinates 19.4 .. 21.4.
      {2, 1.0, 0.3, 19, {{10, 0.6f}, {9, 0.4f}}},
      {2, 1.0, 0.3, 20, {{10, 1.f}}},
      {2, 1.0, 0.3, 21, {{10, 0.4f}, {11, 0.6f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("factor " + std::to_string(c.factor) + " pixfrac " + std::to_string(c.pixfrac) +
                 " shift " + std::to_string(c.shift) + " output " + std::to_string(c.output));
    AxisTaps axis;
    FillAxisTaps(Drizzle(c.factor, c.pixfrac), 0, 39, c.shift, 0, FineGridSide(40, c.factor), axis);
    const std::map<int, float> taps = TapsOf(axis, c.output);
    ASSERT_EQ(taps.size(), c.taps.size());
    for (const auto& [source, share] : c.taps) EXPECT_NEAR(taps.at(source), share, 1e-5);
  }
}

TEST(FineGrid, ReachesOnlyTheCanvasAndTheReadableSamples) {
  for (const FineGrid& grid : {Drizzle(2, 0.8), Drizzle(3, 1), Resample(2, kLanczos3Filter)}) {
    for (const double shift : {-7.4, 0.0, 6.5}) {
      AxisTaps axis;
      FillAxisTaps(grid, 2, 17, shift, 0, FineGridSide(20, grid.factor), axis);
      ASSERT_GT(axis.count, 0);
      EXPECT_GE(axis.first, 0);
      EXPECT_LE(axis.first + axis.count, FineGridSide(20, grid.factor));
      for (const AxisTaps::Tap& tap : axis.taps) {
        EXPECT_GE(tap.source, 2);
        EXPECT_LE(tap.source, 17);
      }
    }
  }
  AxisTaps none;
  FillAxisTaps(Drizzle(2, 1), 0, 9, 40, 0, 20, none);  // moved off the canvas
  EXPECT_EQ(none.count, 0);
}

// A mono frame of real samples, dark but for one bright pixel.
T2dArrays Dot(int w, int h, int x, int y) {
  T2dArrays frame;
  frame.Create(w, h);
  frame[x][y] = 100;
  return frame;
}

TEST(FineGrid, ADotLandsWhereItsSubPixelShiftPutsIt) {
  // The reference point r lands at output (r + 0.5) x 2 − 0.5; the dot at frame pixel (10, 8)
  // with the frame's content 0.3 px right of and 0.2 px above the reference shows the point
  // (9.7, 8.2).
  constexpr int kW = 24, kH = 18;
  for (const FineGrid& grid : {Drizzle(2, 1), Resample(2, kBellFilter), Resample(2, kBSplineFilter),
                               Resample(2, kMitchellFilter)}) {
    SCOPED_TRACE(grid.kind == FineGrid::Kind::Drizzle ? "drizzle"
                                                      : ResampleFilters()[grid.filter].name);
    std::array<T2dArrays, 3> sum;
    T2dArrays floatSum, weight;
    for (auto& p : sum) p.Create(2 * kW, 2 * kH);
    weight.Create(2 * kW, 2 * kH);
    StackPlanes planes{&sum, &floatSum, {&weight, &weight, &weight, nullptr}};
    AccumulateSettings settings;
    settings.canvasWidth = 2 * kW;
    settings.canvasHeight = 2 * kH;
    const T2dArrays frame = Dot(kW, kH, 10, 8);
    FineGridStacker stacker(grid);
    ASSERT_TRUE(stacker.Add({nullptr, nullptr, &frame, SampleKind::Real, -1}, {0, 0, 0.3f, -0.2f},
                            {}, 1.f, settings, planes));
    double total = 0, mx = 0, my = 0;
    for (int y = 0; y < 2 * kH; ++y)
      for (int x = 0; x < 2 * kW; ++x) {
        total += sum[1][x][y];
        mx += x * sum[1][x][y];
        my += y * sum[1][x][y];
      }
    ASSERT_GT(total, 0);
    EXPECT_NEAR(mx / total, 19.9, 0.02);
    EXPECT_NEAR(my / total, 16.9, 0.02);
  }
}

// Frames of a ramp with a few features, each at its own whole-pixel shift.
std::vector<samples::SampleFrame> ShiftedFrames(int count, int w, int h) {
  std::vector<samples::SampleFrame> frames;
  for (int n = 0; n < count; ++n) {
    std::vector<std::vector<int>> rows(static_cast<size_t>(h),
                                       std::vector<int>(static_cast<size_t>(w)));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        rows[size_t(y)][size_t(x)] = (7 * (x + n) + 11 * (y - n) + ((x * y) % 13) * 5) % 200 + 20;
    frames.push_back(GreyFrame(rows));
  }
  return frames;
}

StackResult StackAll(StackBench& bench, StackOptions options) {
  options.StackSlider_Value = bench.session.Source.FrameCount - 1;
  return StackButtonClick(bench.session, bench.settings, options, bench.ui);
}

TEST(FineGrid, AtFactorOneADrizzleOfWholeDropsIsThePlainStack) {
  constexpr int kW = 20, kH = 14;
  StackBench plain(ShiftedFrames(3, kW, kH)), fine(ShiftedFrames(3, kW, kH));
  for (StackBench* b : {&plain, &fine})
    for (int f = 0; f < 3; ++f) {
      b->session.Tables.Frames[f].Entries[0].X = f;
      b->session.Tables.Frames[f].Entries[0].Y = -f;
    }
  StackOptions options;
  ASSERT_EQ(StackAll(plain, options).status, StackStatus::Completed);
  options.Drizzling_Checked = true;
  options.Drizzlefact_Value = 1;
  options.Pixfrac_Value = 100;
  ASSERT_EQ(StackAll(fine, options).status, StackStatus::Completed);
  const Bitmap24 &a = plain.session.Stack.Stackimage, &b = fine.session.Stack.Stackimage;
  ASSERT_EQ(b.Width(), kW);
  ASSERT_EQ(b.Height(), kH);
  EXPECT_TRUE(std::equal(a.Data(), a.Data() + kW * kH * 3, b.Data()));
}

TEST(FineGrid, StackSizesFollowTheFactor) {
  constexpr int kW = 20, kH = 14;
  struct Case {
    bool drizzle;
    double factor;
    bool expand;
    int width, height;
  };
  // The frames lie 0..2 px apart, so an expanded canvas is 2 px larger each way.
  for (const Case c : {Case{true, 2, false, 40, 28}, Case{true, 1.5, false, 30, 21},
                       Case{false, 3, false, 60, 42}, Case{true, 2, true, 44, 32}}) {
    SCOPED_TRACE(std::to_string(c.factor));
    StackBench bench(ShiftedFrames(3, kW, kH));
    for (int f = 0; f < 3; ++f) bench.session.Tables.Frames[f].Entries[0].X = f;
    for (int f = 0; f < 3; ++f) bench.session.Tables.Frames[f].Entries[0].Y = -f;
    StackOptions options;
    options.Drizzling_Checked = c.drizzle;
    options.Drizzlefact_Value = c.factor;
    options.Resampled_Checked = !c.drizzle;
    options.ResampleSpin_Value = c.factor;
    options.Expandstack_Checked = c.expand;
    const StackResult result = StackAll(bench, options);
    ASSERT_EQ(result.status, StackStatus::Completed);
    EXPECT_EQ(result.width, c.width);
    EXPECT_EQ(result.height, c.height);
    EXPECT_EQ(bench.session.Stack.Stackimage.Width(), c.width);
    EXPECT_DOUBLE_EQ(bench.session.Stack.Scale, c.factor);
  }
}

TEST(FineGrid, RefusedWithAlignmentPoints) {
  StackBench bench(ShiftedFrames(3, 20, 14));
  StackOptions options;
  options.MultiPointMode = true;
  options.Drizzling_Checked = true;
  std::vector<AlignPoint> points(2);
  points[0].PointX = 5;
  points[1].PointX = 15;
  options.StackSlider_Value = 2;
  EXPECT_EQ(StackButtonClick(bench.session, bench.settings, options, bench.ui, {}, points).status,
            StackStatus::NotAvailable);
  EXPECT_EQ(bench.ui.Messages().back().text,
            "Drizzling/Resampling is not available with alignment points");
}

}  // namespace
}  // namespace kalvinor
