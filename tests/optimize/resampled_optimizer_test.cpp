// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "optimize/enlarged_windows.h"
#include "optimize_test_support.h"

namespace kalvinor::testing {
namespace {

// A band-limited pattern: waves no finer than six pixels, their directions and lengths spread so
// that no shift of it within twenty pixels resembles it much.
double Waves(double x, double y) {
  // One plane wave: frequencies along x and y, a phase, and an amplitude.
  struct Wave {
    double kx, ky, phase, amplitude;
  };
  static constexpr Wave kWaves[] = {{0.11, 0.55, 0.3, 0.9},  {-0.38, 0.63, 3.0, 0.8},
                                    {-0.51, 0.75, 2.2, 0.9}, {0.44, 0.12, 1.6, 0.7},
                                    {0.41, 0.79, 4.2, 0.6},  {-0.22, 0.02, 3.6, 0.7},
                                    {0.68, 0.3, 5.5, 0.7},   {0.83, 0.49, 2.9, 0.7}};
  double sum = 0;
  // The eight amplitudes add up to 6.0, so the sum always lies in -6..6.
  for (const Wave& w : kWaves) sum += w.amplitude * std::cos(w.kx * x + w.ky * y + w.phase);
  return sum;
}

// The pattern moved by (sx, sy): the reference point p lies at p + (sx, sy) in it.
Bitmap24 WavesFrame(int side, double sx, double sy) {
  Bitmap24 bitmap(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // 128 + 18 × (-6..6) spans 20..236, so the cast to uint8_t never wraps.
      const auto v = static_cast<uint8_t>(std::lround(128 + 18 * Waves(x - sx, y - sy)));
      bitmap.SetPixel(x, y, v, v, v);
    }
  return bitmap;
}

TEST(EnlargedWindows, FindsAFractionOfACellOnTheEnlargedGrid) {
  struct Case {
    double factor;
    int filter;
    double shiftU, shiftV;  // of the frame window against the reference, in window cells
  };
  for (const Case c :
       {Case{2, kBellFilter, 0.5, -0.5}, Case{4, kLanczos3Filter, 0.25, 0.75},
        Case{4, kMitchellFilter, -0.75, 0.5}, Case{3, kBSplineFilter, 1, -1.0 / 3}}) {
    OptimizerWindows windows;
    windows.Resize(12, 2);
    for (int v = 0; v < windows.Side(); ++v)
      for (int u = 0; u < windows.Side(); ++u) {
        // The frame window is the pattern sampled at (u - shiftU, v - shiftV), so its content is
        // the reference moved by +shift.
        windows.Ref(u, v) = static_cast<float>(Waves(u, v));
        windows.Frame(u, v) = static_cast<float>(Waves(u - c.shiftU, v - c.shiftV));
      }
    EnlargedWindows enlarged;
    enlarged.EnlargeReference(windows, c.factor, ResampleFilters()[c.filter]);
    enlarged.EnlargeFrame(windows);
    EXPECT_DOUBLE_EQ(enlarged.Scale(), c.factor);  // the side's span is a multiple of it
    // The reach is the whole part of the factor: 2, 4, 4 and 3 for the four cases.
    ASSERT_EQ(enlarged.Reach(), static_cast<int>(c.factor));
    int bestU = 0, bestV = 0;
    double best = 1e30;
    // An exhaustive search over (2 Reach + 1)² offsets, 81 of them for factor 4, keeping the first
    // with the smallest difference.
    for (int kv = -enlarged.Reach(); kv <= enlarged.Reach(); ++kv)
      for (int ku = -enlarged.Reach(); ku <= enlarged.Reach(); ++ku)
        if (const double d = enlarged.BlockDifference(ku, kv); d < best) {
          best = d;
          bestU = ku;
          bestV = kv;
        }
    // Each case's shift times its factor is a whole number: 0.5 × 2 = 1, 0.75 × 4 = 3, -1/3 × 3 =
    // -1. The minimum must therefore fall exactly on that cell.
    EXPECT_EQ(bestU, std::lround(c.shiftU * c.factor)) << c.factor << " " << c.filter;
    EXPECT_EQ(bestV, std::lround(c.shiftV * c.factor)) << c.factor << " " << c.filter;
  }
}

TEST(ResampledOptimizer, FindsFractionalShiftsWithinHalfAnEnlargedPixel) {
  const std::vector<std::pair<double, double>> shifts = {
      {0, 0}, {0.3, -0.45}, {-0.45, 0.3}, {1.7, -2.2}, {0.5, 0.05}, {-3.25, 2.6}, {2.45, 0.9}};
  struct Case {
    double factor;
    int methodItem;  // Bell, Bspline, Lanczos, Mitchell
    bool fastOptim;
  };
  // Five combinations of factor, method and fast search, including the non-integer factor 2.5.
  for (const Case c : {Case{2, 0, true}, Case{2, 2, false}, Case{2.5, 3, false}, Case{4, 3, true},
                       Case{4, 1, false}}) {
    std::vector<Bitmap24> frames;
    for (const auto& [sx, sy] : shifts) frames.push_back(WavesFrame(128, sx, sy));
    OptimizeBench bench(std::move(frames), 1, 64, 64);
    ASSERT_TRUE(bench.aligned);
    bench.settings.FastOptim_Checked = c.fastOptim;
    bench.ranking.Resampled_Checked = true;
    bench.ranking.ResampleSpin_Value = c.factor;
    bench.ranking.ResampleMethod_ItemIndex = c.methodItem;
    ASSERT_EQ(bench.Optimize(), OptimizeStatus::Completed);
    double squares = 0;
    for (size_t n = 0; n < shifts.size(); ++n) {
      const AlignEntry& e = bench.Entry(static_cast<int>(n));
      const std::string where = "factor " + std::to_string(c.factor) + ", method " +
                                std::to_string(c.methodItem) + ", frame " + std::to_string(n);
      // The fractional part stays within half a pixel, so X and Y carry the whole pixels.
      EXPECT_LE(std::abs(e.XF), 0.5f) << where;
      EXPECT_LE(std::abs(e.YF), 0.5f) << where;
      const double ex = e.X + e.XF - shifts[n].first, ey = e.Y + e.YF - shifts[n].second;
      // The bound is half an enlarged pixel plus 0.05: 0.3 px for factor 2, 0.25 for 2.5, 0.175
      // for 4.
      EXPECT_LE(std::abs(ex), 0.5 / c.factor + 0.05) << where;
      EXPECT_LE(std::abs(ey), 0.5 / c.factor + 0.05) << where;
      squares += ex * ex + ey * ey;
    }
    // Seven frames, two axes each, so the mean is taken over 14 squared errors.
    const double rms = std::sqrt(squares / (2.0 * shifts.size()));
    std::printf("[ figures  ] factor %.1f, method %d: RMS error %.4f px\n", c.factor, c.methodItem,
                rms);
    // The parabola through the enlarged grid's differences refines its step further.
    EXPECT_LT(rms, 0.02);
  }
}

// Resampled_Checked is never set here, so it keeps the bench's default. The factor and kernel
// alone change between the two runs.
TEST(ResampledOptimizer, OffLeavesTheFactorAndKernelUnread) {
  const auto run = [](double factor, int item) {
    std::vector<Bitmap24> frames;
    for (const double s : {0.0, 0.3, -1.4, 2.6}) frames.push_back(WavesFrame(128, s, -s));
    OptimizeBench bench(std::move(frames), 1, 64, 64);
    EXPECT_TRUE(bench.aligned);
    bench.settings.FastOptim_Checked = false;
    bench.ranking.ResampleSpin_Value = factor;
    bench.ranking.ResampleMethod_ItemIndex = item;
    EXPECT_EQ(bench.Optimize(), OptimizeStatus::Completed);
    std::vector<AlignEntry> entries;
    for (int n = 0; n < 4; ++n) entries.push_back(bench.Entry(n));
    return entries;
  };
  // The two runs differ in both factor (2 against 3.7) and method (item 0 against 2). Identical
  // entries show that neither was read.
  const std::vector<AlignEntry> plain = run(2, 0), other = run(3.7, 2);
  for (size_t n = 0; n < plain.size(); ++n) {
    // Exact equality: the same input with the same path must give the same floats.
    EXPECT_EQ(other[n].X, plain[n].X) << n;
    EXPECT_EQ(other[n].Y, plain[n].Y) << n;
    EXPECT_EQ(other[n].XF, plain[n].XF) << n;
    EXPECT_EQ(other[n].YF, plain[n].YF) << n;
    EXPECT_EQ(other[n].D, plain[n].D) << n;
  }
}

}  // namespace
}  // namespace kalvinor::testing
