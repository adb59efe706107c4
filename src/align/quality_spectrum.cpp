// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/quality_spectrum.h"

#include <algorithm>

namespace kalvinor {

SpectrumBand MakeSpectrumBand(int a, int b) {
  constexpr int kDetailRings = 50;
  constexpr int kLastRing = 254;  // ring 255 is never filled
  a = std::clamp(a, 0, kLastRing);
  SpectrumBand band;
  band.First = a + 1;
  // For a = 12, b = 5 the band is rings 13..16 and the total is rings 0..50. For a = 60, b = 20
  // the band is rings 61..79 and the total is rings 0..79.
  band.TotalLast = a < kDetailRings ? kDetailRings : std::clamp(a + b - 1, kDetailRings, kLastRing);
  band.Last = std::min(a + b - 1, band.TotalLast);
  return band;
}

double SpectrumBandQuality(const std::array<float, 256>& profile, const SpectrumBand& band,
                           bool bandOnly) {
  double total = 0, sum = 0;
  for (int i = 0; i <= band.TotalLast; ++i) {
    total += profile[static_cast<size_t>(i)];
    if (i >= band.First && i <= band.Last) sum += profile[static_cast<size_t>(i)];
  }
  // The small offset turns an all-zero profile into a grade of 0 rather than a division by zero.
  return bandOnly ? sum : sum / (total + 1e-10);
}

}  // namespace kalvinor
