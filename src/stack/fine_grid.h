// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "stack/accumulate.h"
#include "stack/resample_filters.h"

namespace kalvinor {

// A stack onto a grid `factor` times finer than the frames. Output pixel o covers the
// reference interval [o / factor − 0.5, (o + 1) / factor − 0.5] (less the canvas offset): with
// a whole factor every reference pixel splits into factor x factor output pixels, and the
// reference point r lies at output coordinate (r + 0.5) x factor − 0.5.
struct FineGrid {
  enum class Kind { Resample, Drizzle };
  Kind kind = Kind::Drizzle;
  double factor = 2;         // ResampleFactor (1..4) or DrizzleFactor (1..3)
  double pixfrac = 0.8;      // drizzle: the side of a frame pixel's drop, in frame pixels
  int filter = kBellFilter;  // resampling: the kernel, an index into ResampleFilters()
};

// The side of the fine grid over `side` frame pixels: round(side x factor), at most
// kMaxFrameSize.
int FineGridSide(int side, double factor);

// Along one axis, the frame samples each covered output pixel gathers: output first + k takes
// Σ taps[t].weight x sample(taps[t].source) for t in start[k] .. start[k + 1] − 1, and counts
// total[k] towards its weight. Kept from frame to frame, so refilling allocates only when the
// canvas grows.
struct AxisTaps {
  struct Tap {
    int source;
    float weight;
  };
  int first = 0;
  int count = 0;
  std::vector<int> start;
  std::vector<Tap> taps;
  std::vector<float> total;
};

// One axis of a frame placed at `shift` (X + XF) with the canvas offset `offset` (frame
// pixels) on `outSize` output pixels, reading only frame samples sourceFirst..sourceLast.
// Drizzle: each sample's drop, pixfrac wide around it, shares itself among the output pixels by
// the length it overlaps them, so an output pixel counts the share of it the drops cover.
// Resampling: each output pixel whose centre falls on a readable sample interpolates with the
// kernel at the sample spacing (weights normalised, samples beyond the range taken from its
// edge) and counts fully.
void FillAxisTaps(const FineGrid& grid, int sourceFirst, int sourceLast, double shift,
                  double offset, int outSize, AxisTaps& axis);

// Adds frames onto a fine grid with the settings and planes of the whole-pixel stack (no sigma
// clipping; mono, colour and single channels as there).
class FineGridStacker {
 public:
  explicit FineGridStacker(const FineGrid& grid) : grid_(grid) {}

  // Adds value x weight and coverage x weight for every output pixel the frame reaches, the
  // frame placed at shift.x + shift.fx, shift.y + shift.fy. False when the frame's buffers do
  // not hold its sample kind or a plane is missing.
  bool Add(const StackFrame& frame, FrameShift shift, FrameShift offset, float weight,
           const AccumulateSettings& settings, StackPlanes& planes);

 private:
  FineGrid grid_;
  AxisTaps columns_, rows_;
  std::vector<float> row_;     // one frame row, channels per pixel
  std::vector<float> across_;  // the frame rows the output rows need, gathered along x
  std::vector<float> out_;     // one output row
};

}  // namespace kalvinor
