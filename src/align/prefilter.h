// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

#include "common/bitmap24.h"
#include "common/prefilter_kernel.h"

namespace kalvinor {

// Builds the kernel from nine weights: the divisor is their sum, or 1 when it is 0.
PrefilterKernel MakePrefilterKernel(const std::array<int, 9>& weights);

struct PrefilterPreset {
  const char* name;
  std::array<int, 9> weights;
};
// The Filtertype items in order: Flat, Sobel, lowpass1..4, laplace, laplace2, laplaceedge, focus.
const std::array<PrefilterPreset, 10>& PrefilterPresets();

// Filters the interior of a 24-bit bitmap in place and stretches the result so the green
// channel spans 0..255; borders stay as they were. In mono mode the output is grey (from the
// red channel). `scratch` holds the copy the filter reads from, so repeated calls allocate
// nothing once it has grown.
void FilterBitmap3x3(const PrefilterKernel& kernel, Bitmap24& bitmap, bool colour,
                     Bitmap24& scratch);

}  // namespace kalvinor
