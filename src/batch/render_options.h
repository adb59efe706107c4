// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <string>

#include "batch/headless_ui.h"
#include "chain/workbench.h"
#include "common/status.h"
#include "enhance/colour_shift.h"

namespace kalvinor {

// How a batch run renders its result beyond the wavelet scheme: the gamma curve or power law,
// the balance offsets and the red and blue shift, each given or found as the window's buttons
// find them, so the run writes what the window shows for the same settings.
struct RenderOptions {
  std::string curve;                          // a ".kgs" gamma curve
  std::optional<double> gamma;                // or the power law of this gamma
  std::optional<std::array<int, 3>> balance;  // RedSlider, GreenSlider, blueslider
  bool autoBalance = false;
  std::optional<RgbShiftSpins> rgbShift;  // as the spins show them
  bool autoRgbShift = false;
};

// --curve, --gamma, --balance and --rgb-shift.
bool IsRenderOption(const std::string& name);
// Reads the value of one of them; the reason when it is not one the option takes.
Status ParseRenderOption(const std::string& name, const std::string& value, RenderOptions& options);

// Before the run: the curve (read whole before anything changes), gamma, offsets and shifts.
Status ApplyRenderOptions(const RenderOptions& options, Workbench& bench);
// After the stack was processed, before the whole image is: the shift estimate, then the
// automatic balance of the image that shift makes.
Status FindRenderOptions(const RenderOptions& options, Workbench& bench, HeadlessUi& ui);

}  // namespace kalvinor
