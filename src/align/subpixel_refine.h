// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace kalvinor {

// The margin the frame's window has beyond the reference window on every side.
inline constexpr int kRefineMargin = 3;

struct SubPixelShift {
  double x = 0, y = 0;
  bool settled = false;  // the steps converged (not stopped by their count or their bound)
};

// The fraction of a pixel by which the frame's content lies further than its whole shift:
// Gauss-Newton steps (Lucas and Kanade) that move the frame's window, resampled by cubic
// convolution, until it matches the reference window in the least-squares sense, brightness
// offsets aside. `ref` is side × side, `frame` (side + 2 kRefineMargin)² centred on it at the
// whole shift, rows first; NaN marks samples outside the image, which take no part. The result
// stays within ±1; 0 where the windows hold no structure.
SubPixelShift RefineSubPixel(const std::vector<float>& ref, const std::vector<float>& frame,
                             int side);

}  // namespace kalvinor
