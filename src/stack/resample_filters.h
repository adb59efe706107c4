// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

namespace kalvinor {

// Indices of the filter table, in its order.
enum ResampleFilterIndex : int {
  kBoxFilter = 0,
  kTriangleFilter = 1,
  kHermiteFilter = 2,
  kBellFilter = 3,
  kBSplineFilter = 4,
  kLanczos3Filter = 5,
  kMitchellFilter = 6,
};
inline constexpr int kResampleFilterCount = 7;

// A resize kernel f(x), evaluated in 32-bit reals, and the distance beyond which it is 0.
struct ResampleFilter {
  const char* name;
  float (*kernel)(float x);
  float support;
};

// "Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell".
const std::array<ResampleFilter, kResampleFilterCount>& ResampleFilters();

// The ResampleMethod and ResizeFilters items (Bell, B-spline, Lanczos, Mitchell) choose among
// the smooth kernels at the end of the table.
inline int FilterForMethodItem(int item) {
  return item + kBellFilter;
}

}  // namespace kalvinor
