// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/source_reset.h"

namespace kalvinor {

void ResetToolsForNewSource(WaveletControls& controls, RenderTools& tools, ColourWeights& weights,
                            bool HoldWavelets, bool HoldContrastBrightness) {
  controls.RedSlider = controls.GreenSlider = controls.blueslider = 0;
  weights.BalanceR = weights.BalanceG = weights.BalanceB = 1;
  controls.RedShiftX = controls.RedShiftY = controls.BlueShiftX = controls.BlueShiftY = 0;
  controls.RgbArea = {};
  controls.Lumichannel = false;
  tools.Stretch.Reset();
  controls.Layercheckbox.fill(true);
  if (!HoldWavelets) controls.Layerslider.fill(10);
  if (HoldContrastBrightness) return;
  controls.ContrastSlider = 250;
  controls.BrightnessSlider = 0;
  // Setting the spin is a change only when it held another value: a curve drawn while it
  // stood at 1 stays.
  if (tools.Gamma1spin != 1) tools.Gamma1spinChange(1);
}

}  // namespace kalvinor
