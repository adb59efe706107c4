// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/colour_actions.h"

#include "common/ui_port.h"
#include "enhance/colour_balance.h"

namespace kalvinor {

Status AutobalancebuttonClick(WaveletStage& stage, Session& session, WaveletControls& controls) {
  if (Status status = stage.Layer1sliderChanged(session, controls); !status.ok()) return status;
  const BalanceOffsets offsets =
      AutoBalance(stage.Histograms, controls.RedSlider, controls.blueslider);
  controls.RedSlider = offsets.Red;
  controls.GreenSlider = offsets.Green;
  controls.blueslider = offsets.Blue;
  return stage.Layer1sliderChanged(session, controls);
}

ShiftArea FeatureShiftAreaOf(const Session& session, const StackedImage& stack) {
  const int frameWidth = session.Geometry.FrameWidth;
  const double scale = frameWidth > 0 && stack.Width > 0 ? double(stack.Width) / frameWidth : 1.0;
  return FeatureShiftArea(session.Geometry.AlignCentreX, session.Geometry.AlignCentreY,
                          session.Geometry.FFTSize, scale);
}

Status RGBShifterClick(WaveletStage& stage, Session& session, WaveletControls& controls,
                       const ShiftArea& area, RgbShiftSpins& spins, UiPort* ui) {
  if (!controls.Colourstack) return "A mono stack has no colour planes to shift.";
  const StackedImage& stack = stage.Stack();
  ShiftProgress progress;
  if (ui)
    progress = [ui](int done, int total) {
      ui->SetStatus(2, done <= total / 2 ? "Search Red " : "Search Blue ");
      ui->SetProgress(done, total);
    };
  const RgbShiftEstimate estimate =
      EstimateRgbShift(session.Stack.StackSum, stack.Width, stack.Height, area, progress);
  if (!estimate.Error.empty()) return estimate.Error;
  spins = RgbShiftSpins::FromShifts(estimate.Red, estimate.Blue);
  spins.ApplyTo(controls);
  stage.LayersStale = true;
  return stage.ProcessButtonClick(session, controls, ui);
}

}  // namespace kalvinor
