// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/session.h"
#include "enhance/render_tools.h"
#include "enhance/wavelet_controls.h"

namespace kalvinor {

// What the Wavelets page and its tools start from when a source is opened: no balance offsets,
// factors, shifts or drawn shift area, no luminance channel, the whole histogram range, all six
// layers on; the layer weights unless HoldWavelets, and contrast, brightness and the power-law
// gamma unless HoldContrastBrightness.
void ResetToolsForNewSource(WaveletControls& controls, RenderTools& tools, ColourWeights& weights,
                            bool HoldWavelets, bool HoldContrastBrightness);

}  // namespace kalvinor
