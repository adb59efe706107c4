// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/colour_hsv.h"

#include <algorithm>
#include <cmath>

namespace kalvinor {

Hsv RgbToHsv(double red, double green, double blue) {
  const double top = std::max({red, green, blue});
  const double delta = top - std::min({red, green, blue});
  Hsv hsv;
  hsv.Value = top;
  // Black or grey input leaves hue and saturation at 0, and value is the largest channel.
  if (!(top > 0) || !(delta > 0)) return hsv;
  hsv.Saturation = delta / top;
  // The exact comparisons find which channel was the largest, and ties go to red, then green. For
  // example, (1, 0.5, 0) gives delta 1 and hue 30.
  if (top == red)
    hsv.Hue = (green - blue) * 60 / delta;
  else if (top == green)
    hsv.Hue = (blue - red) * 60 / delta + 120;
  else
    hsv.Hue = (red - green) * 60 / delta + 240;
  // Only the red branch can go below 0; for example, magenta (1, 0, 1) gives -60, which becomes
  // 300.
  if (hsv.Hue < 0) hsv.Hue += 360;
  return hsv;
}

std::array<double, 3> HsvToRgb(const Hsv& hsv) {
  const double v = hsv.Value;
  const double s = std::clamp(hsv.Saturation, 0.0, 1.0);
  if (!(s > 0)) return {v, v, v};
  // A non-finite hue counts as 0. fmod keeps the sign, so a negative hue is wrapped on the next
  // line.
  double h = std::isfinite(hsv.Hue) ? std::fmod(hsv.Hue, 360.0) : 0.0;
  if (h < 0) h += 360;
  // The sector is 0..5 and f is the fraction within it. For example, h 90 gives sector 1 and f
  // 0.5, which returns {q, v, p}.
  const double sector = std::floor(h / 60);
  const double f = h / 60 - sector;
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (static_cast<int>(sector)) {
    case 0:
      return {v, t, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, q, v};
    case 4:
      return {t, p, v};
    default:
      return {v, p, q};
  }
}

}  // namespace kalvinor
