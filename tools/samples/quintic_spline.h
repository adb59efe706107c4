// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

// Quintic B-spline interpolation (Unser, Thevenaz): after a recursive prefilter, six taps per
// axis reproduce a band-limited image to better than 0.1 % up to a fifth of its sampling
// rate, where Lanczos-3 errs by 2 %.
namespace kalvinor::samples {

constexpr int kSplineTaps = 6;  // at i - 2 .. i + 3 for a position i + phase

// Turns samples (channels interleaved, rows of `width`) into spline coefficients, in place.
void QuinticSplineCoefficients(std::vector<float>& values, int width, int height, int channels);

// The six tap weights for a phase in [0, 1], from a table of 4096 phases.
const float* QuinticSplineWeights(double phase);

}  // namespace kalvinor::samples
