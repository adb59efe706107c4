// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>

#include "enhance/tone_curve.h"
#include "final/final_image.h"

namespace kalvinor {

// The advanced hue, saturation and lightness curves: hue 0..360 across, 0..100 downwards, 50
// meaning no change, starting flat through a point every 45 degrees. Hue wraps round, so each
// curve's ends keep one height. The hue curve takes hold of a point within 10 pixels, the others
// within 15.
struct HueCurves {
  static constexpr double kWidth = 360, kHeight = 100, kLevel = 50;
  HueCurves();

  SplineCurve Hue, Saturation, Lightness;

  void Reset();
  HueTables Tables() const;
};

// The shift table of one curve: entry k = 50 - y of the curve at hue k / 10. The curve is read
// by hue, not by its spline parameter, so a point set at a hue shifts that hue however unevenly
// the points lie.
std::array<float, HueTables::kEntries> CurveTable(const SplineCurve& curve);

// The hue, before any adjustment, of the source pixel shown at (x, y) of the unturned final
// picture (the flips undone): what the per-hue tables are looked up by. None while the picture
// is turned, outside it, or where the pixel is too dark (every sample below 100) to have a
// meaningful hue.
std::optional<double> ShownHue(const TTIFFBitMap& source, const FinalAdjustments& adjustments,
                               int x, int y);

}  // namespace kalvinor
