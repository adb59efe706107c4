// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/colour_shift.h"

#include <algorithm>
#include <cstdlib>

#include "enhance/wavelet_kernels.h"

namespace kalvinor {

namespace {

// Squared differences between the reference box and the moved plane's box offset by (dx, dy).
// Nothing is bounds-checked here, so the box plus the offset must lie inside both planes, which
// FitShiftArea ensures.
double SquaredDifference(const T2dArrays& reference, const T2dArrays& moved, const ShiftArea& a,
                         int dx, int dy) {
  double total = 0;
  // For example, HalfWidth 16 gives 33 columns: eight blocks of four, with the last column added
  // to s[0].
  const int count = 2 * a.HalfWidth + 1;
  for (int l = -a.HalfHeight; l <= a.HalfHeight; ++l) {
    const float* r = reference.Row(a.CentreY + l) + (a.CentreX - a.HalfWidth);
    const float* m = moved.Row(a.CentreY + l + dy) + (a.CentreX - a.HalfWidth + dx);
    // Four running sums let the additions overlap; the order is fixed, so ties stay exact.
    double s[4] = {0, 0, 0, 0};
    int k = 0;
    for (; k + 4 <= count; k += 4)
      for (int j = 0; j < 4; ++j) {
        const double d = double(r[k + j]) - m[k + j];
        s[j] += d * d;
      }
    for (; k < count; ++k) {
      const double d = double(r[k]) - m[k];
      s[0] += d * d;
    }
    // The four sums are always combined in the same pairing, so equal inputs give equal totals.
    total += (s[0] + s[1]) + (s[2] + s[3]);
  }
  return total;
}

// Scans dx outside, dy inside, replacing the best only by a strictly smaller sum, and reports
// each finished dx as step done + 1 of total.
PixelShift Search(const T2dArrays& reference, const T2dArrays& moved, const ShiftArea& area,
                  const ShiftProgress& progress, int done, int total) {
  PixelShift best;
  // The search starts from zero shift, so another shift wins only with a strictly smaller sum. On
  // ties (0, 0) or the earlier shift in the dx-then-dy order is kept.
  double least = SquaredDifference(reference, moved, area, 0, 0);
  for (int dx = -kShiftSearch; dx <= kShiftSearch; ++dx) {
    for (int dy = -kShiftSearch; dy <= kShiftSearch; ++dy) {
      const double ssd = SquaredDifference(reference, moved, area, dx, dy);
      if (ssd < least) {
        least = ssd;
        best = {dx, dy};
      }
    }
    // done continues from the start it was given. The blue search starts at kColumns and reports
    // kColumns + 1 up to 2 × kColumns.
    if (progress) progress(++done, total);
  }
  return best;
}

// Number of dx positions scanned; for example, a search of ±5 gives 11.
constexpr int kColumns = 2 * kShiftSearch + 1;

}  // namespace

ShiftArea FeatureShiftArea(int AlignCentreX, int AlignCentreY, int FFTSize, double scale) {
  // A zero, negative or NaN scale counts as 1.
  if (!(scale > 0)) scale = 1;
  ShiftArea area;
  area.CentreX = static_cast<int>(RoundEven(AlignCentreX * scale));
  area.CentreY = static_cast<int>(RoundEven(AlignCentreY * scale));
  // FFTSize / 2 is integer division before scaling. For example, FFTSize 32 at scale 2 gives 32,
  // capped at kMaxShiftHalf.
  area.HalfWidth = area.HalfHeight =
      static_cast<int>(std::min(RoundEven(FFTSize / 2 * scale), double(kMaxShiftHalf)));
  return area;
}

ShiftArea RectangleShiftArea(int x0, int y0, int x1, int y1) {
  // Integer halves: corners (10, 20) and (31, 40) give centre (20, 30) with half-sizes 10 and 10.
  return {(x0 + x1) / 2, (y0 + y1) / 2, std::abs(x1 - x0) / 2, std::abs(y1 - y0) / 2};
}

RgbShiftRectangle DrawnShiftRectangle(int x0, int y0, int x1, int y1, int width, int height) {
  // Without an image, the default rectangle is returned.
  if (width < 1 || height < 1) return {};
  x0 = std::clamp(x0, 0, width - 1);
  x1 = std::clamp(x1, 0, width - 1);
  y0 = std::clamp(y0, 0, height - 1);
  y1 = std::clamp(y1, 0, height - 1);
  const RgbShiftRectangle drawn{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1),
                                std::max(y0, y1)};
  // A span under 2 pixels in either direction, such as a bare click, gives the default rectangle.
  if (drawn.X1 - drawn.X0 < 2 || drawn.Y1 - drawn.Y0 < 2) return {};
  return drawn;
}

