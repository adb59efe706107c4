// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

#include "common/t2d_arrays.h"
#include "enhance/wavelet_kernels.h"

namespace kalvinor {

// An inclusive rectangle of absolute image coordinates.
struct PlaneRect {
  int Left = 0, Top = 0, Right = -1, Bottom = -1;
  bool Empty() const { return Right < Left || Bottom < Top; }
  int Width() const { return Right - Left + 1; }
  int Height() const { return Bottom - Top + 1; }
};

// The region of origin (x0, y0) and size w × h cut to an image of width × height.
PlaneRect RegionRect(int x0, int y0, int w, int h, int width, int height);
// The rectangle grown by margin on every side, cut to the image.
PlaneRect GrowRect(const PlaneRect& rect, int margin, int width, int height);

// The kernels below work on planes of at least width × height (the image) and layer planes
// indexed relative to (originX, originY). Taps outside the image are skipped, never clamped.

// One step of the à trous scheme with the 5 × 5 kernel at spacing d: over rect, layer =
// input − smooth, then input becomes smooth. Only kernel entries above 0 take part, and every tap
// reads the previous smoothing. work is scratch.
void ComputeLayerDefault(T2dArrays& input, T2dArrays& work, T2dArrays& layer, int width, int height,
                         const PlaneRect& rect, int originX, int originY,
                         const WaveletKernel& kernel, int d);

// The same step with the separable Gaussian g[-10..10] (g[i + 10]) used out to radius. The row
// pass covers the rect grown by radius × d vertically, so the column pass never reads a row the
// row pass left unwritten.
void ComputeLayerGaussian(T2dArrays& input, T2dArrays& work, T2dArrays& layer, int width,
                          int height, const PlaneRect& rect, int originX, int originY,
                          const float* g, int radius, int d);

// result = input + Σ weight(n) × layer(n) over rect, result and layers origin-relative;
// a null layer is disabled and left out.
void RecombineLayers(const T2dArrays& input,
                     const std::array<const T2dArrays*, kLayerCount>& layers,
                     const std::array<double, kLayerCount>& weights, T2dArrays& result,
                     const PlaneRect& rect, int originX, int originY);

// How the wavelet input planes are filled from the stack.
struct WaveletInputMode {
  bool Colour = false;
  bool Lrgb = false;
  const T2dArrays* Luminance = nullptr;  // LRGB luminance plane taken as it is, when set
  float WeightR = 0.299f, WeightG = 0.587f, WeightB = 0.114f;
  int RedShiftX = 0, RedShiftY = 0, BlueShiftX = 0, BlueShiftY = 0;
};

// Fills the input planes (0 red, 1 green / mono / luminance, 2 blue) over rect from the stack's
// R, G, B planes. Red and blue read at their shifted positions; a shifted read outside the image
// gives 0, so the planes never keep samples of an earlier use.
void PrepareWaveletInput(const std::array<T2dArrays, 3>& stack, const WaveletInputMode& mode,
                         std::array<T2dArrays*, 3> input, int width, int height,
                         const PlaneRect& rect);

}  // namespace kalvinor
