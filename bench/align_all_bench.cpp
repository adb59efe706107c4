// SPDX-License-Identifier: GPL-3.0-or-later
// The align-all run over a 1000-frame 640 x 480 8-bit SER capture with a 256 box (read,
// register, grade with the default gradient estimator, rank) against reading the same frames
// alone through ReadFrame. items_per_second is frames per second; the difference is the cost of
// registration and grading. Both read from the page cache after the first pass. The same run on
// a Bayer (RG) capture of the same size beside the mono one: their ratio is what a colour camera
// costs. All are timed by the wall clock: the run spreads over the worker threads, whose time the
// measuring thread's CPU clock would not see. The counter read_alone_ratio is the run's time over
// one read-alone pass of the same capture taken right after it.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_capture.h"
#include "bench_frames.h"
#include "align/align_all.h"
#include "align/alignment_feature.h"
#include "common/form_settings.h"
#include "common/session.h"
#include "input/load_source.h"
#include "input/read_frame.h"
#include "samples/ser_writer.h"

namespace kalvinor {
namespace {

constexpr int kWidth = 640, kHeight = 480, kFrames = 1000;
constexpr int kBoxItem = 3;  // 256

// Says nothing and answers every question as an unattended run would.
class QuietUi : public UiPort {
 public:
  MessageAnswer Ask(const Message& message) override {
    return {message.buttons & mbOK ? mrOK : mrYes, false};
  }
  void SetStatus(int, const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void SetProgress(int, int) override {}
  bool ProcessMessages() override { return false; }
};

// A capture opened as a source with the feature chosen at the centre.
class AlignSource {
 public:
  static AlignSource& Get(samples::SerLayout layout) {
    static AlignSource mono(samples::SerLayout::Mono), bayer(samples::SerLayout::BayerRG);
    return layout == samples::SerLayout::Mono ? mono : bayer;
  }
  bool Ready() const { return ready_; }

  Session session;
  FormSettings settings;
  AlignState align;
  QuietUi ui;

  // The capture in a temporary folder.
  const BenchCapture capture;

 private:
  explicit AlignSource(samples::SerLayout layout)
      : capture("capture.ser", [layout](const std::string& path, std::string& error) {
          samples::SerWriteOptions options;
          options.layout = layout;
          return samples::WriteSerFile(
              path, samples::SerSceneSource(kFrames, kWidth, kHeight, layout), options, error);
        }) {
    if (capture.Path().empty()) {
      std::fprintf(stderr, "%s\n", capture.Error().c_str());
      return;
    }
    session.Run.CommandLineRun = true;
    ready_ = LoadSource(session, settings, ui, {capture.Path()}, SourceOrigin::Dialog) &&
             ChooseBoxSize(session, settings, align, ui, kBoxItem) == kBoxItem &&
             ChooseFeatureAt(session, settings, align, ui, nullptr, 0, false, kWidth / 2,
                             kHeight / 2) == FeatureChoice::Accepted;
  }

  bool ready_ = false;
};

// Every frame read as the run reads it (a mosaic as its green plane), and nothing more.
bool ReadAllFrames(AlignSource& src) {
  src.session.Run.AligningActive = true;
  bool ok = true;
  for (int f = 0; f < kFrames && ok; ++f) {
    ok = ReadFrame(src.session, src.ui, f, nullptr, true).ok();
    benchmark::DoNotOptimize(src.session.Frame.WorkingBitmap.Data());
  }
  src.session.Run.AligningActive = false;
  return ok;
}

void BM_AlignAllFrames(benchmark::State& state, samples::SerLayout layout) {
  AlignSource& src = AlignSource::Get(layout);
  if (!src.Ready()) {
    state.SkipWithError("the capture could not be made or opened");
    return;
  }
  RankingState ranking;
  const double start = WallSeconds();
  for (auto _ : state) {
    AlignAllRun run(src.session, src.settings, src.align, ranking, src.ui);
    if (run.Alignallframes() != AlignRunStatus::Completed) {
      state.SkipWithError("the run did not complete");
      return;
    }
  }
  const double perRun = (WallSeconds() - start) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kFrames);
  const double readStart = WallSeconds();
  if (!ReadAllFrames(src)) {
    state.SkipWithError("a frame could not be read");
    return;
  }
  state.counters["read_alone_ratio"] = perRun / (WallSeconds() - readStart);
}
BENCHMARK_CAPTURE(BM_AlignAllFrames, mono, samples::SerLayout::Mono)
    ->Unit(benchmark::kSecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AlignAllFrames, bayer, samples::SerLayout::BayerRG)
    ->Unit(benchmark::kSecond)
    ->Iterations(2)
    ->UseRealTime();

void BM_ReadFramesAlone(benchmark::State& state) {
  AlignSource& src = AlignSource::Get(samples::SerLayout::Mono);
  if (!src.Ready()) {
    state.SkipWithError("the capture could not be made or opened");
    return;
  }
  for (auto _ : state) {
    if (!ReadAllFrames(src)) {
      state.SkipWithError("a frame could not be read");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ReadFramesAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kalvinor
