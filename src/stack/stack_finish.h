// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

#include "common/bitmap24.h"
#include "common/session.h"
#include "common/tiff_bitmap.h"
#include "stack/accumulate.h"

namespace kalvinor {

// Smallest and largest value of a finished stack.
struct ValueRange {
  float min = 0;
  float max = 0;
};

// Divides every sum by its weight over width x height (a weight of 1e-10 or less counts as 1,
// so uncovered pixels stay 0) and returns the data range over red, green and blue (mono: green).
ValueRange NormaliseStack(StackPlanes& planes, int width, int height, bool colour);

// How the range mapped to 0..255 is chosen.
struct RangeSettings {
  bool histostretch = false;     // Histostretch: the data range
  bool calibrationMode = false;  // a calibration frame keeps the source's native range
  bool realSamples = false;      // FITS or undebayered SER values (not on the 8-bit scale)
  bool stretched = false;        // FitsStretch / SerStretch
  int bitDepth = 8;              // of the real samples: 8, 16 or 32
};
// StackRangeMin .. StackRangeMax for a stack whose values span `data`.
ValueRange StackRange(ValueRange data, const RangeSettings& settings);

// Maps the stack to the 8-bit display image (B, G, R) and the 16-bit result (R, G, B, 65535 at
// the top of the range), and takes the statistics and the 1001-bin luminance histogram from the
// mapped values. Mono writes green to all three channels.
void MapStackToOutput(const StackPlanes& planes, int width, int height, bool colour,
                      ValueRange range, Bitmap24& image, TTIFFBitMap& hiBit, StackStatistics& stats,
                      std::array<float, 1001>& histogram);

// StackEqualizeTable: the histogram clipped in rounds at 1 % of its total until a round removes
// at most 2.5 % of the pixels, then summed up and scaled so the last entry is 255.
std::array<float, 1001> EqualizeTable(const std::array<float, 1001>& histogram, double pixels);

}  // namespace kalvinor
