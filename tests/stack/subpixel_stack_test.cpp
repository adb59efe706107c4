// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "stack/accumulate.h"

namespace kalvinor {
namespace {

constexpr int kW = 96, kH = 72;

// A band-limited scene moved by (dx, dy): a point p of the unmoved scene lies at p + (dx, dy).
T2dArrays Waves(double dx, double dy) {
  T2dArrays plane;
  plane.Create(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      plane[x][y] = static_cast<float>(
          100 + 40 * std::cos(2 * M_PI * (0.061 * (x - dx) + 0.023 * (y - dy)) + 0.4) +
          25 * std::cos(2 * M_PI * (-0.037 * (x - dx) + 0.113 * (y - dy)) + 2.1) +
          15 * std::cos(2 * M_PI * (0.152 * (x - dx) - 0.071 * (y - dy)) + 4.0));
  return plane;
}

// A mono accumulator over the frame's own size.
struct Accumulator {
  std::array<T2dArrays, 3> sum;
  T2dArrays floatSum, weight;
  StackPlanes planes;
  AccumulateSettings settings;

  Accumulator() {
    for (auto& p : sum) p.Create(kW, kH);
    floatSum.Create(kW, kH);
    weight.Create(kW, kH);
    planes.sum = &sum;
    planes.floatSum = &floatSum;
    planes.weight = {&weight, &weight, &weight, nullptr};
    settings.canvasWidth = kW;
    settings.canvasHeight = kH;
  }
  void Add(const T2dArrays& frame, FrameShift shift) {
    ASSERT_TRUE(AccumulateFrame({nullptr, nullptr, &frame, SampleKind::Real, -1}, shift, {}, 1.f,
                                settings, planes));
  }
  float Mean(int x, int y) const { return sum[1][x][y] / weight[x][y]; }
};

TEST(SubPixelStack, FramesPlacedAtTheirFractionsReproduceTheScene) {
  struct Case {
    double dx, dy;
  };
  for (const Case c : {Case{0.25, 0}, Case{0, 0.5}, Case{1.75, -2.25}, Case{-3.5, 0.75}}) {
    SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
    FrameResampler resampler;
    Accumulator acc;
    acc.settings.resampler = &resampler;
    const T2dArrays scene = Waves(0, 0);
    acc.Add(scene, {});
    const int x = static_cast<int>(std::lround(c.dx)), y = static_cast<int>(std::lround(c.dy));
    acc.Add(Waves(c.dx, c.dy), {x, y, static_cast<float>(c.dx - x), static_cast<float>(c.dy - y)});
    // Away from the edges, where the kernel reads the edge pixel again, the mean of the two is
    // the scene within a small fraction of its 160-level span.
    double sumSq = 0, worst = 0;
    int n = 0;
    for (int v = 8; v < kH - 8; ++v)
      for (int u = 8; u < kW - 8; ++u) {
        const double error = acc.Mean(u, v) - scene[u][v];
        sumSq += error * error;
        worst = std::max(worst, std::abs(error));
        ++n;
      }
    EXPECT_LT(std::sqrt(sumSq / n), 0.15);
    EXPECT_LT(worst, 0.5);
  }
}

TEST(SubPixelStack, WithoutTheResamplerOrWithoutAFractionTheStackIsWholePixel) {
  const T2dArrays a = Waves(0, 0), b = Waves(2.3, -1.4);
  FrameResampler resampler;
  Accumulator whole, off, noFraction;
  noFraction.settings.resampler = &resampler;
  for (Accumulator* acc : {&whole, &off, &noFraction}) acc->Add(a, {});
  whole.Add(b, {2, -1});
  off.Add(b, {2, -1, 0.3f, -0.4f});  // sub-pixel off: the fraction is ignored
  noFraction.Add(b, {2, -1});
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      ASSERT_EQ(off.sum[1][x][y], whole.sum[1][x][y]) << x << "," << y;
      ASSERT_EQ(noFraction.sum[1][x][y], whole.sum[1][x][y]) << x << "," << y;
      ASSERT_EQ(off.weight[x][y], whole.weight[x][y]) << x << "," << y;
    }
}

TEST(SubPixelStack, ShiftWeightsInterpolateAndKeepTheLevel) {
  const std::array<float, 6> none = ShiftWeights(0);
  for (int t = 0; t < 6; ++t) EXPECT_FLOAT_EQ(none[t], t == 2 ? 1.f : 0.f);
  for (double f : {0.1, 0.25, 0.5, 0.9}) {
    const std::array<float, 6> w = ShiftWeights(f);
    double sum = 0, centre = 0;
    for (int t = 0; t < 6; ++t) {
      sum += w[t];
      centre += w[t] * (t - 2);
    }
    EXPECT_NEAR(sum, 1, 1e-6) << f;
    EXPECT_NEAR(centre, f, 0.02) << f;  // a ramp is moved by the fraction
  }
  const std::array<float, 6> half = ShiftWeights(0.5);
  for (int t = 0; t < 3; ++t) EXPECT_FLOAT_EQ(half[t], half[5 - t]);
}

}  // namespace
}  // namespace kalvinor
