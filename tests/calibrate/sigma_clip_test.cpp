// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "calibrate/sigma_clip.h"
#include "calibrate_test_support.h"

namespace kalvinor {
namespace {

using testing::Noise;

// A mono or colour stack over frames given as value(frame, channel, x, y), run through both
// passes the way the stack engine delivers them: row by row, each frame closed after its rows.
struct ClipRun {
  ClipRun(int w, int h) : width(w), height(h) {}
  int width, height;
  bool colour = false;
  SigmaLimits limits;
  EventRules rules;
  std::vector<float> weights;  // per frame; 1 when empty

  std::array<T2dArrays, 3> sum;
  T2dArrays weight;
  SigmaClipStack stack;

  void Go(int frames, const std::function<float(int f, int c, int x, int y)>& value) {
    for (T2dArrays& p : sum) p.Create(width, height);
    weight.Create(width, height);
    stack.Start(width, height, colour, limits);
    std::vector<float> row[3];
    for (auto& r : row) r.resize(width);
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) {
        ASSERT_TRUE(stack.BeginClipping({{&sum[0], &sum[1], &sum[2]}, &weight}, rules));
      }
      for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < height; ++y) {
          for (int c = 0; c < 3; ++c)
            for (int x = 0; x < width; ++x) row[c][x] = value(f, c, x, y);
          stack.AddRow(y, 0, width, row[0].data(), row[1].data(), row[2].data(),
                       weights.empty() ? 1.f : weights[f]);
        }
        stack.EndFrame(f);
      }
    }
    stack.Finish();
  }
  float Mean(int c, int x, int y) const { return sum[c].Row(y)[x] / weight.Row(y)[x]; }
};

struct PixelCase {
  const char* name;
  std::vector<float> values;
  SigmaLimits limits;
  float lo, hi;        // the interval pass 1 uses
  float expectedMean;  // of the accepted values
};

class SigmaPixel : public ::testing::TestWithParam<PixelCase> {};

TEST_P(SigmaPixel, KeepsOnlyValuesStrictlyInside) {
  const PixelCase& c = GetParam();
  ClipRun run{1, 1};
  run.limits = c.limits;
  run.Go(static_cast<int>(c.values.size()), [&](int f, int, int, int) { return c.values[f]; });
  const SigmaClipStack::Interval limit = run.stack.LimitsAt(0, 0);
  for (const auto& [got, want] : {std::pair{limit.lo, c.lo}, std::pair{limit.hi, c.hi}}) {
    if (std::isinf(want)) {
      EXPECT_EQ(got, want);
    } else {
      EXPECT_NEAR(got, want, 0.01);
    }
  }
  EXPECT_NEAR(run.Mean(1, 0, 0), c.expectedMean, 1e-4);
}

constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, SigmaPixel,
    ::testing::Values(
        // Mean 49.2, spread √(28430.8 / 5) ≈ 75.407: 200 stays just inside 200.013.
        PixelCase{
            "AllInside", {10, 11, 12, 13, 200}, {2, true, true, false}, -101.614f, 200.014f, 49.2f},
        PixelCase{"RejectMaxDropsTheLargest",
                  {10, 11, 12, 13, 200},
                  {2, true, true, true},
                  -101.614f,
                  200,
                  11.5f},
        PixelCase{"NarrowerFactor",
                  {10, 11, 12, 13, 200},
                  {1.9, true, true, false},
                  -94.074f,
                  192.474f,
                  11.5f},
        // All alike: the interval opens by one either side so the common value stays.
        PixelCase{"AllAlike", {40, 40, 40}, {2, true, true, false}, 39, 41, 40},
        PixelCase{"AllAlikeLowOnly", {40, 40, 40}, {2, true, false, false}, 39, kInf, 40},
        // Switched off means no limit, not 0 or 255: 16-bit values above 255 are kept.
        PixelCase{
            "HighOff", {300, 301, 302, 20000}, {1, true, false, false}, -3304.167f, kInf, 5225.75f},
        PixelCase{"LowOff", {-50, 0, 1, 2}, {1, false, true, false}, -kInf, 10.345f, -11.75f},
        // k below 1 can reject every value: the pixel keeps the plain mean rather than going black.
        PixelCase{"EverythingRejected", {10, 20}, {0.5, true, true, false}, 12.5f, 17.5f, 15}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SigmaClipStack, RejectsASatelliteTrailAndElsewhereMatchesThePlainMean) {
  constexpr int kW = 32, kH = 24, kFrames = 12, kTrailFrame = 5;
  Noise noise(3);
  std::vector<std::vector<float>> frames(kFrames, std::vector<float>(kW * kH));
  for (auto& frame : frames)
    for (int i = 0; i < kW * kH; ++i) frame[i] = 100 + (i % kW) + noise(2);
  const auto onTrail = [](int x, int y) { return std::abs(x - 2 * y + 10) <= 1; };
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (onTrail(x, y)) frames[kTrailFrame][y * kW + x] += 150;
  const auto value = [&](int f, int, int x, int y) { return frames[f][y * kW + x]; };

  ClipRun clipped{kW, kH};
  clipped.Go(kFrames, value);
  // With k above √(n − 1) no value of n can leave the interval: this is the plain mean.
  ClipRun plain{kW, kH};
  plain.limits.k = 8;
  plain.Go(kFrames, value);

  int trailPixels = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      double sum = 0, without = 0;
      for (int f = 0; f < kFrames; ++f) {
        sum += frames[f][y * kW + x];
        if (f != kTrailFrame) without += frames[f][y * kW + x];
      }
      EXPECT_NEAR(plain.Mean(1, x, y), sum / kFrames, 1e-3);
      EXPECT_FLOAT_EQ(plain.weight.Row(y)[x], kFrames);
      if (onTrail(x, y)) {
        ++trailPixels;
        EXPECT_GT(plain.Mean(1, x, y) - without / (kFrames - 1), 10);
        EXPECT_NEAR(clipped.Mean(1, x, y), without / (kFrames - 1), 3);
      } else {
        EXPECT_NEAR(clipped.Mean(1, x, y), sum / kFrames, 3);
      }
    }
  EXPECT_GT(trailPixels, 30);
}

