// SPDX-License-Identifier: GPL-3.0-or-later
// Registration of one frame against the reference, per box size. Its floor is two transforms
// of the box; the counter "bare_fft_ratio" is the registration time over one bare FFTW forward
// transform of the same size.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "bench_frames.h"
#include "align/alignment_feature.h"
#include "align/register_frame.h"
#include "common/form_settings.h"
#include "common/session.h"

namespace kalvinor {
namespace {

// Seconds per bare in-place interleaved forward transform of side n.
double BareForwardSeconds(int n) {
  auto* data = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n * n));
  fftwf_plan plan = fftwf_plan_dft_2d(n, n, data, data, FFTW_FORWARD, FFTW_MEASURE);
  for (int i = 0; i < n * n; ++i) {
    data[i][0] = static_cast<float>(i % 251);
    data[i][1] = 0.f;
  }
  const int reps = 4 * (1 << 20) / (n * n) + 20;
  const double start = ThreadSeconds();
  for (int r = 0; r < reps; ++r) fftwf_execute(plan);
  const double elapsed = ThreadSeconds() - start;
  benchmark::DoNotOptimize(data[0][0]);
  fftwf_destroy_plan(plan);
  fftwf_free(data);
  return elapsed / reps;
}

void BM_RegisterFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int width = 1024, height = 768;
  Session session;
  FormSettings settings;
  AlignState align;
  SilentUi ui;
  settings.Trackobject_Checked = false;
  settings.Misalignwarning_Checked = false;
  session.Source.SourceOpen = true;
  session.Progress.Step = WorkflowStep::SourceOpened;
  session.Geometry.FrameWidth = session.Geometry.ImageWidth = width;
  session.Geometry.FrameHeight = session.Geometry.ImageHeight = height;
  session.Frame.WorkingBitmap = LunarBitmap(width, height, {0, 0});
  int item = 0;
  while (BoxSizeForItem(item) < n) ++item;
  ChooseBoxSize(session, settings, align, ui, item);
  ChooseFeatureAt(session, settings, align, ui, nullptr, 0, false, width / 2, height / 2);
  align.Controls.ShowFFTbox_Checked = false;  // the picture is display work, not registration
  align.ProfileWanted = false;                // and so is the graph's profile
  session.Frame.WorkingBitmap = LunarBitmap(width, height, {5, 3});
  session.Run.CurrentFrame = 1;

  const double start = ThreadSeconds();
  for (auto _ : state) {
    const RegisterOutcome outcome = RegisterFrame(session, settings, align, ui);
    benchmark::DoNotOptimize(outcome);
  }
  const double elapsed = ThreadSeconds() - start;
  if (session.Tables.Frames[1].Entries[0].X != 5)
    state.SkipWithError("registration found a wrong shift");
  const double perFrame = elapsed / static_cast<double>(state.iterations());
  state.counters["bare_fft_ratio"] = perFrame / BareForwardSeconds(n);
}

BENCHMARK(BM_RegisterFrame)->RangeMultiplier(2)->Range(64, 512)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kalvinor
