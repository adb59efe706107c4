// SPDX-License-Identifier: GPL-3.0-or-later
// The alignment transform against bare FFTW: every registered frame costs two or three
// transforms of the feature box, so this is the inner loop of the align run.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>

#include "align/fft_workspace.h"

namespace kalvinor {
namespace {

// Baseline: one interleaved single-precision forward transform, in place, as FFTW likes it best.
void BM_BareFftwForward(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto* data = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n * n));
  fftwf_plan plan = fftwf_plan_dft_2d(n, n, data, data, FFTW_FORWARD, FFTW_MEASURE);
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> value(0.f, 255.f);
  for (int i = 0; i < n * n; ++i) {
    data[i][0] = value(rng);
    data[i][1] = 0.f;
  }
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(data[0][0]);
  }
  fftwf_destroy_plan(plan);
  fftwf_free(data);
}

// The workspace's forward and inverse pair (split planes, +i forward, scaled inverse).
void BM_WorkspaceForwardInverse(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  FFTWorkspace ws;
  ws.InitFFT(n);
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> value(0.f, 255.f);
  for (int i = 0; i < n * n; ++i) {
    ws.ReData()[i] = value(rng);
    ws.ImData()[i] = 0.f;
  }
  for (auto _ : state) {
    ws.ForwardFFT2D();
    ws.InverseFFT2D();
    benchmark::DoNotOptimize(ws.ReData()[0]);
  }
}

BENCHMARK(BM_BareFftwForward)->RangeMultiplier(2)->Range(64, 512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorkspaceForwardInverse)
    ->RangeMultiplier(2)
    ->Range(64, 512)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kalvinor
