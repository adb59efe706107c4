// SPDX-License-Identifier: GPL-3.0-or-later
// Calibration's cost where it runs per frame. BM_CalibratedStack: AccumulateFrame of one frame
// with a dark and a flat taken off, against the same frame uncalibrated in the same run (the
// counter plain_ratio). BM_RegisterFrameDark: registration of a colour frame whose luminance
// loses a dark mixed the same way, against the same registration without the dark (the
// counter nodark_ratio).
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "bench_frames.h"
#include "align/alignment_feature.h"
#include "align/register_frame.h"
#include "calibrate/calibration.h"
#include "common/form_settings.h"
#include "common/limits.h"
#include "common/session.h"
#include "stack/accumulate.h"

namespace kalvinor {
namespace {

// A dark of a few grey steps with a hot pixel here and there, and a flat falling to the corners.
CalibrationFrames Masters(int w, int h) {
  CalibrationFrames frames;
  for (int c = 0; c < 3; ++c) {
    frames.dark[c].Create(w, h);
    frames.flat[c].Create(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        frames.dark[c].Row(y)[x] = 257.f * (4 + c + ((x * 31 + y * 17) % 97 == 0 ? 120 : 0));
        const float dx = (x - w / 2.f) / w, dy = (y - h / 2.f) / h;
        frames.flat[c].Row(y)[x] = 1.1f - 0.8f * (dx * dx + dy * dy);
      }
  }
  return frames;
}

// Seconds per AccumulateFrame of `frame` with `settings`, over `runs` frames.
double StackSeconds(const StackFrame& frame, const AccumulateSettings& settings,
                    StackPlanes& planes, int runs) {
  const double start = ThreadSeconds();
  for (int n = 0; n < runs; ++n)
    AccumulateFrame(frame, {n % 5 - 2, n % 3 - 1}, {0, 0}, 1.0f, settings, planes);
  return (ThreadSeconds() - start) / runs;
}

void BM_CalibratedStack(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const bool colour = state.range(2) != 0;
  const Bitmap24 frame = NoiseFrame(w, h);
  const CalibrationFrames masters = Masters(w, h);
  const ColourCalibrator calibrator(masters, true, true, kHiBitPerByte, w, h);
  std::array<T2dArrays, 3> sums;
  for (auto& plane : sums) plane.Create(w + kPlaneMargin, h + kPlaneMargin);
  T2dArrays weight(w + kPlaneMargin, h + kPlaneMargin), floatSum;
  StackPlanes planes{&sums, &floatSum, {&weight, &weight, &weight, nullptr}};
  AccumulateSettings plain;
  plain.colour = colour;
  plain.canvasWidth = w;
  plain.canvasHeight = h;
  AccumulateSettings calibrated = plain;
  std::vector<float> row;
  calibrated.calibrator = &calibrator;
  calibrated.calibratedRow = &row;
  const StackFrame input{&frame, nullptr, nullptr, SampleKind::Bytes, -1};

  const double plainSeconds = StackSeconds(input, plain, planes, 10);
  double seconds = 0;
  for (auto _ : state) seconds += StackSeconds(input, calibrated, planes, 1);
  benchmark::DoNotOptimize(sums[1].Row(h / 2));
  state.SetItemsProcessed(state.iterations());
  state.counters["plain_ratio"] = seconds / state.iterations() / plainSeconds;
}

BENCHMARK(BM_CalibratedStack)
    ->ArgNames({"w", "h", "colour"})
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMicrosecond);

// A colour session (luminance alignment) of 1024 x 768 with its feature chosen at box size n.
struct ColourRegistration {
  Session session;
  FormSettings settings;
  AlignState align;
  SilentUi ui;

  ColourRegistration(int n, bool dark) {
    const int width = 1024, height = 768;
    settings.Trackobject_Checked = false;
    settings.Misalignwarning_Checked = false;
    settings.Colourstack_Checked = true;
    session.Source.SourceOpen = true;
    session.Progress.Step = WorkflowStep::SourceOpened;
    session.Geometry.FrameWidth = session.Geometry.ImageWidth = width;
    session.Geometry.FrameHeight = session.Geometry.ImageHeight = height;
    session.Frame.WorkingBitmap = LunarBitmap(width, height, {0, 0}, 2);
    session.Calibration = Masters(width, height);
    align.Controls.Usedarkframe_Checked = dark;
    int item = 0;
    while (BoxSizeForItem(item) < n) ++item;
    ChooseBoxSize(session, settings, align, ui, item);
    ChooseFeatureAt(session, settings, align, ui, nullptr, 0, false, width / 2, height / 2);
    align.Controls.ShowFFTbox_Checked = false;
    session.Frame.WorkingBitmap = LunarBitmap(width, height, {5, 3}, 2);
    session.Run.CurrentFrame = 1;
  }
  double Seconds(int runs) {
    const double start = ThreadSeconds();
    for (int r = 0; r < runs; ++r)
      benchmark::DoNotOptimize(RegisterFrame(session, settings, align, ui));
    return (ThreadSeconds() - start) / runs;
  }
};

void BM_RegisterFrameDark(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ColourRegistration plain(n, false), dark(n, true);
  const double plainSeconds = plain.Seconds(20);
  double seconds = 0;
  for (auto _ : state) seconds += dark.Seconds(1);
  if (dark.session.Tables.Frames[1].Entries[0].X != 5)
    state.SkipWithError("registration found a wrong shift");
  state.counters["nodark_ratio"] = seconds / state.iterations() / plainSeconds;
}

BENCHMARK(BM_RegisterFrameDark)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kalvinor
