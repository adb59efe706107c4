// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/prefilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kalvinor {

PrefilterKernel MakePrefilterKernel(const std::array<int, 9>& weights) {
  PrefilterKernel kernel;
  kernel.weights = weights;
  int sum = 0;
  for (int w : weights) sum += w;
  // A kernel whose weights sum to zero (Sobel, laplaceedge) gets divisor 1 and is not scaled.
  kernel.divisor = sum != 0 ? sum : 1;
  return kernel;
}

const std::array<PrefilterPreset, 10>& PrefilterPresets() {
  // Weights are row-major: above, same and below row, each from left to right. Flat and lowpass1
  // hold the same weights.
  static const std::array<PrefilterPreset, 10> presets = {{
      {"Flat", {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"Sobel", {-1, -2, -1, 0, 0, 0, 1, 2, 1}},
      {"lowpass1", {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"lowpass2", {1, 1, 1, 1, 2, 1, 1, 1, 1}},
      {"lowpass3", {1, 2, 1, 2, 4, 2, 1, 2, 1}},
      {"lowpass4", {0, 1, 0, 1, 1, 1, 0, 1, 0}},
      {"laplace", {1, -2, 1, -2, 5, -2, 1, -2, 1}},
      {"laplace2", {-1, -1, -1, -1, 9, -1, -1, -1, -1}},
      {"laplaceedge", {-1, -1, -1, -1, 8, -1, -1, -1, -1}},
      {"focus", {0, -1, 0, -1, 5, -1, 0, -1, 0}},
  }};
  return presets;
}

namespace {

// f(x, y) of one channel: the weighted neighbourhood sum over the divisor, truncated.
inline int Convolve(const PrefilterKernel& k, const uint8_t* above, const uint8_t* row,
                    const uint8_t* below, int x3) {
  const int* w = k.weights.data();
  // x3 is the byte offset of pixel x, three bytes per pixel, so ±3 reaches the same channel of
  // each neighbour. The caller picks the channel by offsetting the row pointers.
  const int s = w[0] * above[x3 - 3] + w[1] * above[x3] + w[2] * above[x3 + 3] +
                w[3] * row[x3 - 3] + w[4] * row[x3] + w[5] * row[x3 + 3] + w[6] * below[x3 - 3] +
                w[7] * below[x3] + w[8] * below[x3 + 3];
  // Integer division truncates toward zero, so -7 / 3 gives -2.
  return s / k.divisor;
}

inline uint8_t Stretch(int f, double lo, double scale) {
  // This maps lo to 0 and hi to 255. For lo 10 and hi 60 the scale is 5.1, so f 35 gives 127.5,
  // which rounds to 128.
  const double v = std::nearbyint((f - lo) * scale);
  return v > 254 ? 255 : v < 1 ? 0 : static_cast<uint8_t>(v);
}

}  // namespace

void FilterBitmap3x3(const PrefilterKernel& kernel, Bitmap24& bitmap, bool colour,
                     Bitmap24& scratch) {
  const int width = bitmap.Width(), height = bitmap.Height();
  // The border rows and columns are never rewritten.
  if (width < 3 || height < 3) return;
  scratch.Resize(width, height);
  // Convolution reads this unfiltered copy, so pixels already written do not feed their
  // neighbours.
  std::memcpy(scratch.Data(), bitmap.Data(), static_cast<size_t>(bitmap.Stride()) * height);

  // The stretch limits come from the green channel of the interior.
  int lo = 255, hi = 0;
  for (int y = 1; y < height - 1; ++y) {
    const uint8_t* above = scratch.Row(y - 1) + 1;
    const uint8_t* row = scratch.Row(y) + 1;
    const uint8_t* below = scratch.Row(y + 1) + 1;
    for (int x = 1; x < width - 1; ++x) {
      const int f = Convolve(kernel, above, row, below, x * 3);
      lo = std::min(lo, f);
      hi = std::max(hi, f);
    }
  }
  const double low = lo;
  // A flat result gets high = lo + 0.1 instead of dividing by zero; each f then equals lo and maps
  // to 0.
  const double high = hi == lo ? lo + 0.1 : hi;
  const double scale = 255.0 / (high - low);

  for (int y = 1; y < height - 1; ++y) {
    const uint8_t* above = scratch.Row(y - 1);
    const uint8_t* row = scratch.Row(y);
    const uint8_t* below = scratch.Row(y + 1);
    uint8_t* out = bitmap.Row(y);
    for (int x = 1; x < width - 1; ++x) {
      const int x3 = x * 3;
      // Byte 2 is red. The red and blue results use green's limits, so they may fall outside them
      // and clip to 0 or 255.
      const uint8_t red = Stretch(Convolve(kernel, above + 2, row + 2, below + 2, x3), low, scale);
      out[x3 + 2] = red;
      if (colour) {
        out[x3 + 1] = Stretch(Convolve(kernel, above + 1, row + 1, below + 1, x3), low, scale);
        out[x3] = Stretch(Convolve(kernel, above, row, below, x3), low, scale);
      } else {
        // In grey mode the filtered red is copied into all three bytes.
        out[x3 + 1] = out[x3] = red;
      }
    }
  }
}

}  // namespace kalvinor
