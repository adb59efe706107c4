// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "stack/warp_accumulate.h"

namespace kalvinor {
namespace {

constexpr int kWidth = 192, kHeight = 144;

// A scene band-limited well below the pixel grid, so that it can be read anywhere exactly.
double Scene(double x, double y) {
  return 128 + 40 * std::sin(0.31 * x + 0.17 * y) + 30 * std::sin(0.23 * y - 0.11 * x + 1) +
         20 * std::sin(0.41 * x + 0.37 * y + 2);
}

// The seeing's local warp: point p of the scene lies at p + Warp(p) in the frame.
void Warp(double x, double y, double& dx, double& dy) {
  dx = 1.5 * std::sin(2 * M_PI * x / 160 + 0.3);
  dy = 1.2 * std::cos(2 * M_PI * y / 120);
}

// The frame: at q the scene's point p with p + Warp(p) = q (found by fixed-point steps).
T2dArrays WarpedFrame() {
  T2dArrays frame;
  frame.Create(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      double px = x, py = y;
      for (int k = 0; k < 20; ++k) {
        double dx, dy;
        Warp(px, py, dx, dy);
        px = x - dx;
        py = y - dy;
      }
      frame.Row(y)[x] = static_cast<float>(Scene(px, py));
    }
  return frame;
}

std::vector<AlignPoint> Grid(int spacing) {
  std::vector<AlignPoint> points;
  for (int y = spacing; y < kHeight; y += spacing)
    for (int x = spacing; x < kWidth; x += spacing) {
      AlignPoint p;
      p.PointX = x;
      p.PointY = y;
      points.push_back(p);
    }
  return points;
}

// RMS difference of the stacked frame from the scene, away from the edges.
double StackError(const T2dArrays& frame, const std::vector<AlignPoint>& points,
                  const std::vector<PointWarp>& warps) {
  WarpField field;
  field.Prepare(points, 0, 0, kWidth, kHeight);
  field.Fill(warps);
  std::array<T2dArrays, 3> sum;
  T2dArrays weight;
  for (auto& plane : sum) plane.Create(kWidth, kHeight);
  weight.Create(kWidth, kHeight);
  StackPlanes planes{&sum, nullptr, {&weight, &weight, &weight, nullptr}};
  AccumulateSettings settings;
  settings.canvasWidth = kWidth;
  settings.canvasHeight = kHeight;
  WarpStacker stacker;
  EXPECT_TRUE(stacker.Add({nullptr, nullptr, &frame, SampleKind::Real, -1}, {}, {}, 1.f, field,
                          settings, planes));
  double sq = 0;
  int n = 0;
  for (int y = 24; y < kHeight - 24; ++y)
    for (int x = 24; x < kWidth - 24; ++x) {
      EXPECT_GT(weight.Row(y)[x], 0.f);
      const double e = sum[1].Row(y)[x] / weight.Row(y)[x] - Scene(x, y);
      sq += e * e;
      ++n;
    }
  return std::sqrt(sq / n);
}

TEST(WarpStack, UndoesAKnownSmoothWarp) {
  const T2dArrays frame = WarpedFrame();
  const std::vector<AlignPoint> points = Grid(24);
  std::vector<PointWarp> measured(points.size()), none(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    double dx, dy;
    Warp(points[i].PointX, points[i].PointY, dx, dy);
    measured[i] = {static_cast<float>(dx), static_cast<float>(dy), true, true};
    none[i] = {0, 0, true, true};
  }
  const double warped = StackError(frame, points, measured),
               global = StackError(frame, points, none);
  std::printf(
      "[ figures  ] RMS error %.3f through the field, %.3f at the global shift (scene range "
      "~170)\n",
      warped, global);
  // Points 24 px apart carry a warp of 1.5 px amplitude: the field follows it between them to
  // about 0.03 px (the scene's slope is about 30 per pixel).
  EXPECT_LT(warped, 1.0);
  EXPECT_LT(warped, global / 10);
}

TEST(WarpField, FollowsThePointsAndFallsBackFarFromThem) {
  std::vector<AlignPoint> points(2);
  points[0].PointX = 40, points[0].PointY = 40;
  points[1].PointX = 80, points[1].PointY = 40;
  WarpField field;
  field.Prepare(points, 0, 0, 400, 300);
  field.Fill(std::vector<PointWarp>{{1.f, -0.5f, true, true}, {1.f, -0.5f, true, false}});
  const WarpField::Sample atPoint = field.At(40, 40), far = field.At(390, 290);
  EXPECT_NEAR(atPoint.dx, 1.0, 0.02);
  EXPECT_NEAR(atPoint.dy, -0.5, 0.02);
  // Far from every point the frame's global shift takes over.
  EXPECT_NEAR(far.dx, 0.0, 1e-3);
  EXPECT_NEAR(far.dy, 0.0, 1e-3);
  // Kept by point 1 only: most weight on its side, fading across towards point 2.
  EXPECT_GT(field.At(32, 40).weight, 0.7);
  EXPECT_LT(field.At(88, 40).weight, 0.3);
  EXPECT_NEAR(field.At(60, 40).weight, 0.5, 0.05);
  EXPECT_GT(field.At(0, 40).weight, field.At(40, 40).weight);
  EXPECT_GT(field.At(40, 40).weight, field.At(60, 40).weight);
}

TEST(WarpField, AnInvalidPointTakesItsNeighboursShift) {
  const std::vector<AlignPoint> points = Grid(24);
  std::vector<PointWarp> warps(points.size(), {0.5f, 0.25f, true, true});
  const size_t wild = points.size() / 2;
  warps[wild].dx = 6.f;
  RejectOutlierWarps(points, warps, 2.5f);
  for (size_t i = 0; i < warps.size(); ++i) EXPECT_EQ(warps[i].valid, i != wild) << i;
  WarpField field;
  field.Prepare(points, 0, 0, kWidth, kHeight);
  field.Fill(warps);
  EXPECT_NEAR(field.At(float(points[wild].PointX), float(points[wild].PointY)).dx, 0.5, 0.05);
}

}  // namespace
}  // namespace kalvinor
