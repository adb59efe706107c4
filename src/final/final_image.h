// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

#include "common/tiff_bitmap.h"

namespace kalvinor {

// Per-hue shifts of the advanced hue, saturation and lightness curves: entry k holds the shift
// at hue k / 10 degrees (0 = no change; each counts twice, as a slider step).
struct HueTables {
  static constexpr int kEntries = 3601;
  std::array<float, kEntries> Hue{}, Saturation{}, Lightness{};
};

// What the Final page does to the processed image: turn it by Angle degrees (clockwise on the
// screen) about the image centre or the user's, shift hue (degrees, wrapping round),
// saturation and lightness (8-bit steps), and flip it.
struct FinalAdjustments {
  double Angle = 0;  // RxSpinEdit4
  bool CentreSet = false;
  double CentreX = 0, CentreY = 0;  // the user's rotation centre, in pixels
  bool FlipX = false;               // columns reversed
  bool FlipY = false;               // rows reversed
  int Hue = 0;                      // HueSlider, -100..100
  int Saturation = 0;               // SaturationSlider, -50..50
  int Lightness = 0;                // Lightnessslider, -100..100
  HueTables Tables;

  bool ChangesColour() const;
};

// Bins 0..360 of the hues of the pixels brighter than 100 on the 8-bit scale.
using HueHistogram = std::array<int, 361>;

// The final picture on the 16-bit scale, the size of `source`: each pixel read at its turned
// position with bilinear weights (black where that falls outside the picture), its colour
// adjusted in the hexcone model, then the picture flipped; its view is each sample / 257
// rounded. With no angle and no colour change the samples pass unchanged. The page's 8-bit view,
// the 16-bit saves and the command line all come from this one computation, so what is saved is
// what the page shows.
void MakeFinalImage(const TTIFFBitMap& source, const FinalAdjustments& adjustments,
                    TTIFFBitMap& out, HueHistogram* histogram = nullptr);

// Where output pixel (x, y) of a w x h picture turned by `adjustments` reads its source.
void TurnedSource(const FinalAdjustments& adjustments, int w, int h, int x, int y, double& sx,
                  double& sy);

}  // namespace kalvinor
