// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <vector>

#include "stack/accumulate.h"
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

}  // namespace kalvinor
