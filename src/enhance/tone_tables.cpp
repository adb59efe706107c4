// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/tone_tables.h"

#include <algorithm>
#include <cmath>

#include "enhance/wavelet_kernels.h"

namespace kalvinor {

namespace {

constexpr double kUnset = -1;
// Far below one 16-bit step: a curve whose top is lower lies at output 0, and what the spline's
// rounding left there must not be scaled up to 1.
constexpr double kLeastTop = 1e-9;

// Samples the curve into table[0..lastColumn] by its x, so the table follows the drawn shape
// however unevenly the points lie; the last sample to land on an entry wins.
std::vector<double> SampleCurve(const CubicBSpline& curve, int samples, int lastColumn,
                                double highest) {
  std::vector<double> table(kToneTableSize, kUnset);
  for (int i = 0; i <= samples; ++i) {
    const CurvePoint p = curve.At(double(i) / samples);
    const double column = std::clamp(RoundEven(p.x * lastColumn / 255.0), 0.0, double(lastColumn));
    const double value = std::clamp((255.0 - p.y) / 255.0, 0.0, highest);
    table[static_cast<int>(column)] = value;
  }
  // Skipped entries keep the value to their left, and stay 0 while the curve has not risen.
  bool risen = false;
  for (size_t k = 0; k < table.size(); ++k) {
    if (table[k] == kUnset)
      table[k] = risen ? table[k - 1] : 0.0;
    else if (table[k] > 0)
      risen = true;
  }
  const double top = *std::max_element(table.begin(), table.end());
  for (double& v : table) v = top > kLeastTop ? v / top : 0.0;
  return table;
}

}  // namespace

std::vector<double> GammaTableFromCurve(const CubicBSpline& curve) {
  return SampleCurve(curve, 60000, 30000, 1.0);
}

std::vector<double> ToneTableFromCurve(const CubicBSpline& curve) {
  // Overshoot above the graph is kept until the scaling, so the table still ends at 1.
  return SampleCurve(curve, 64000, kToneTableSize - 1, HUGE_VAL);
}

double EffectiveGamma(double gamma) {
  return gamma > 0 ? gamma : 1.0;
}

std::vector<double> PowerGammaTable(double gamma) {
  const double exponent = 1.0 / EffectiveGamma(gamma);
  std::vector<double> table(kToneTableSize);
  for (int i = 0; i < kToneTableSize; ++i) table[i] = std::pow(i / 30000.0 + 0.000001, exponent);
  return table;
}

std::vector<CurvePoint> PowerCurvePolyline(const std::vector<double>& table) {
  std::vector<CurvePoint> line{{0, 255}};
  if (table.size() < kToneTableSize) return line;
  for (int k = 0; k <= 250; ++k)
    line.push_back({RoundEven(0.004 * k * 255),
                    255 - RoundEven(table[static_cast<int>(RoundEven(120.0 * k))] * 255)});
  return line;
}

AdjustTable HistogramAdjustTable(const AdjustTable& histogram, double divisor) {
  std::array<double, kAdjustBins> bins;
  double total = 0;
  for (int b = 0; b < kAdjustBins; ++b) total += bins[b] = std::max(0.0, double(histogram[b]));
  AdjustTable table{};
  if (!(total > 0) || !std::isfinite(total)) {
    for (int b = 0; b < kAdjustBins; ++b) table[b] = static_cast<float>(b / 1000.0 * 255.0);
    return table;
  }
  // Below 1 the ceiling would lie above every bin anyway.
  const double d = divisor >= 1 ? divisor : 1.0;
  const double allowance = 0.025 * total;
  for (;;) {
    double left = 0;
    for (double b : bins) left += b;
    const double ceiling = left / d;
    double removed = 0;
    for (double& b : bins)
      if (b > ceiling) {
        removed += b - ceiling;
        b = ceiling;
      }
    if (removed <= allowance) break;
  }
  for (int b = 1; b < kAdjustBins; ++b) bins[b] += bins[b - 1];
  for (int b = 0; b < kAdjustBins; ++b)
    table[b] = static_cast<float>(bins[b] / bins[kAdjustBins - 1] * 255.0);
  return table;
}

}  // namespace kalvinor
