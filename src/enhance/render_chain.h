// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

#include "common/bitmap24.h"
#include "common/t2d_arrays.h"
#include "common/tiff_bitmap.h"
#include "enhance/render_tools.h"
#include "enhance/wavelet_controls.h"
#include "enhance/wavelet_layers.h"

namespace kalvinor {

// 255 above 254, 0 at or below 0 (and for NaN), the value itself otherwise.
uint8_t Clamp255(double rounded);
// Round, then Clamp255.
uint8_t ByteOf(double value);
// The 16-bit sample of a value on the 8-bit scale: 255 maps to 65535.
uint16_t SampleOf(double value);
// Histogram counter of a value: Round(value) held to the 257 counters.
int HistogramIndex(double value);

// The per-pixel mapping from a recombined value to display and 16-bit output: contrast, gamma
// table, brightness, stretch, balance.
class MappingChain {
 public:
  // The stretch limits must differ (the render separates them first).
  MappingChain(const WaveletControls& controls, const RenderTools& tools,
               const StackedImage& stack);

  // The stretched value (u − low) / (high − low) × 255, neither rounded nor clamped.
  double Stretched(float value) const;

  struct Channel {
    double offset = 0, factor = 1;
  };
  // The balanced value q = (offset + Clamp255(Round(t))) × factor of the byte path.
  static double Balanced(double stretched, const Channel& channel);
  // The same from the unrounded stretch, for the 16-bit sample: rounding t to a byte first
  // would leave the 16-bit result with only 256 levels.
  static double BalancedFine(double stretched, const Channel& channel);
  // The 16-bit sample of a balanced value. With neutral tone settings it is the sample the
  // stack's own 16-bit file holds for the same value, so a sharpened result keeps the stack's
  // range; what sharpening pushes past it clips.
  uint16_t Sample(double balanced) const;

  std::array<Channel, 3> channels;  // R, G, B

 private:
  const double* table_;
  double rangeMin_, scale_, brightness_, low_, span_;
  double sampleOffset_ = 0, sampleScale_ = 1;  // balanced value to the 8-bit scale of SampleOf
};

// Everything one render writes.
struct RenderTarget {
  Bitmap24& preview;
  TTIFFBitMap& hiBit;
  RenderHistograms& histograms;
};

enum class RenderMode { Mono, Colour, Lrgb };

// Maps the result planes (origin-relative, channel 1 only unless Colour) over rect. LRGB takes its
// colour from the unprocessed stack with the red and blue shifts of the controls. The tone
// operator works on the unrounded balanced values, and its result gives the 16-bit samples
// directly (the tonal range it makes is its own).
void MapRect(const MappingChain& chain, RenderMode mode, const WaveletControls& controls,
             const ToneMap* tone, const std::array<const T2dArrays*, 3>& results,
             const std::array<T2dArrays, 3>& stack, int width, int height, const PlaneRect& rect,
             int originX, int originY, RenderTarget& target);

}  // namespace kalvinor
