// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <span>
#include <vector>

#include "common/frame_table.h"
#include "stack/accumulate.h"
#include "stack/stack_options.h"
#include "stack/warp_field.h"

namespace kalvinor {

// Stacks frames through their displacement fields: every output pixel (i, a) takes the frame's
// value at (i + x + fx + dx, a + y + fy + dy), (dx, dy) the field there, read once by the
// Lanczos-3 kernel of sub-pixel stacking, and enters the sums with the frame's weight times the
// field's. It keeps its buffers from frame to frame.
class WarpStacker {
 public:
  WarpStacker();
  // False when the frame's buffers do not hold its sample kind or a plane is missing.
  bool Add(const StackFrame& frame, FrameShift shift, FrameShift offset, float weight,
           const WarpField& field, const AccumulateSettings& settings, StackPlanes& planes);

 private:
  static constexpr int kPhases = 128;  // kernel tabulated at 1/128 pixel
  std::vector<std::array<float, 6>> kernel_;
  std::vector<float> pixels_;
};

// A point's local shift this far from what its neighbours say is a failed measurement.
inline constexpr float kOutlierShift = 2.5f;

// A frame's part at each of `points` (entry numbers `entries`): its local shift beyond the
// frame's own, whether that shift can be trusted (measured, and not an outlier) and whether
// the point's cuts keep the frame. False when no point keeps it.
bool FramePointWarps(const FrameRecord& record, std::span<const AlignPoint> points,
                     std::span<const int> entries, const StackOptions& options,
                     std::vector<PointWarp>& warps);

}  // namespace kalvinor
