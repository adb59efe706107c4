// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

namespace kalvinor {

// Hue, saturation and value of the hexcone model: hue in degrees 0..360 (0 for grey),
// saturation 0..1, value the largest channel on the channels' own scale.
struct Hsv {
  double Hue = 0, Saturation = 0, Value = 0;
};

Hsv RgbToHsv(double red, double green, double blue);
// R, G, B; saturation 0 gives grey, hue 360 counts as 0.
std::array<double, 3> HsvToRgb(const Hsv& hsv);

}  // namespace kalvinor
