// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <vector>

#include "enhance/tone_curve.h"

namespace kalvinor {

// The gamma table (read by the render, 30000 being the top of the stack's range) and the tone
// table (read by the tone operator) both have 32001 entries in 0..1.
inline constexpr int kToneTableSize = 32001;
inline constexpr int kAdjustBins = 1001;
using AdjustTable = std::array<float, kAdjustBins>;

// The gamma table of a curve on the 255 × 255 graph: input x over 0..30000, output 255 − y,
// columns the curve skips taking the value to their left, scaled so the largest entry is 1.
// Entries past 30000 repeat the top. A curve that never leaves output 0 gives all zeros.
std::vector<double> GammaTableFromCurve(const CubicBSpline& curve);

// The tone table of a curve on the 255 × 255 graph, input x over the whole 0..32000, built
// like the gamma table.
std::vector<double> ToneTableFromCurve(const CubicBSpline& curve);

// The power law T[i] = (i / 30000 + 0.000001)^(1 / gamma) of "Arcsin (overrules graph)".
// A gamma at or below 0 (or not a number) counts as 1.
std::vector<double> PowerGammaTable(double gamma);
double EffectiveGamma(double gamma);

// What the gamma graph draws for a power-law table: from (0, 255) through 251 points of the
// table, in graph pixels.
std::vector<CurvePoint> PowerCurvePolyline(const std::vector<double>& table);

// Histogram adjustment of the luminance histogram (bins 0..1000): the bins are cut in rounds at
// 1 / divisor of what is left, until a round removes at most 2.5 % of the pixels, then summed
// up and scaled so the last entry is 255. Always rising; an empty histogram gives the straight
// line. Each round that goes on removes more than 2.5 % of the total, so at most 40 run.
AdjustTable HistogramAdjustTable(const AdjustTable& histogram, double divisor);

}  // namespace kalvinor
