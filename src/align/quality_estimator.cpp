// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/quality_estimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "align/align_state.h"
#include "align/fft_workspace.h"
#include "align/quality_jpeg.h"
#include "align/quality_plugin.h"
#include "align/quality_spectrum.h"
#include "common/form_settings.h"
#include "common/session.h"
#include "common/ui_port.h"
#include "input/read_frame.h"

namespace kalvinor {

namespace {

int Round(double v) {
  return static_cast<int>(std::lrint(v));
}

}  // namespace

// Negative indices also fall through to Gradient.
QualityMethod QualityMethodFromIndex(int index) {
  return index >= 0 && index < static_cast<int>(kQualityMethods.size())
             ? static_cast<QualityMethod>(index)
             : QualityMethod::Gradient;
}

QualitySettings QualitySettingsFromForm(const FormSettings& form, const AlignControls& controls,
                                        const Session& session) {
  QualitySettings s;
  s.CentralHVS = controls.CentralHVS_Value;
  s.Method = QualityMethodFromIndex(form.QualityMethodCombo_ItemIndex);
  s.QualityFilter = form.QualityFilter_Value;
  s.QualFilterDX = form.QualFilterDX_Value;
  s.Compresfactor = form.Compresfactor_Value;
  s.Sampling.Colour = MeasuresLuminance(session, form.Colourstack_Checked);
  s.Sampling.WeightR = session.Weights.LumaWeightR;
  s.Sampling.WeightG = session.Weights.LumaWeightG;
  s.Sampling.WeightB = session.Weights.LumaWeightB;
  return s;
}

BandMarker QualityBandMarker(const QualitySettings& settings) {
  // Each control unit is 0.02 × 400 = 8 graph pixels, and the left edge counts from ring 1. The
  // defaults 12 and 5 give Left 88 and Width 40.
  return {Round((settings.QualityFilter - 1) * 0.02 * 400),
          Round(settings.QualFilterDX * 0.02 * 400)};
}

QualityEstimator::QualityEstimator(const QualitySettings& settings) : settings_(settings) {}

QualityEstimator::~QualityEstimator() = default;

bool QualityEstimator::Prepare(UiPort& ui) {
  // Non-plug-in methods need nothing loaded. A plug-in that is already held is kept, so repeated
  // calls load it only once.
  if (settings_.Method != QualityMethod::Plugin || plugin_) return true;
  plugin_ = QualityPlugin::Load(ui);
  // On failure Load has already told the user.
  return plugin_ != nullptr;
}

std::optional<double> QualityEstimator::Grade(FFTWorkspace& ws, float mean, const Bitmap24& window,
                                              bool bandOnly, UiPort& ui) {
  const int n = ws.Size();
  switch (settings_.Method) {
    case QualityMethod::Classic:
    case QualityMethod::Visual: {
      ws.ForwardFFT2D();
      // The profile is built from the transformed planes, so it must follow ForwardFFT2D.
      ws.BuildRadialProfile(ProfileMode(settings_.Method), Round(settings_.CentralHVS));
      const int a = Round(settings_.QualityFilter);
      // For the visual method the band reaches ring 60. With QualityFilter 12, b is 48, and the
      // band is clipped to rings 13..50.
      const int b =
          settings_.Method == QualityMethod::Visual ? 60 - a : Round(settings_.QualFilterDX);
      return SpectrumBandQuality(ws.RadialProfile(), MakeSpectrumBand(a, b), bandOnly);
    }
    case QualityMethod::Compress:
      // An encoder failure becomes a message and no grade, so the caller stops the run instead of
      // ranking a missing size.
      try {
        return static_cast<double>(JpegSizeQuality(window, Round(settings_.Compresfactor)));
      } catch (const QualityError& e) {
        NewMessagedlg(ui, "Error", std::string("Fatal Error: ") + e.what(), "", false, mbOK,
                      MsgKind::Error);
        return std::nullopt;
      }
    case QualityMethod::LocalContrast:
      // Only the spectrum methods transform the planes, so here the real plane still holds the
      // centred window.
      return LocalContrastQuality(ws.ReData(), n, mean);
    case QualityMethod::Gradient: {
      // The defaults give order 2 and weight Pix1 + Pix2 = 0 + 1 = 1.
      const int order = std::clamp(Round(settings_.FOMspin), 1, 5);
      return GradientQuality(ws.ReData(), n, window, settings_.Sampling, order,
                             GradientWeight(order, settings_.Pix), samples_, shrunk_);
    }
    case QualityMethod::Deviation:
      return DeviationQuality(ws.ReData(), n);
    case QualityMethod::Plugin:
      // Loads the plug-in here if Prepare was not called before the first frame.
      if (!Prepare(ui)) return std::nullopt;
      return plugin_->Estimate(window);
  }
  // Reached only for a value outside the listed methods.
  return std::nullopt;
}

void CopyWindowBitmap(const Bitmap24& frame, int left, int top, int side, Bitmap24& out) {
  out.Resize(side, side);
  // Zeroing first is what leaves cells outside the frame black; copied spans overwrite it.
  out.Fill(0);
  // Horizontal clip. With left −10, side 64 and frame width 100, columns 0..53 are copied into out
  // starting at column 10.
  const int x0 = std::max(left, 0), x1 = std::min(left + side, frame.Width());
  // A window wholly left or right of the frame stays black.
  if (x1 <= x0) return;
  for (int j = 0; j < side; ++j) {
    const int y = top + j;
    if (y < 0 || y >= frame.Height()) continue;
    std::memcpy(out.Row(j) + 3 * (x0 - left), frame.Row(y) + 3 * x0,
                3 * static_cast<size_t>(x1 - x0));
  }
}

}  // namespace kalvinor
