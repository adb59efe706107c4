// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <functional>
#include <string>

#include "common/t2d_arrays.h"
#include "enhance/wavelet_controls.h"

namespace kalvinor {

// A whole-pixel displacement: a plane shifted by (x, y) is read at (x + sx, y + sy).
struct PixelShift {
  int x = 0, y = 0;
  bool operator==(const PixelShift&) const = default;
};

// The square or rectangle the shift estimate compares: centre and half widths.
struct ShiftArea {
  int CentreX = 0, CentreY = 0, HalfWidth = 0, HalfHeight = 0;
};

inline constexpr int kShiftSearch = 30;  // candidates -30..30 on each axis
inline constexpr int kMaxShiftHalf = 128;

// The area around the alignment feature: half side FFTSize / 2, both scaled by the stack's
// resample factor (2 after drizzling), the half side at most 128.
ShiftArea FeatureShiftArea(int AlignCentreX, int AlignCentreY, int FFTSize, double scale);
// The area of a rectangle the user drew, corners in any order.
ShiftArea RectangleShiftArea(int x0, int y0, int x1, int y1);
// The rectangle dragged from (x0, y0) to (x1, y1), corners cut to the width × height image
// and put in order; none when it is too thin to have an area (under 2 pixels on a side).
RgbShiftRectangle DrawnShiftRectangle(int x0, int y0, int x1, int y1, int width, int height);
// The drawn rectangle moved, keeping its size, so that its centre lies at (x, y) as far as the
// image allows.
RgbShiftRectangle MovedShiftRectangle(const RgbShiftRectangle& rectangle, int x, int y, int width,
                                      int height);
// Shrinks the area so that it and the whole search around it lie inside the image. Returns ""
// or, when the centre lies within the search distance of an edge, the reason.
std::string FitShiftArea(ShiftArea& area, int width, int height);

// The candidate in -30..30 on both axes with the smallest sum of squared differences between
// reference(x, y) and moved(x + dx, y + dy) over the area; ties keep the candidate met first,
// scanning dx, then dy, from (0, 0). The area must have passed FitShiftArea.
PixelShift EstimateShift(const T2dArrays& reference, const T2dArrays& moved, const ShiftArea& area);

// Progress of the estimate: columns dx done of the total, for red and then blue.
using ShiftProgress = std::function<void(int done, int total)>;

struct RgbShiftEstimate {
  PixelShift Red, Blue;
  std::string Error;  // "" when the estimate ran
};

// "Оценить": red and blue against green over the area, each plane [x][y] of width × height.
// A mono stack has nothing to estimate; the window does not offer it there.
RgbShiftEstimate EstimateRgbShift(const std::array<T2dArrays, 3>& planes, int width, int height,
                                  ShiftArea area, const ShiftProgress& progress = {});

// The shift spins show the x components negated, so that a positive value moves the plane's
// image right (x) or up (y).
struct RgbShiftSpins {
  int RDXSpin = 0, RdySpin = 0, BDXspin = 0, BDYSpin = 0;

  static RgbShiftSpins FromShifts(PixelShift red, PixelShift blue);
  PixelShift Red() const { return {-RDXSpin, RdySpin}; }
  PixelShift Blue() const { return {-BDXspin, BDYSpin}; }
  // The read offsets the wavelet input takes; the layers must then be rebuilt.
  void ApplyTo(WaveletControls& controls) const;
};

}  // namespace kalvinor
