// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "common/tiff_bitmap.h"

namespace kalvinor {

struct Rgb {
  float r, g, b;
};

// Row readers: operator()(x) gives the pixel at column x of the row they were made for.
struct ByteRow {
  const uint8_t* p;
  Rgb operator()(int x) const {
    const uint8_t* q = p + 3 * x;
    return {float(q[2]), float(q[1]), float(q[0])};
  }
};
struct HiBitRow {
  const uint16_t* p;
  Rgb operator()(int x) const {
    constexpr float k = 1.0f / kHiBitPerByte;
    const uint16_t* q = p + 3 * x;
    return {q[0] * k, q[1] * k, q[2] * k};
  }
};
struct RealRow {
  const float* p;
  Rgb operator()(int x) const { return {p[x], p[x], p[x]}; }
};
// A row of a resampled frame: three values per pixel, or one for real samples.
struct ResampledRow {
  const float* p;
  int channels;
  Rgb operator()(int x) const {
    return channels == 3 ? Rgb{p[3 * x], p[3 * x + 1], p[3 * x + 2]} : Rgb{p[x], p[x], p[x]};
  }
};

}  // namespace kalvinor
