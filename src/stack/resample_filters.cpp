// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/resample_filters.h"

#include <cmath>

namespace kalvinor {

namespace {

constexpr float kPi = 3.14159265358979f;

float Box(float x) {
  return x > -0.5f && x <= 0.5f ? 1.f : 0.f;
}

float Triangle(float x) {
  const float a = std::fabs(x);
  return a < 1.f ? 1.f - a : 0.f;
}

// A cubic that is 1 at 0 and 0 at 1, with zero slope at both ends.
float Hermite(float x) {
  const float a = std::fabs(x);
  return a < 1.f ? (2.f * a - 3.f) * a * a + 1.f : 0.f;
}

// Two quadratic pieces that meet at 0.5, where both give 0.5.
float Bell(float x) {
  const float a = std::fabs(x);
  if (a < 0.5f) return 0.75f - a * a;
  if (a < 1.5f) {
    const float t = a - 1.5f;
    return 0.5f * t * t;
  }
  return 0.f;
}

float BSpline(float x) {
  const float a = std::fabs(x);
  if (a < 1.f) return 0.5f * a * a * a - a * a + 2.f / 3.f;
  if (a < 2.f) {
    const float t = 2.f - a;
    return t * t * t / 6.f;
  }
  return 0.f;
}

float Sinc(float t) {
  // Zero is answered directly, since sin(p)/p would divide 0 by 0 there.
  if (t == 0.f) return 1.f;
  const float p = kPi * t;
  return std::sin(p) / p;
}

float Lanczos3(float x) {
  const float a = std::fabs(x);
  return a < 3.f ? Sinc(a) * Sinc(a / 3.f) : 0.f;
}

// The Mitchell-Netravali cubic with B = C = 1/3.
float Mitchell(float x) {
  const float a = std::fabs(x);
  if (a < 1.f) return (7.f * a * a * a - 12.f * a * a + 16.f / 3.f) / 6.f;
  // Both pieces give 1/18 at a = 1, so the kernel is continuous there.
  if (a < 2.f) return (-(7.f / 3.f) * a * a * a + 12.f * a * a - 20.f * a + 32.f / 3.f) / 6.f;
  return 0.f;
}

}  // namespace

const std::array<ResampleFilter, kResampleFilterCount>& ResampleFilters() {
  // Built once on the first call; the entries follow ResampleFilterIndex, and each support is the
  // distance at which its kernel becomes 0.
  static const std::array<ResampleFilter, kResampleFilterCount> kTable = {{
      {"Box", Box, 0.5f},
      {"Triangle", Triangle, 1.f},
      {"Hermite", Hermite, 1.f},
      {"Bell", Bell, 1.5f},
      {"B-Spline", BSpline, 2.f},
      {"Lanczos3", Lanczos3, 3.f},
      {"Mitchell", Mitchell, 2.f},
  }};
  return kTable;
}

}  // namespace kalvinor
