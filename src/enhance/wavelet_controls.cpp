// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/wavelet_controls.h"

namespace kalvinor {

RenderTools::RenderTools() { ResetGammaTable(); }

void RenderTools::ResetGammaTable() {
  GammaTable.resize(kGammaTableSize);
  // Builds a straight ramp where entry 30000 is about 1. The small offset keeps entry 0 above
  // zero.
  for (int i = 0; i < kGammaTableSize; ++i) GammaTable[i] = i / 30000.0 + 0.000001;
}

}  // namespace kalvinor
