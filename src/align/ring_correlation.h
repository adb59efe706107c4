// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "align/fft_workspace.h"

namespace kalvinor {

// Two independent estimates of one image patch compared ring by ring in the spectrum (Fourier
// ring correlation): what they share is signal, where they differ is noise. Ring r holds the
// frequencies at distance r (rounded) from zero, r = 1 .. size/2 − 1; index 0 is left empty.
struct RingSpectra {
  std::vector<double> cross;       // Σ Re(A·B*): the signal power both hold
  std::vector<double> power;       // Σ (|A|² + |B|²) / 2
  std::vector<double> difference;  // Σ |A − B|²: four times the noise power of their mean
  std::vector<int> cells;          // frequencies in the ring

  // The correlation of ring r, −1..1 (0 for an empty ring).
  double Correlation(int r) const;
};

// Compares square patches of one side (a power of two, 32..512) after removing each one's mean
// and tapering its edges, so the patch's borders do not leak into the spectrum.
class RingCorrelator {
 public:
  explicit RingCorrelator(int size);
  int Size() const { return size_; }
  // a and b: Size()² values, row-major.
  RingSpectra Compare(const float* a, const float* b);

 private:
  int size_;
  FFTWorkspace fft_;
  std::vector<float> taper_;  // separable raised cosine, one side
  std::vector<int> ring_;     // ring of each frequency cell, −1 outside the rings
};

}  // namespace kalvinor
