// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

namespace kalvinor {

// The rings of the radial profile that the band grades use: the band runs over rings
// First..Last (both inclusive; empty when Last < First), the total over rings 0..TotalLast.
struct SpectrumBand {
  int First = 0;
  int Last = -1;
  int TotalLast = 50;
};

// The band for first ring `a` (the rounded QualityFilter) and width `b` (the rounded
// QualFilterDX; the visual method passes 60 - a): the rings strictly between a and a + b.
// Fine detail lives in rings 0..50, so both sums stop there; a band that starts beyond ring 50
// (large boxes, automatic band) carries the summed range along instead of summing nothing.
SpectrumBand MakeSpectrumBand(int a, int b);

// Band energy of a radial profile, relative to the total; with bandOnly the plain band sum
// (the grade of a repeated align run).
double SpectrumBandQuality(const std::array<float, 256>& profile, const SpectrumBand& band,
                           bool bandOnly);

}  // namespace kalvinor
