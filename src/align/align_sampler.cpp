// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/align_sampler.h"

#include <cmath>

#include "input/read_frame.h"
#include "common/form_settings.h"
#include "common/session.h"

namespace kalvinor {

namespace {

// Builds the calibration alignment applies. The dark frame is used only when Usedarkframe is
// checked and Rawdark is not, and with colour processing it is mixed with the same luma weights as
// Plain. The bias is rounded to the nearest integer, with halves going to even, so 50.5 gives 50.
CalibrationUse AlignCalibration(bool colour, const Session& s, const AlignControls& controls) {
  CalibrationUse use;
  use.dark = controls.Usedarkframe_Checked && !s.Calibration.Rawdark_Checked;
  if (colour) use.mix = {s.Weights.LumaWeightR, s.Weights.LumaWeightG, s.Weights.LumaWeightB};
  use.blurbox = controls.Blurbox_Checked;
  use.bias = std::nearbyint(controls.Bias_Value);
  return use;
}

}  // namespace

// The calibrator is sized to the working bitmap, so it reads the dark frame at frame coordinates.
AlignSampler::AlignSampler(const Session& session, const FormSettings& settings,
                           const AlignControls& controls)
    : colour_(MeasuresLuminance(session, settings.Colourstack_Checked)),
      wR_(session.Weights.LumaWeightR),
      wG_(session.Weights.LumaWeightG),
      wB_(session.Weights.LumaWeightB),
      calibrator_(session.Calibration, AlignCalibration(colour_, session, controls),
                  session.Frame.WorkingBitmap.Width(), session.Frame.WorkingBitmap.Height()) {}

}  // namespace kalvinor
