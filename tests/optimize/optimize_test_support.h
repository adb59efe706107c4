// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <vector>

#include "align/align_all.h"
#include "align/register_test_support.h"
#include "optimize/optimizer.h"
#include "samples/sequence.h"

namespace kalvinor::testing {

// Converts a 16-bit grey sample to 8 bits by adding 128 before dividing by 257, which rounds to
// the nearest step. For example, 32896 gives 33024 / 257, truncated to 128, and 65535 gives 255.
inline Bitmap24 GreyBitmap(const samples::SampleFrame& frame) {
  Bitmap24 bitmap(frame.width, frame.height);
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const auto v = static_cast<uint8_t>((frame.At(x, y) + 128) / 257);
      bitmap.SetPixel(x, y, v, v, v);
    }
  return bitmap;
}

// Renders each frame n of the spec, from 0 to spec.frames - 1, as a grey bitmap, in frame order.
inline std::vector<Bitmap24> SequenceFrames(const samples::SequenceSpec& spec) {
  std::vector<Bitmap24> frames;
  for (int n = 0; n < spec.frames; ++n)
    frames.push_back(GreyBitmap(samples::MakeSequenceFrame(spec, n)));
  return frames;
}

// Frames aligned on one feature, ready for the optimizer.
struct OptimizeBench : AlignBench {
  RankingState ranking;
  OptimizerControls controls;
  OptimizerState optimizer;

  // The && short-circuits, so when the feature choice is not Accepted no alignment runs and
  // aligned stays false. Tests assert on aligned before they rely on any entry.
  OptimizeBench(std::vector<Bitmap24> frames, int boxItem, int x, int y)
      : AlignBench(std::move(frames)) {
    aligned = Choose(boxItem, x, y) == FeatureChoice::Accepted &&
              AlignAllRun(session, settings, state, ranking, ui).Alignallframes() ==
                  AlignRunStatus::Completed;
  }

  // Each call builds a new Optimizer over the bench's shared session, settings, state, ranking,
  // controls and optimizer objects. Repeated calls therefore see whatever the previous run left in
  // them.
  OptimizeStatus Optimize(OptimizerHooks hooks = {}) {
    Optimizer run(session, settings, state, ranking, controls, optimizer, ui, std::move(hooks));
    return run.Optimize_Alignpoint();
  }

  bool aligned = false;
};

}  // namespace kalvinor::testing
