// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a 1000-frame 640 x 480 8-bit SER capture: the SER reader (frame to working bitmap and
// real plane) against plain fread of the same bytes. items_per_second is frames per second; the
// ratio of the two is the reader's overhead. Both read from the page cache after the first pass.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_capture.h"
#include "input/debayer.h"
#include "input/ser_reader.h"
#include "samples/ser_writer.h"

namespace kalvinor {
namespace {

constexpr int kWidth = 640, kHeight = 480, kFrames = 1000;

const BenchCapture& Capture() {
  static const BenchCapture capture("capture.ser", [](const std::string& path, std::string& error) {
    // The planet wanders over a cycle of ten positions; render those once.
    std::vector<samples::SampleFrame> cycle;
    for (int n = 0; n < 10; ++n) cycle.push_back(samples::MakeSceneFrame(n, kWidth, kHeight, 1));
    samples::FrameSource source =
        samples::SerSceneSource(kFrames, kWidth, kHeight, samples::SerLayout::Mono);
    source.frame = [cycle](int n) { return cycle[n % 10]; };
    return samples::WriteSerFile(path, source, samples::SerWriteOptions{}, error);
  });
  return capture;
}

void BM_SerReaderFrames(benchmark::State& state) {
  SerReader reader;
  if (const Status opened = reader.Open({Capture().Path()}); !opened.ok()) {
    state.SkipWithError(opened.reason().c_str());
    return;
  }
  Bitmap24 bitmap;
  TTIFFBitMap hiBit;
  T2dArrays real;
  FrameBuffers buffers{bitmap, hiBit, real};
  FrameResult result;
  int frame = 0;
  for (auto _ : state) {
    if (const Status read = reader.Read(frame, ReadOptions{}, buffers, result); !read.ok()) {
      state.SkipWithError(read.reason().c_str());
      break;
    }
    benchmark::DoNotOptimize(bitmap.Data());
    frame = (frame + 1) % kFrames;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_SerReaderFrames)->Unit(benchmark::kMicrosecond);

void BM_PlainFreadFrames(benchmark::State& state) {
  std::FILE* file = std::fopen(Capture().Path().c_str(), "rb");
  if (!file) {
    state.SkipWithError("capture missing");
    return;
  }
  const size_t frameBytes = size_t(kWidth) * kHeight;
  std::vector<uint8_t> buffer(frameBytes);
  int frame = 0;
  for (auto _ : state) {
    if (::fseeko(file, off_t(SerFrameOffset(frameBytes, frame)), SEEK_SET) != 0 ||
        std::fread(buffer.data(), 1, frameBytes, file) != frameBytes) {
      state.SkipWithError("short read");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
    frame = (frame + 1) % kFrames;
  }
  std::fclose(file);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(frameBytes));
}
BENCHMARK(BM_PlainFreadFrames)->Unit(benchmark::kMicrosecond);

// The demosaic alone on one 640 x 480 8-bit frame, full colour and green only.
void BM_Debayer8(benchmark::State& state) {
  const samples::SampleFrame scene = samples::MakeSceneFrame(0, kWidth, kHeight, 1);
  std::vector<uint8_t> mosaic(scene.samples.size());
  for (size_t i = 0; i < mosaic.size(); ++i) mosaic[i] = uint8_t(scene.samples[i] >> 8);
  std::vector<uint8_t> bgr(mosaic.size() * 3);
  const DebayerOptions options{BayerPattern::RG, state.range(0) != 0, ChannelOrder::BGR};
  for (auto _ : state) {
    Debayer(mosaic.data(), kWidth, kHeight, options, bgr.data());
    benchmark::DoNotOptimize(bgr.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Debayer8)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kalvinor