RgbShiftRectangle MovedShiftRectangle(const RgbShiftRectangle& rectangle, int x, int y, int width,
                                      int height) {
  if (!rectangle.Defined()) return rectangle;
  const int w = rectangle.X1 - rectangle.X0, h = rectangle.Y1 - rectangle.Y0;
  // The size is kept and the rectangle is centred on (x, y), then pushed back inside. For example,
  // w 40 and x 10 give left 0 and right 40.
  const int left = std::clamp(x - w / 2, 0, std::max(0, width - 1 - w));
  const int top = std::clamp(y - h / 2, 0, std::max(0, height - 1 - h));
  return {left, top, left + w, top + h};
}

std::string FitShiftArea(ShiftArea& area, int width, int height) {
  ShiftArea fitted = area;
  // The box plus the search margin must stay within 0..width-1. For example, width 100, CentreX
  // 10, kShiftSearch 5 and HalfWidth 16 give min(16, 84, 5) = 5.
  fitted.HalfWidth = std::min(
      {area.HalfWidth, width - 1 - kShiftSearch - area.CentreX, area.CentreX - kShiftSearch});
  fitted.HalfHeight = std::min(
      {area.HalfHeight, height - 1 - kShiftSearch - area.CentreY, area.CentreY - kShiftSearch});
  // A centre closer than kShiftSearch + 1 to an edge leaves no box. The area is left unchanged and
  // the reason is returned.
  if (fitted.HalfWidth < 1 || fitted.HalfHeight < 1)
    return "The area lies too close to the image edge: the search needs " +
           std::to_string(kShiftSearch + 1) + " pixels around it.";
  area = fitted;
  return {};
}

PixelShift EstimateShift(const T2dArrays& reference, const T2dArrays& moved,
                         const ShiftArea& area) {
  // No progress is reported; the total of one search is passed only to keep the signature.
  return Search(reference, moved, area, {}, 0, kColumns);
}

RgbShiftEstimate EstimateRgbShift(const std::array<T2dArrays, 3>& planes, int width, int height,
                                  ShiftArea area, const ShiftProgress& progress) {
  RgbShiftEstimate result;
  // All three planes are checked before fitting, so Search never reads past a plane.
  for (const T2dArrays& plane : planes)
    if (plane.Columns() < width || plane.Rows() < height) {
      result.Error = "The colour planes are smaller than the image.";
      return result;
    }
  result.Error = FitShiftArea(area, width, height);
  if (!result.Error.empty()) return result;
  // Green is the reference for both searches; red reports the first half of the steps and blue the
  // second.
  result.Red = Search(planes[1], planes[0], area, progress, 0, 2 * kColumns);
  result.Blue = Search(planes[1], planes[2], area, progress, kColumns, 2 * kColumns);
  return result;
}

RgbShiftSpins RgbShiftSpins::FromShifts(PixelShift red, PixelShift blue) {
  // The x components are negated and y is kept. For example, red found at (2, -1) gives spins -2
  // and -1.
  return {-red.x, red.y, -blue.x, blue.y};
}

void RgbShiftSpins::ApplyTo(WaveletControls& controls) const {
  controls.RedShiftX = Red().x;
  controls.RedShiftY = Red().y;
  controls.BlueShiftX = Blue().x;
  controls.BlueShiftY = Blue().y;
}

}  // namespace kalvinor
