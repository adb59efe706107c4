// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/colour_actions.h"

#include <algorithm>

#include "common/ui_port.h"
#include "enhance/colour_balance.h"
#include "enhance/wavelet_kernels.h"

namespace kalvinor {

Status AutobalancebuttonClick(WaveletStage& stage, Session& session, WaveletControls& controls) {
  // The first render fills stage.Histograms from the current offsets. If it fails, the status is
  // returned before any slider changes.
  if (Status status = stage.Layer1sliderChanged(session, controls); !status.ok()) return status;
  // The histograms were measured with these red and blue offsets, and AutoBalance adds its
  // correction to them.
  const BalanceOffsets offsets =
      AutoBalance(stage.Histograms, controls.RedSlider, controls.blueslider);
  controls.RedSlider = offsets.Red;
  controls.GreenSlider = offsets.Green;
  controls.blueslider = offsets.Blue;
  // This render only displays the new offsets; the balance is not recomputed from its result.
  return stage.Layer1sliderChanged(session, controls);
}

namespace {

// Stack pixels per frame pixel: the resample factor, 2 after drizzling.
double StackScale(const Session& session, const StackedImage& stack) {
  // The frame width is on the frames' scale and stack.Width on the stack's. For example, a
  // 1280-wide stack from 640-wide frames gives 2. A zero width on either side falls back to 1, so
  // there is no division by zero.
  const int frameWidth = session.Geometry.FrameWidth;
  return frameWidth > 0 && stack.Width > 0 ? double(stack.Width) / frameWidth : 1.0;
}

}  // namespace

ShiftArea FeatureShiftAreaOf(const Session& session, const StackedImage& stack) {
  // The feature centre and FFTSize are in frame pixels; FeatureShiftArea multiplies them by this
  // scale.
  return FeatureShiftArea(session.Geometry.AlignCentreX, session.Geometry.AlignCentreY,
                          session.Geometry.FFTSize, StackScale(session, stack));
}

ShiftArea RgbShiftAreaOf(const Session& session, const StackedImage& stack,
                         const WaveletControls& controls) {
  const RgbShiftRectangle& r = controls.RgbArea;
  // A drawn rectangle is already in stack pixels, so it is used without scaling.
  if (r.Defined()) return RectangleShiftArea(r.X0, r.Y0, r.X1, r.Y1);
  return FeatureShiftAreaOf(session, stack);
}

void PlaceFeatureAtStackPoint(Session& session, const StackedImage& stack, int x, int y) {
  const double scale = StackScale(session, stack);
  // Dividing by the scale takes stack pixels back to frame pixels, rounded by RoundEven. For
  // example, x 300 at scale 2 gives 150.
  session.Geometry.AlignCentreX = static_cast<int>(RoundEven(x / scale));
  session.Geometry.AlignCentreY = static_cast<int>(RoundEven(y / scale));
}

void MoveRgbShiftArea(Session& session, const StackedImage& stack, WaveletControls& controls, int x,
                      int y) {
  // Clamping first means the feature and the rectangle are both placed from a point inside the
  // stack. An empty stack clamps to 0.
  x = std::clamp(x, 0, std::max(0, stack.Width - 1));
  y = std::clamp(y, 0, std::max(0, stack.Height - 1));
  PlaceFeatureAtStackPoint(session, stack, x, y);
  controls.RgbArea = MovedShiftRectangle(controls.RgbArea, x, y, stack.Width, stack.Height);
}

Status RGBShifterClick(WaveletStage& stage, Session& session, WaveletControls& controls,
                       const ShiftArea& area, RgbShiftSpins& spins, UiPort* ui) {
  // The check comes before any search, so the spins and controls stay untouched for a mono stack.
  if (!controls.Colourstack) return "A mono stack has no colour planes to shift.";
  const StackedImage& stack = stage.Stack();
  ShiftProgress progress;
  if (ui)
    progress = [ui](int done, int total) {
      // EstimateRgbShift reports 2 × kColumns steps: the red search fills the first half and the
      // blue search the second, so the text switches at total / 2.
      ui->SetStatus(2, done <= total / 2 ? "Search Red " : "Search Blue ");
      ui->SetProgress(done, total);
    };
  const RgbShiftEstimate estimate =
      EstimateRgbShift(session.Stack.StackSum, stack.Width, stack.Height, area, progress);
  // On an error the spins and controls keep their previous values.
  if (!estimate.Error.empty()) return estimate.Error;
  spins = RgbShiftSpins::FromShifts(estimate.Red, estimate.Blue);
  spins.ApplyTo(controls);
  // The new shifts must reach the layers, so they are marked stale before the render rebuilds
  // them.
  stage.LayersStale = true;
  return stage.ProcessButtonClick(session, controls, ui);
}

}  // namespace kalvinor
