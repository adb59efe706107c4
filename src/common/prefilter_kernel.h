// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

namespace kalvinor {

// The 3 × 3 prefilter shared by the optimizer and the stack: the divisor, then the nine
// weights in reading order (row above, the pixel's row, row below; left to right).
struct PrefilterKernel {
  int divisor = 9;
  std::array<int, 9> weights{1, 1, 1, 1, 1, 1, 1, 1, 1};
};

}  // namespace kalvinor
