// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

#include "common/session.h"
#include "enhance/histogram_stretch.h"
#include "enhance/tone_curve.h"
#include "enhance/tone_operator.h"

namespace kalvinor {

// What the histogram, gamma and tone tools hand the render, with the curves behind the tables.
// The window's tool windows and a batch run both edit one of these, so a batch result equals
// what the window renders for the same settings.
struct RenderTools {
  RenderTools();  // the start-up tables: both curves at their defaults

  SplineCurve GammaCurve = MakeTonalCurve();
  double Gamma1spin = 1;
  std::vector<double> GammaTable;  // T[0..32000], from the curve or the power law
  bool PowerLawRules = false;      // the power law of Gamma1spin made GammaTable, not the curve
  HistogramStretch Stretch;
  SplineCurve ToneCurve = MakeTonalCurve();
  std::vector<double> ToneTable;  // U[0..32000], from the tone curve
  ToneControls Tone;

  // The gamma curve was edited, reset or loaded.
  void GammaCurveChanged();
  // "Arcsin (overrules graph)": the power law replaces the curve's table until its next edit.
  void Gamma1spinChange(double gamma);
  void ToneCurveChanged();
  // The box was just toggled; switching it off puts the power law of Gamma1spin back.
  void ActiveTonemapClick();
};

// The tone operator of one render, or none while tone mapping is off (and in LRGB mode, which
// has none). It reads the session's histogram adjustment table and the tools' tone table, so
// it must not outlive either.
std::optional<ToneOperator> MakeToneOperator(const RenderTools& tools, const Session& session,
                                             bool lrgb);

// RxSpinEdit5Change: the histogram adjustment table of the last stack, rebuilt with the
// intensity's divisor.
void RebuildAdjustTable(const RenderTools& tools, Session& session);

}  // namespace kalvinor
