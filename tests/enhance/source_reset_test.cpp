// SPDX-License-Identifier: GPL-3.0-or-later
// What a newly opened source resets on the Wavelets page and in its tools.
#include <gtest/gtest.h>

#include "enhance/source_reset.h"
#include "enhance/tone_tables.h"

namespace kalvinor {
namespace {

// Each of these controls, tools and weights is moved off its default, so any value that a reset
// puts back shows up as a difference. The constructor also checks that the dragged and released
// range has switched the stretch on.
struct Edited {
  WaveletControls controls;
  RenderTools tools;
  ColourWeights weights;

  Edited() {
    controls.Layerslider = {20, 0, 30, 10, 5, 40};
    controls.Layercheckbox = {false, true, false, true, true, false};
    controls.ContrastSlider = 400;
    controls.BrightnessSlider = -100;
    controls.RedSlider = 12;
    controls.GreenSlider = -3;
    controls.blueslider = 30;
    controls.RedShiftX = 2;
    controls.BlueShiftY = -1;
    controls.RgbArea = {10, 10, 60, 40};
    controls.Lumichannel = true;
    weights.BalanceR = 0.8f;
    weights.BalanceB = 1.4f;
    tools.Gamma1spinChange(2);
    tools.Stretch.SliderDragged(256, 768);
    tools.Stretch.SliderReleased();
    EXPECT_TRUE(tools.Stretch.Stretch());
  }
};

// The body runs once with both holds off and once with both on. Each check must pass both times,
// so the colour sliders, shifts, RGB area, luminance channel, balance weights, layer checkboxes
// and stretch are cleared whatever is held.
TEST(SourceReset, ClearsTheColourToolsAndTheStretchWhateverIsHeld) {
  for (bool hold : {false, true}) {
    Edited e;
    // The two trailing flags are the wavelet hold and then the contrast hold, in the same order as
    // the next test's Case.
    ResetToolsForNewSource(e.controls, e.tools, e.weights, hold, hold);
    const WaveletControls defaults;
    EXPECT_EQ(e.controls.RedSlider, 0);
    EXPECT_EQ(e.controls.GreenSlider, 0);
    EXPECT_EQ(e.controls.blueslider, 0);
    EXPECT_EQ(e.controls.RedShiftX, 0);
    EXPECT_EQ(e.controls.BlueShiftY, 0);
    EXPECT_FALSE(e.controls.RgbArea.Defined());
    EXPECT_FALSE(e.controls.Lumichannel);
    EXPECT_EQ(e.weights.BalanceR, 1);
    EXPECT_EQ(e.weights.BalanceB, 1);
    EXPECT_EQ(e.controls.Layercheckbox, defaults.Layercheckbox);
    EXPECT_EQ(e.tools.Stretch.StretchLow, 0);
    EXPECT_EQ(e.tools.Stretch.StretchHigh, 255);
    EXPECT_EQ(e.tools.Stretch.BaseHigh, 255);
    EXPECT_EQ(e.tools.Stretch.MaxPosition, HistogramStretch::kScale);
    EXPECT_EQ(e.tools.Stretch.Hivalspin, 255);
  }
}

// All four hold combinations are tried. The layer sliders follow only the wavelet hold. Contrast,
// brightness and gamma follow only the contrast hold: 400, -100 and 2 are the values Edited set,
// and 250, 0 and 1 are the values expected after a reset.
TEST(SourceReset, WeightsContrastBrightnessAndGammaUnlessHeld) {
  struct Case {
    bool holdWavelets, holdContrast;
  } const cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  const WaveletControls defaults;
  for (const Case& c : cases) {
    Edited e;
    // A second Edited built the same way supplies the layer values a held reset must keep.
    const Edited before;
    ResetToolsForNewSource(e.controls, e.tools, e.weights, c.holdWavelets, c.holdContrast);
    EXPECT_EQ(e.controls.Layerslider,
              c.holdWavelets ? before.controls.Layerslider : defaults.Layerslider);
    EXPECT_EQ(e.controls.ContrastSlider, c.holdContrast ? 400 : 250);
    EXPECT_EQ(e.controls.BrightnessSlider, c.holdContrast ? -100 : 0);
    EXPECT_EQ(e.tools.Gamma1spin, c.holdContrast ? 2 : 1);
    EXPECT_EQ(e.tools.GammaTable, PowerGammaTable(c.holdContrast ? 2 : 1));
    // The power law is in charge after every reset, even when a held gamma of 2 is kept.
    EXPECT_TRUE(e.tools.PowerLawRules);
  }
}

// The curve is drawn while the gamma spin stands at 1. An unheld reset then leaves the table
// identical and the power law still not in charge, so the reset does not overwrite a drawn curve
// with the flat power table.
TEST(SourceReset, ACurveDrawnWhileTheSpinStoodAtOneStays) {
  RenderTools tools;
  tools.GammaCurve.Move(1, 128, 64);
  tools.GammaCurveChanged();
  const std::vector<double> drawn = tools.GammaTable;
  WaveletControls controls;
  ColourWeights weights;
  ResetToolsForNewSource(controls, tools, weights, false, false);
  EXPECT_EQ(tools.GammaTable, drawn);
  EXPECT_FALSE(tools.PowerLawRules);
}

}  // namespace
}  // namespace kalvinor