TEST(SigmaClipStack, RedAndBlueFollowGreensDecision) {
  ClipRun run{1, 1};
  run.colour = true;
  // Frame 3 is an outlier in green only; its red and blue go with it.
  run.Go(6, [](int f, int c, int, int) {
    return c == 1 ? (f == 3 ? 500.f : 100.f + f % 2) : c * 10.f + f;
  });
  EXPECT_FLOAT_EQ(run.weight.Row(0)[0], 5);
  EXPECT_FLOAT_EQ(run.Mean(0, 0, 0), (0 + 1 + 2 + 4 + 5) / 5.f);
  EXPECT_FLOAT_EQ(run.Mean(2, 0, 0), 20 + (0 + 1 + 2 + 4 + 5) / 5.f);
}

// West's weighted update: a frame of weight 2 counts as that frame twice.
TEST(SigmaClipStack, AWeightCountsAsRepeatedFrames) {
  const std::vector<float> values = {10, 14, 30};
  ClipRun weighted{1, 1};
  weighted.weights = {2, 1, 1};
  weighted.Go(3, [&](int f, int, int, int) { return values[f]; });
  ClipRun repeated{1, 1};
  repeated.Go(4, [&](int f, int, int, int) { return values[std::max(0, f - 1)]; });
  const auto a = weighted.stack.LimitsAt(0, 0), b = repeated.stack.LimitsAt(0, 0);
  EXPECT_NEAR(a.mean, b.mean, 1e-4);
  EXPECT_NEAR(a.sigma, b.sigma, 1e-4);
  EXPECT_NEAR(weighted.Mean(1, 0, 0), repeated.Mean(1, 0, 0), 1e-4);
}

TEST(SigmaClipStack, RecordsBrightEventsInsideTheBox) {
  constexpr int kW = 20, kH = 10;
  ClipRun run{kW, kH};
  run.rules.record = true;
  run.rules.lowLevel = 100;
  run.rules.box = {2, 2, 15, 8, false};
  // Frame 4 flashes at three places: inside the box, on its left edge, and outside it; frame 6
  // brightens faintly at (5, 5), below the low level.
  run.Go(10, [](int f, int, int x, int y) {
    const bool flash = f == 4 && ((x == 8 && y == 4) || (x == 2 && y == 5) || (x == 17 && y == 5));
    if (flash) return 240.f;
    if (f == 6 && x == 5 && y == 5) return 95.f;
    return 50.f + (f % 2);
  });
  ASSERT_EQ(run.stack.Events().size(), 1u);
  const FrameEvents& e = run.stack.Events()[0];
  EXPECT_EQ(e.frame, 4);
  ASSERT_EQ(e.events.size(), 1u) << "the box edge counts as outside";
  EXPECT_EQ(e.events[0].x, 8);
  EXPECT_EQ(e.events[0].y, 4);
  EXPECT_EQ(e.events[0].value, 240);
  const auto limit = run.stack.LimitsAt(8, 4);
  EXPECT_FLOAT_EQ(e.events[0].limit, limit.hi);
  EXPECT_NEAR(e.events[0].sigmas, 3.0, 1e-3) << "one outlier among ten lies about √9 σ out";

  run.rules.box.exclude = true;
  run.Go(10, [](int f, int, int x, int y) {
    return f == 4 && x == 17 && y == 5 ? 240.f : 50.f + (f % 2);
  });
  ASSERT_EQ(run.stack.Events().size(), 1u);
  EXPECT_EQ(run.stack.Events()[0].events[0].x, 17);
}

TEST(SigmaClipStack, RefusesTargetsSmallerThanTheCanvas) {
  SigmaClipStack stack;
  stack.Start(8, 8, false, {});
  T2dArrays sum(8, 7), weight(8, 8);
  EXPECT_FALSE(stack.BeginClipping({{nullptr, &sum, nullptr}, &weight}));
  EXPECT_EQ(stack.Pass(), 0);
  T2dArrays big(9, 9);
  EXPECT_TRUE(stack.BeginClipping({{nullptr, &big, nullptr}, &weight}));
  // Rows and columns off the canvas are passed over.
  const float row[4] = {1, 2, 3, 4};
  stack.AddRow(8, 0, 4, nullptr, row, nullptr, 1);
  stack.AddRow(0, 6, 4, nullptr, row, nullptr, 1);
  EXPECT_EQ(big.Row(0)[8], 0);
}

}  // namespace
}  // namespace kalvinor
