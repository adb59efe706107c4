// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a 1000-frame 640 x 480 8-bit grey AVI: the AVI reader's frame loop (frame to working
// bitmap) against plain fread of the same frame bytes. items_per_second is frames per second.
// Both read from the page cache after the first pass.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_capture.h"
#include "input/avi_reader.h"
#include "samples/avi_writer.h"

namespace kalvinor {
namespace {

constexpr int kWidth = 640, kHeight = 480, kFrames = 1000;

const BenchCapture& AviCapture() {
  static const BenchCapture capture("capture.avi", [](const std::string& path, std::string& error) {
    samples::AviSampleSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.frames = kFrames;
    return samples::WriteAviSample(path, spec, error);
  });
  return capture;
}

void BM_AviReaderFrames(benchmark::State& state) {
  AviReader reader;
  const Status opened =
      AviCapture().Error().empty() ? reader.Open({AviCapture().Path()}) : AviCapture().Error();
  if (!opened.ok()) {
    state.SkipWithError(opened.reason().c_str());
    return;
  }
  Bitmap24 bitmap;
  TTIFFBitMap hiBit;
  T2dArrays real;
  FrameBuffers buffers{bitmap, hiBit, real};
  int64_t frames = 0;
  for (auto _ : state) {
    const Status read =
        ReadAviFrames(reader, 0, ReadOptions{}, buffers, [&](int, const FrameResult&) {
          benchmark::DoNotOptimize(bitmap.Data());
          ++frames;
          return true;
        });
    if (!read.ok()) {
      state.SkipWithError(read.reason().c_str());
      break;
    }
  }
  state.SetItemsProcessed(frames);
}
BENCHMARK(BM_AviReaderFrames)->Unit(benchmark::kMillisecond);

// The floor: the same number of frame-sized reads straight through the file.
void BM_AviPlainFread(benchmark::State& state) {
  const std::string& path = AviCapture().Path();
  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight);
  int64_t frames = 0;
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
      state.SkipWithError("cannot open the capture");
      break;
    }
    for (int n = 0; n < kFrames && std::fread(frame.data(), 1, frame.size(), file) == frame.size();
         ++n) {
      benchmark::DoNotOptimize(frame.data());
      ++frames;
    }
    std::fclose(file);
  }
  state.SetItemsProcessed(frames);
}
BENCHMARK(BM_AviPlainFread)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvinor
