// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a 1000-frame 640 x 480 8-bit grey AVI: the AVI reader's frame loop (frame to working
// bitmap) against plain fread of the same frame bytes. items_per_second is frames per second.
// Both read from the page cache after the first pass.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "input/avi_reader.h"
#include "samples/avi_writer.h"

namespace kalvinor {
namespace {

constexpr int kWidth = 640, kHeight = 480, kFrames = 1000;

// The capture, written once into a temporary folder that is removed at exit.
class AviCapture {
 public:
  static const AviCapture& Get() {
    static AviCapture capture;
    return capture;
  }
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }

  ~AviCapture() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

 private:
  AviCapture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvinor-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      error_ = "cannot create a temporary folder";
      return;
    }
    folder_ = pattern;
    path_ = folder_ + "/capture.avi";
    samples::AviSampleSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.frames = kFrames;
    if (!samples::WriteAviSample(path_, spec, error_)) path_.clear();
  }

  std::string folder_;
  std::string path_;
  std::string error_;
};

void BM_AviReaderFrames(benchmark::State& state) {
  AviReader reader;
  std::string error = AviCapture::Get().Error();
  if (!error.empty() || !reader.Open({AviCapture::Get().Path()}, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Bitmap24 bitmap;
  TTIFFBitMap hiBit;
  T2dArrays real;
  FrameBuffers buffers{bitmap, hiBit, real};
  int64_t frames = 0;
  for (auto _ : state) {
    const bool ok = ReadAviFrames(reader, 0, ReadOptions{}, buffers,
                                  [&](int, const FrameResult&) {
                                    benchmark::DoNotOptimize(bitmap.Data());
                                    ++frames;
                                    return true;
                                  },
                                  error);
    if (!ok) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.SetItemsProcessed(frames);
}
BENCHMARK(BM_AviReaderFrames)->Unit(benchmark::kMillisecond);

// The floor: the same number of frame-sized reads straight through the file.
void BM_AviPlainFread(benchmark::State& state) {
  const std::string& path = AviCapture::Get().Path();
  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight);
  int64_t frames = 0;
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
      state.SkipWithError("cannot open the capture");
      break;
    }
    for (int n = 0; n < kFrames && std::fread(frame.data(), 1, frame.size(), file) == frame.size(); ++n) {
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
