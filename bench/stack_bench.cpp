// SPDX-License-Identifier: GPL-3.0-or-later
// Stack accumulation of one frame already in memory (AccumulateFrame with a shift, into the
// session's planes) at 640 x 480 and 1920 x 1080, mono and colour, against a plain pass that
// reads the same bytes and adds them into one float row. items_per_second is frames per second;
// the counter plain_ratio is the accumulation time over the plain pass time.
// BM_WarpStack: a frame through the displacement field of 99 alignment points (the field filled
// and the frame resampled), against the single-point sub-pixel stack of the same frame measured
// in the same run: the counter subpixel_ratio.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>

#include "bench_frames.h"
#include "common/bitmap24.h"
#include "common/limits.h"
#include "common/t2d_arrays.h"
#include "stack/accumulate.h"
#include "stack/warp_accumulate.h"

namespace kalvinor {
namespace {

// Reads every byte of the frame once and adds it into a row of reals: the floor any
// accumulation over these bytes must pay.
void PlainPass(const Bitmap24& frame, float* row) {
  const int n = frame.Width() * 3;
  for (int y = 0; y < frame.Height(); ++y) {
    const uint8_t* p = frame.Row(y);
    for (int x = 0; x < n; ++x) row[x] += p[x];
  }
  benchmark::DoNotOptimize(row);
}

void BM_StackAccumulate(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const bool colour = state.range(2) != 0;
  const Bitmap24 frame = NoiseFrame(w, h);
  std::array<T2dArrays, 3> sums;
  for (auto& plane : sums) plane.Create(w + kPlaneMargin, h + kPlaneMargin);
  T2dArrays weight(w + kPlaneMargin, h + kPlaneMargin), floatSum;
  StackPlanes planes;
  planes.sum = &sums;
  planes.floatSum = &floatSum;
  planes.weight = {&weight, &weight, &weight, nullptr};
  AccumulateSettings settings;
  settings.colour = colour;
  settings.canvasWidth = w;
  settings.canvasHeight = h;
  const StackFrame input{&frame, nullptr, nullptr, SampleKind::Bytes, -1};

  std::vector<float> row(static_cast<size_t>(w) * 3, 0.f);
  using Clock = std::chrono::steady_clock;
  constexpr int kPlainRuns = 20;
  const auto plainStart = Clock::now();
  for (int i = 0; i < kPlainRuns; ++i) PlainPass(frame, row.data());
  const double plain =
      std::chrono::duration<double>(Clock::now() - plainStart).count() / kPlainRuns;

  int n = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    AccumulateFrame(input, {n % 5 - 2, n % 3 - 1}, {0, 0}, 1.0f, settings, planes);
    ++n;
  }
  const double each = std::chrono::duration<double>(Clock::now() - start).count() / n;
  benchmark::DoNotOptimize(sums[1].Row(h / 2));
  state.SetItemsProcessed(state.iterations());
  state.counters["plain_ratio"] = each / plain;
}

BENCHMARK(BM_StackAccumulate)
    ->ArgNames({"w", "h", "colour"})
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_WarpStack(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const bool colour = state.range(2) != 0;
  const Bitmap24 frame = NoiseFrame(w, h);
  std::array<T2dArrays, 3> sums;
  for (auto& plane : sums) plane.Create(w, h);
  T2dArrays weight(w, h);
  StackPlanes planes{&sums, nullptr, {&weight, &weight, &weight, nullptr}};
  FrameResampler resampler;
  AccumulateSettings settings;
  settings.colour = colour;
  settings.canvasWidth = w;
  settings.canvasHeight = h;
  settings.resampler = &resampler;
  const StackFrame input{&frame, nullptr, nullptr, SampleKind::Bytes, -1};
  // 99 points on an 11 x 9 grid, each with its own small shift.
  std::vector<AlignPoint> points;
  std::vector<PointWarp> warps;
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 11; ++i) {
      AlignPoint p;
      p.PointX = (i + 1) * w / 12;
      p.PointY = (j + 1) * h / 10;
      points.push_back(p);
      warps.push_back({0.1f * (i % 5) - 0.2f, 0.1f * (j % 3) - 0.1f, true, (i + j) % 4 != 0});
    }
  WarpField field;
  field.Prepare(points, 0, 0, w, h);
  WarpStacker stacker;

  using Clock = std::chrono::steady_clock;
  constexpr int kSubpixelRuns = 5;
  const auto subpixelStart = Clock::now();
  for (int i = 0; i < kSubpixelRuns; ++i)
    AccumulateFrame(input, {i % 5 - 2, i % 3 - 1, 0.3f, -0.2f}, {0, 0}, 1.0f, settings, planes);
  const double subpixel =
      std::chrono::duration<double>(Clock::now() - subpixelStart).count() / kSubpixelRuns;

  int n = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    field.Fill(warps);
    stacker.Add(input, {n % 5 - 2, n % 3 - 1, 0.3f, -0.2f}, {0, 0}, 1.0f, field, settings, planes);
    ++n;
  }
  const double each = std::chrono::duration<double>(Clock::now() - start).count() / n;
  benchmark::DoNotOptimize(sums[1].Row(h / 2));
  state.SetItemsProcessed(state.iterations());
  state.counters["subpixel_ratio"] = each / subpixel;
}

BENCHMARK(BM_WarpStack)
    ->ArgNames({"w", "h", "colour"})
    ->Args({1280, 960, 0})
    ->Args({1280, 960, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvinor
