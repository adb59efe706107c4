// SPDX-License-Identifier: GPL-3.0-or-later
#include "final/hue_curves.h"

#include <algorithm>
#include <vector>

#include "enhance/colour_hsv.h"

namespace kalvinor {

namespace {

constexpr int kSamplesPerGap = 64;  // spline samples between neighbouring points
constexpr uint16_t kDarkest = 100;  // 16-bit value below which a pixel shows no hue

SplineCurve FlatCurve(double pickReach) {
  std::vector<CurvePoint> points;
  for (int hue = 0; hue <= HueCurves::kWidth; hue += 45)
    points.push_back({double(hue), HueCurves::kLevel});
  SplineCurve curve(HueCurves::kWidth, HueCurves::kHeight, points);
  curve.SetPickReach(pickReach);
  curve.SetLinkedEnds(true);
  return curve;
}

}  // namespace

HueCurves::HueCurves()
    : Hue(FlatCurve(10)),
      Saturation(FlatCurve(SplineCurve::kReach)),
      Lightness(FlatCurve(SplineCurve::kReach)) {}

void HueCurves::Reset() {
  for (SplineCurve* curve : {&Hue, &Saturation, &Lightness}) curve->Reset();
}

HueTables HueCurves::Tables() const {
  HueTables tables;
  tables.Hue = CurveTable(Hue);
  tables.Saturation = CurveTable(Saturation);
  tables.Lightness = CurveTable(Lightness);
  return tables;
}

std::array<float, HueTables::kEntries> CurveTable(const SplineCurve& curve) {
  const CubicBSpline spline = curve.Spline();
  const int samples = kSamplesPerGap * std::max(1, static_cast<int>(curve.Points().size()) - 1);
  std::vector<CurvePoint> line(size_t(samples) + 1);
  double reached = 0;
  for (int i = 0; i <= samples; ++i) {
    line[size_t(i)] = spline.At(double(i) / samples);
    // A spline between very uneven points may turn back a little in x; read it as rising.
    reached = std::max(reached, line[size_t(i)].x);
    line[size_t(i)].x = reached;
  }
  std::array<float, HueTables::kEntries> table{};
  size_t i = 0;
  for (int k = 0; k < HueTables::kEntries; ++k) {
    const double hue = k / 10.0;
    while (i + 2 < line.size() && line[i + 1].x < hue) ++i;
    const CurvePoint &a = line[i], &b = line[i + 1];
    const double f = b.x > a.x ? std::clamp((hue - a.x) / (b.x - a.x), 0.0, 1.0) : 0.0;
    const double y = std::clamp(a.y + f * (b.y - a.y), 0.0, curve.Height());
    // A flat stretch must read as no change at all, not as the solver's rounding.
    const double shift = HueCurves::kLevel - y;
    table[size_t(k)] = std::abs(shift) < 1e-6 ? 0.f : static_cast<float>(shift);
  }
  return table;
}

std::optional<double> ShownHue(const TTIFFBitMap& source, const FinalAdjustments& a, int x, int y) {
  const int w = source.Width(), h = source.Height();
  if (a.Angle != 0 || x < 0 || y < 0 || x >= w || y >= h) return std::nullopt;
  const uint16_t* p = source.Row(a.FlipY ? h - 1 - y : y) + 3 * (a.FlipX ? w - 1 - x : x);
  if (std::max({p[0], p[1], p[2]}) < kDarkest) return std::nullopt;
  return RgbToHsv(p[0], p[1], p[2]).Hue;
}

}  // namespace kalvinor
