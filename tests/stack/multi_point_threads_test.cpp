// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/parallel.h"
#include "stack/point_zones.h"
#include "stack/warp_accumulate.h"

namespace kalvinor {
namespace {

constexpr int kWidth = 150, kHeight = 110;

// Points start half a spacing in and step by spacing while inside the frame: spacing 20 gives x =
// 10..130 and y = 10..90, 7 by 5 = 35 points, and spacing 17 gives 9 by 6 = 54.
std::vector<AlignPoint> Grid(int spacing) {
  std::vector<AlignPoint> points;
  for (int y = spacing / 2; y < kHeight; y += spacing)
    for (int x = spacing / 2; x < kWidth; x += spacing) {
      AlignPoint p;
      p.PointX = x;
      p.PointY = y;
      points.push_back(p);
    }
  return points;
}

// A colour frame with detail in every channel, different per frame.
Bitmap24 ColourFrame(int n) {
  Bitmap24 frame(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const auto c = [&](double fx, double fy, double phase) {
        // 128 + 100 sin stays within 28..228, so the cast never wraps; the 0.7 n phase makes each
        // frame differ.
        return static_cast<uint8_t>(128 + 100 * std::sin(fx * x + fy * y + phase + 0.7 * n));
      };
      // Each channel has its own frequencies and phase, so swapping or mixing channels would
      // change the sums.
      frame.SetPixel(x, y, c(0.31, 0.17, 0), c(0.13, 0.29, 1), c(0.23, 0.07, 2));
    }
  return frame;
}

// All output planes are flattened into one run of floats, so two runs can be compared byte for
// byte.
struct Planes {
  std::vector<float> values;
};

// Three frames, each kept by some of the points only and warped differently, through the
// colour path on an expanded canvas (so some taps fall outside the frame).
Planes WarpStack(int threads) {
  // The thread count is set before any work is done, so it is the only thing that differs between
  // calls.
  SetWorkerThreads(threads);
  const std::vector<AlignPoint> points = Grid(20);
  // The canvas is 6 wider and 4 taller than the frame; with the {3, 2} offset given to Add and
  // warps of up to 1.3 pixels, some taps reach past the frame edges.
  const int canvasW = kWidth + 6, canvasH = kHeight + 4;
  std::array<T2dArrays, 3> sum;
  std::array<T2dArrays, 3> weight;
  for (auto& plane : sum) plane.Create(canvasW, canvasH);
  for (auto& plane : weight) plane.Create(canvasW, canvasH);
  // The float-sum slot and the fourth weight slot stay null: only byte colour frames are added,
  // each channel with its own weight plane.
  StackPlanes planes{&sum, nullptr, {&weight[0], &weight[1], &weight[2], nullptr}};
  AccumulateSettings settings;
  settings.colour = true;
  settings.canvasWidth = canvasW;
  settings.canvasHeight = canvasH;
  WarpField field;
  // The field is prepared once, with -3, -2 the negatives of the offset given to Add, and is then
  // only refilled for each frame.
  field.Prepare(points, -3, -2, canvasW, canvasH);
  WarpStacker stacker;
  for (int n = 0; n < 3; ++n) {
    std::vector<PointWarp> warps(points.size());
    // Each frame gets its own shifts and two flags that turn false where (i + n) % 7 or (i + n) %
    // 3 is 0, so a different set of points drops out each time; for i = 1 and n = 0 both flags are
    // true and the last value is 0.6.
    for (size_t i = 0; i < points.size(); ++i)
      warps[i] = {static_cast<float>(1.3 * std::sin(0.7 * i + n)),
                  static_cast<float>(0.9 * std::cos(0.4 * i - n)), (i + n) % 7 != 0,
                  (i + n) % 3 != 0, 0.5f + 0.1f * float(i % 5)};
    field.Fill(warps);
    const Bitmap24 frame = ColourFrame(n);
    EXPECT_TRUE(stacker.Add({&frame, nullptr, nullptr, SampleKind::Bytes, -1},
                            {n, -n, 0.25f * n, -0.125f * n}, {3, 2}, 1.f + n, field, settings,
                            planes));
  }
  Planes out;
  // Sums come first and then weights, canvasW values per row, so only canvas pixels enter the
  // comparison.
  for (const std::array<T2dArrays, 3>* set : {&sum, &weight})
    for (const T2dArrays& plane : *set)
      for (int y = 0; y < canvasH; ++y)
        out.values.insert(out.values.end(), plane.Row(y), plane.Row(y) + canvasW);
  SetWorkerThreads(0);
  return out;
}

TEST(WarpThreads, TheWarpStackIsTheSameBytesForAnyThreadCount) {
  const Planes one = WarpStack(1);
  // A positive total keeps two empty or all-zero results from passing as equal.
  double total = 0;
  for (float v : one.values) total += v;
  EXPECT_GT(total, 0);  // the frames were added
  for (int threads : {2, 3}) {
    const Planes many = WarpStack(threads);
    ASSERT_EQ(many.values.size(), one.values.size());
    // memcmp demands bit-identical floats rather than a tolerance, so any change in how the
    // threads combine values would show.
    EXPECT_EQ(std::memcmp(one.values.data(), many.values.data(), one.values.size() * sizeof(float)),
              0)
        << threads << " threads";
  }
}

// Zones of a frame large enough to be banded, each point moving its zone its own way (up to 3
// pixels each way), so canvas rows take pixels from several source rows, with seams; the
// nearest points from the map and searched, colour bytes and real samples.
std::vector<float> ZoneStack(int threads, bool fast, SampleKind kind) {
  SetWorkerThreads(threads);
  const int w = 320, h = 240, canvasW = w + 4, canvasH = h + 4;
  Bitmap24 bitmap(w, h);
  T2dArrays real(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bitmap.SetPixel(x, y, (7 * x + 3 * y) & 255, (11 * x + y) & 255, (200 + 13 * x) & 255);
      // The real samples go negative, -358.5 at (0, 239) for example, so the float path is
      // exercised with signs.
      real.Row(y)[x] = 0.25f * x - 1.5f * y + 0.01f * x * y;
    }
  std::vector<AlignPoint> points;
  FrameRecord record;
  // The points sit every 70 by 60 pixels, 5 by 4 = 20 of them; k counts from 1, so entry 0 stays
  // untouched, and X and Y fall in -3..3, with k = 3 giving (0, -1).
  for (int y = 30; y < h; y += 60)
    for (int x = 20; x < w; x += 70) {
      AlignPoint p;
      p.PointX = x;
      p.PointY = y;
      points.push_back(p);
      const int k = static_cast<int>(points.size());
      record.Entries[k].X = k % 7 - 3;
      record.Entries[k].Y = (3 * k) % 7 - 3;
    }
  const ZoneFrameState state =
      ComputeZoneFrameState(record, points, StackOptions{}, PointDeShift{});
  const NearestPointMap map(canvasW, canvasH, points, 2, 2);
  // The map is passed only in fast mode; a null map leaves each pixel's nearest points to be
  // searched.
  const ZoneSettings zones{points, fast ? &map : nullptr, true, 4};
  std::array<T2dArrays, 3> sum;
  T2dArrays floatSum, weight;
  for (auto& plane : sum) plane.Create(canvasW, canvasH);
  floatSum.Create(canvasW, canvasH);
  weight.Create(canvasW, canvasH);
  // One weight plane serves every channel and the fourth slot.
  StackPlanes planes{&sum, &floatSum, {&weight, &weight, &weight, &weight}};
  AccumulateSettings settings;
  settings.colour = kind == SampleKind::Bytes;
  settings.canvasWidth = canvasW;
  settings.canvasHeight = canvasH;
  EXPECT_TRUE(AccumulateZones({&bitmap, nullptr, &real, kind, -1}, {1, -1}, {2, 2}, 1.25f, settings,
                              zones, state, planes));
  std::vector<float> out;
  for (const T2dArrays* plane : {&sum[0], &sum[1], &sum[2], &floatSum, &weight})
    for (int y = 0; y < canvasH; ++y) out.insert(out.end(), plane->Row(y), plane->Row(y) + canvasW);
  SetWorkerThreads(0);
  return out;
}

TEST(ZoneThreads, TheZonesAreTheSameBytesForAnyThreadCount) {
  for (SampleKind kind : {SampleKind::Bytes, SampleKind::Real})
    for (bool fast : {true, false}) {
      const std::vector<float> one = ZoneStack(1, fast, kind);
      double total = 0;
      for (float v : one) total += v;
      // The check is not-equal rather than greater, because real samples can sum below zero.
      EXPECT_NE(total, 0);
      for (int threads : {2, 3}) {
        const std::vector<float> many = ZoneStack(threads, fast, kind);
        ASSERT_EQ(many.size(), one.size());
        EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(float)), 0)
            << threads << " threads, " << (fast ? "map" : "searched")
            << (kind == SampleKind::Bytes ? ", bytes" : ", real");
      }
    }
}

TEST(ZoneThreads, TheNearestPointMapIsTheSameForAnyThreadCount) {
  std::vector<AlignPoint> points = Grid(17);
  // A disabled point checks that the map leaves it out in the same way under every thread count.
  points[3].PointEnabled = false;
  const auto cells = [&](int threads) {
    SetWorkerThreads(threads);
    const NearestPointMap map(kWidth, kHeight, points, 2, 1);
    std::vector<int> out;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const NearestPointMap::Cell c = map.At(x, y);
        out.insert(out.end(), {c.nearest, c.second, c.third});
      }
    SetWorkerThreads(0);
    return out;
  };
  const std::vector<int> one = cells(1);
  // At gives 0 outside the map, so a nonzero first cell shows that the map holds points.
  EXPECT_NE(one[0], 0);
  EXPECT_EQ(cells(2), one);
  EXPECT_EQ(cells(3), one);
}

}  // namespace
}  // namespace kalvinor
