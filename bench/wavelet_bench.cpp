// SPDX-License-Identifier: GPL-3.0-or-later
// The Wavelets page on a 2048 × 2048 area: six layers and one render on 1 and 2 worker threads,
// against one plain 5 × 5 convolution pass of the same image (on the calling thread) as the
// yardstick. The "x_conv5x5" counter is the ratio. Work runs on several threads: every time here
// is wall time, and CPU is that of all threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>

#include "common/parallel.h"
#include "common/session.h"
#include "enhance/wavelet_stage.h"

namespace kalvinor {
namespace {

constexpr int kSide = 2048;

// One session with a noisy stack filling the largest area, shared by the benchmarks.
Session& StackedSession() {
  static Session* session = [] {
    auto* s = new Session;
    s->SetupImageData(kSide, kSide);
    s->ChangeProcessingArea(0);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> value(0.f, 255.f);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) s->Stack.StackSum[1].Row(y)[x] = value(rng);
    s->Stack.Stackimage.Resize(kSide, kSide);
    return s;
  }();
  return *session;
}

// Every one of the 25 taps, all of them inside the image (the border rows are left out).
void PlainConvolution5x5(const T2dArrays& in, T2dArrays& out) {
  const float k = 1.f / 25;
  for (int y = 2; y < kSide - 2; ++y) {
    float* dst = out.Row(y);
    std::fill(dst, dst + kSide, 0.f);
    for (int dy = -2; dy <= 2; ++dy) {
      const float* src = in.Row(y + dy);
      for (int dx = -2; dx <= 2; ++dx)
        for (int x = 2; x < kSide - 2; ++x) dst[x] += k * src[x + dx];
    }
  }
}

double SecondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PlainConvolution5x5(benchmark::State& state) {
  Session& s = StackedSession();
  for (auto _ : state) {
    PlainConvolution5x5(s.Stack.StackSum[1], s.Wavelets.WorkPlane);
    benchmark::DoNotOptimize(s.Wavelets.WorkPlane.Row(kSide / 2)[kSide / 2]);
  }
}

void BM_WaveletDecomposeAndRender(benchmark::State& state) {
  Session& s = StackedSession();
  WaveletStage stage;
  stage.NewStack(StackedImage{kSide, kSide, 0.f, 255.f});
  WaveletControls controls;
  controls.Convolvemethod = static_cast<int>(state.range(0));
  SetWorkerThreads(static_cast<int>(state.range(1)));
  if (controls.Convolvemethod == 1) stage.GaussianClick(controls);
  double baseline = 1e30;
  for (int i = 0; i < 3; ++i)
    baseline = std::min(baseline, SecondsOf([&] {
                          PlainConvolution5x5(s.Stack.StackSum[1], s.Wavelets.WorkPlane);
                        }));
  double spent = 0;
  for (auto _ : state) {
    stage.LayersStale = true;
    spent += SecondsOf([&] { (void)stage.ProcessButtonClick(s, controls); });
    benchmark::DoNotOptimize(s.Wavelets.ProcessImage.Row(kSide / 2)[kSide / 2]);
  }
  state.counters["x_conv5x5"] = spent / static_cast<double>(state.iterations()) / baseline;
  SetWorkerThreads(0);
}

BENCHMARK(BM_PlainConvolution5x5)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
// method 0: the default 3 × 3 kernel; 1: the Gaussian layers of width 0.1.
BENCHMARK(BM_WaveletDecomposeAndRender)
    ->ArgNames({"method", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvinor
