// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

#include "common/status.h"
#include "common/tiff_bitmap.h"
#include "stack/resample_filters.h"

namespace kalvinor {

// A crop in picture pixels; empty when it holds no pixel.
struct CropRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
};

// The rectangle between two corners given in either order (both included), clipped to a
// width x height picture, so a crop drawn before a restack at a smaller size still fits.
CropRect CropBetween(int x0, int y0, int x1, int y1, int width, int height);

// The part of `source` inside `crop` (clipped to it again); an empty crop copies the whole.
void CropImage(const TTIFFBitMap& source, CropRect crop, TTIFFBitMap& out);

// The resize window's factors, "10%" .. "200%", as single-precision values.
inline constexpr std::array<float, 7> kResizeFactors{0.1f, 0.25f, 0.5f, 0.75f, 1.f, 1.5f, 2.f};

// A side resized by `factor`: the nearest whole number (ties to even), at least 1.
int ResizedSide(int side, float factor);

// The resize window around a width x height picture: 120 and 60 wider and higher, at least
// 670 x 390, at most the screen less 100 each way (a larger picture scrolls inside).
struct WindowSize {
  int width = 0, height = 0;
};
WindowSize ResizeWindowSize(int width, int height, int screenWidth, int screenHeight);

// `source` resized by `factor` with the kernel; the view follows the 16-bit samples.
Status ResizeImage(const TTIFFBitMap& source, float factor, const ResampleFilter& filter,
                   TTIFFBitMap& out);

// The 8-bit view of the 16-bit samples: each sample / 257, rounded.
void RefreshView(TTIFFBitMap& image);

}  // namespace kalvinor
