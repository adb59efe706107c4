// SPDX-License-Identifier: GPL-3.0-or-later
// Stack accumulation of one frame already in memory (AccumulateFrame with a whole-pixel shift,
// into the session's planes) at 640 x 480 and 1920 x 1080, mono and colour, on 1 and 2 worker
// threads, against BM_PlainPass: one loop adding the same bytes into a float plane of the same
// size (mono: a pixel's three bytes into one value). items_per_second is frames per second; the
// counter plain_ratio is the accumulation's wall time over the plain pass's, measured in the
// same run. BM_SubpixelAccumulate: the same with a fraction in the shift, the frame resampled
// before it is added.
// BM_WarpStack: a frame through the displacement field of 99 alignment points (the field filled
// and the frame resampled), against the single-point sub-pixel stack of the same frame measured
// in the same run: the counter subpixel_ratio.
// Work runs on several threads: every time here is wall time, and CPU is that of all threads.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "bench_frames.h"
#include "common/bitmap24.h"
#include "common/limits.h"
#include "common/parallel.h"
#include "common/t2d_arrays.h"
#include "stack/accumulate.h"
#include "stack/warp_accumulate.h"

namespace kalvinor {
namespace {

// Reads every byte of the frame once and adds it into a plane of reals of the frame's size: the
// floor any accumulation over these bytes must pay.
void PlainPass(const Bitmap24& frame, bool colour, std::vector<float>& plane) {
  const int w = frame.Width(), h = frame.Height();
  const size_t perRow = size_t(w) * (colour ? 3 : 1);
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = frame.Row(y);
    float* dst = plane.data() + perRow * y;
    if (colour) {
      for (size_t x = 0; x < perRow; ++x) dst[x] += p[x];
    } else {
      for (int x = 0; x < w; ++x, p += 3) dst[x] += float(p[0] + p[1] + p[2]);
    }
  }
  benchmark::DoNotOptimize(plane.data());
}

void BM_PlainPass(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const bool colour = state.range(2) != 0;
  const Bitmap24 frame = NoiseFrame(w, h);
  std::vector<float> plane(size_t(w) * h * (colour ? 3 : 1), 0.f);
  for (auto _ : state) PlainPass(frame, colour, plane);
  state.SetItemsProcessed(state.iterations());
}

// AccumulateFrame at a whole-pixel shift, or with `fraction` at a sub-pixel one (the frame
// resampled first).
void AccumulateAgainstPlainPass(benchmark::State& state, float fraction) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const bool colour = state.range(2) != 0;
  SetWorkerThreads(static_cast<int>(state.range(3)));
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
  FrameResampler resampler;
  if (fraction != 0) settings.resampler = &resampler;
  const StackFrame input{&frame, nullptr, nullptr, SampleKind::Bytes, -1};

  std::vector<float> plane(size_t(w) * h * (colour ? 3 : 1), 0.f);
  using Clock = std::chrono::steady_clock;
  constexpr int kPlainRuns = 20;
  const auto plainStart = Clock::now();
  for (int i = 0; i < kPlainRuns; ++i) PlainPass(frame, colour, plane);
  const double plain =
      std::chrono::duration<double>(Clock::now() - plainStart).count() / kPlainRuns;

  // The resampler's buffers grow once, outside the timing.
  AccumulateFrame(input, {0, 0, fraction, -fraction}, {0, 0}, 1.0f, settings, planes);
  int n = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    AccumulateFrame(input, {n % 5 - 2, n % 3 - 1, fraction, -fraction}, {0, 0}, 1.0f, settings,
                    planes);
    ++n;
  }
  const double each = std::chrono::duration<double>(Clock::now() - start).count() / n;
  benchmark::DoNotOptimize(sums[1].Row(h / 2));
  state.SetItemsProcessed(state.iterations());
  state.counters["plain_ratio"] = each / plain;
  SetWorkerThreads(0);
}

void BM_StackAccumulate(benchmark::State& state) {
  AccumulateAgainstPlainPass(state, 0);
}

void BM_SubpixelAccumulate(benchmark::State& state) {
  AccumulateAgainstPlainPass(state, 0.3f);
}

BENCHMARK(BM_PlainPass)
    ->ArgNames({"w", "h", "colour"})
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_StackAccumulate)
    ->ArgNames({"w", "h", "colour", "threads"})
    ->ArgsProduct({{640}, {480}, {0, 1}, {1, 2}})
    ->ArgsProduct({{1920}, {1080}, {0, 1}, {1, 2}})
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_SubpixelAccumulate)
    ->ArgNames({"w", "h", "colour", "threads"})
    ->ArgsProduct({{1920}, {1080}, {0, 1}, {1, 2}})
    ->UseRealTime()
    ->MeasureProcessCPUTime()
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
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvinor
