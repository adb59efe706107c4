// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/render_tools.h"

#include "enhance/tone_tables.h"

namespace kalvinor {

RenderTools::RenderTools() {
  // Building both tables here means GammaTable and ToneTable are filled before any render.
  GammaCurveChanged();
  ToneCurveChanged();
}

void RenderTools::GammaCurveChanged() {
  // Any curve edit takes the table back from the power law.
  GammaTable = GammaTableFromCurve(GammaCurve.Spline());
  PowerLawRules = false;
}

void RenderTools::Gamma1spinChange(double gamma) {
  // The spin keeps EffectiveGamma's value, not the raw input.
  Gamma1spin = EffectiveGamma(gamma);
  GammaTable = PowerGammaTable(Gamma1spin);
  PowerLawRules = true;
}

void RenderTools::ToneCurveChanged() {
  ToneTable = ToneTableFromCurve(ToneCurve.Spline());
}

void RenderTools::ActiveTonemapClick() {
  Tone.ActiveTonemapClick();
  // Switching off rebuilds the power-law table even when the curve had made it, so PowerLawRules
  // ends true.
  if (!Tone.ActiveTonemap) Gamma1spinChange(Gamma1spin);
}

std::optional<ToneOperator> MakeToneOperator(const RenderTools& tools, const Session& session,
                                             bool lrgb) {
  // There is no operator while tone mapping is off or in LRGB mode.
  if (!tools.Tone.ActiveTonemap || lrgb) return std::nullopt;
  const StackStatistics& stats = session.Stack.StackStats;
  const ToneMeans means{stats.MeanRed, stats.MeanGreen, stats.MeanBlue, stats.MeanLum};
  // The operator is built in place inside the optional from the prepared parameters, the session's
  // adjustment table and the tools' tone table.
  return std::optional<ToneOperator>(std::in_place, PrepareToneParameters(tools.Tone, means),
                                     session.Stack.StackEqualizeTable, tools.ToneTable);
}

void RebuildAdjustTable(const RenderTools& tools, Session& session) {
  session.Stack.StackEqualizeTable =
      HistogramAdjustTable(session.Stack.StackHistogram, tools.Tone.RxSpinEdit8);
}

}  // namespace kalvinor
