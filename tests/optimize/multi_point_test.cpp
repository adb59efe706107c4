// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "optimize/multi_point_run.h"
#include "optimize_test_support.h"

namespace kalvinor::testing {
namespace {

constexpr int kW = 320, kH = 160;
// Frame n's distortion: the left half moves by Left(n), the right half by Right(n).
samples::Shift Left(int n) {
  return {n % 5 - 2, (n * 3) % 5 - 2};
}
samples::Shift Right(int n) {
  return {-(n % 4) + 1, n % 3};
}

std::vector<Bitmap24> DistortedFrames(int count) {
  std::vector<Bitmap24> frames;
  for (int n = 0; n < count; ++n) {
    const Bitmap24 left = LunarFrame(kW, kH, n == 0 ? samples::Shift{} : Left(n));
    Bitmap24 frame = LunarFrame(kW, kH, n == 0 ? samples::Shift{} : Right(n));
    for (int y = 0; y < kH; ++y) std::copy_n(left.Row(y), 3 * kW / 2, frame.Row(y));
    frames.push_back(std::move(frame));
  }
  return frames;
}

struct MultiBench : OptimizeBench {
  AlignPointSet points;
  StackOptions stack;
  explicit MultiBench(int frames) : OptimizeBench(DistortedFrames(frames), 2, kW / 2, kH / 2) {
    points.Add(80, 80, 64);   // inside the left half
    points.Add(240, 80, 64);  // inside the right half
  }
  samples::Shift Truth(int p, int n) const {
    return n == 0 ? samples::Shift{} : p == 1 ? Left(n) : Right(n);
  }
  // Mean distance of a shift per frame from point p's local truth.
  template <typename ShiftOf>
  double MeanError(int p, int frames, ShiftOf shiftOf) const {
    double sum = 0;
    for (int n = 0; n < frames; ++n) {
      const auto [x, y] = shiftOf(n);
      sum += std::hypot(x - Truth(p, n).dx, y - Truth(p, n).dy);
    }
    return sum / frames;
  }
};

TEST(MultiPoint, PerPointShiftsFollowTheLocalDistortion) {
  constexpr int kFrames = 12;
  MultiBench bench(kFrames);
  ASSERT_TRUE(bench.aligned);  // one feature across the seam: the global shift
  std::vector<std::pair<int, int>> global;
  for (int n = 0; n < kFrames; ++n) global.emplace_back(bench.Entry(n).X, bench.Entry(n).Y);

  std::vector<PointProgress> progress;
  MultiPointRun run(bench.session, bench.settings, bench.state, bench.ranking, bench.points,
                    bench.ui, {[&](const PointProgress& p) { progress.push_back(p); }, {}, {}});
  ASSERT_EQ(run.AlignAllPoints(), MultiPointStatus::Completed);

  const auto perPoint = [&](int p) {
    return bench.MeanError(p, kFrames, [&](int n) {
      return std::pair{bench.Entry(n, p).X, bench.Entry(n, p).Y};
    });
  };
  // The global shift may fit one side exactly; it cannot fit both, and no point does worse
  // on its own than with the global shift.
  std::ostringstream figures;
  double perPointSum = 0, globalSum = 0;
  for (int p = 1; p <= 2; ++p) {
    const double whole = bench.MeanError(p, kFrames, [&](int n) { return global[n]; });
    figures << "point " << p << ": per-point " << perPoint(p) << " px, global " << whole << " px; ";
    EXPECT_LE(perPoint(p), whole) << figures.str();
    perPointSum += perPoint(p);
    globalSum += whole;
  }
  EXPECT_LT(perPointSum, globalSum) << figures.str();
  // Point 1 ran last, so entry 0 holds its results.
  for (int n = 0; n < kFrames; ++n) EXPECT_EQ(bench.Entry(n).X, bench.Entry(n, 1).X) << n;
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress[0].caption, "Aligning point #2");
  EXPECT_EQ(progress[1].caption, "Aligning point #1");
  EXPECT_EQ(run.Distances().size(), static_cast<size_t>(bench.session.Source.FrameCount));
  EXPECT_EQ(bench.ranking.PointLabel, "");

  // The optimizer per point keeps each point on its own truth.
  bench.settings.FastOptim_Checked = false;
  ASSERT_EQ(
      Optimize_AllAlignpoints(bench.session, bench.settings, bench.state, bench.ranking,
                              bench.controls, bench.optimizer, bench.points, bench.stack, bench.ui),
      OptimizeStatus::Completed);
  for (int p = 1; p <= 2; ++p) EXPECT_EQ(perPoint(p), 0) << "point " << p << " after optimizing";
  EXPECT_EQ(bench.session.Geometry.FFTSize, 64);  // point 1's box, as the alignment left it
  EXPECT_EQ(bench.session.Geometry.AlignCentreX, 80);
}

TEST(MultiPoint, QuickModeAlignsPointOneOnly) {
  MultiBench bench(6);
  ASSERT_TRUE(bench.aligned);
  bench.points.MultiAlign_ItemIndex = kQuickPoints;
  int pointRuns = 0;
  MultiPointRun run(bench.session, bench.settings, bench.state, bench.ranking, bench.points,
                    bench.ui,
                    {[&](const PointProgress& p) { pointRuns += !p.caption.empty(); }, {}, {}});
  ASSERT_EQ(run.AlignAllPoints(), MultiPointStatus::Completed);
  EXPECT_EQ(pointRuns, 1);
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(bench.Entry(n, 2).X, bench.Entry(n, 1).X);
    EXPECT_EQ(bench.Entry(n, 2).D, kDReset);
  }
}

TEST(MultiPoint, AutoprocessWaitsForTheLastPoint) {
  MultiBench bench(4);
  ASSERT_TRUE(bench.aligned);
  bench.settings.Autoprocess_Checked = true;
  int limits = 0;
  MultiPointRun run(bench.session, bench.settings, bench.state, bench.ranking, bench.points,
                    bench.ui, {{}, {{}, [&] { ++limits; }}, {}});
  ASSERT_EQ(run.AlignAllPoints(), MultiPointStatus::Completed);
  EXPECT_EQ(limits, 0);  // no chain ran per point
  EXPECT_TRUE(bench.settings.Autoprocess_Checked);
}

}  // namespace
}  // namespace kalvinor::testing
