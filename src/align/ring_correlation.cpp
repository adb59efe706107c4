// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/ring_correlation.h"

#include <cmath>
#include <numbers>
#include <numeric>

namespace kalvinor {

// The cross sum over the mean power sum. Ring 0 and any ring without cells have a power of 0, so
// they give 0 instead of dividing by zero. Because cross is Re(A·B*) and power is (|A|² + |B|²) /
// 2, the result stays within −1..1. r must be below size/2.
double RingSpectra::Correlation(int r) const {
  const double denominator = power[static_cast<size_t>(r)];
  return denominator > 0 ? cross[static_cast<size_t>(r)] / denominator : 0.0;
}

// The taper is sampled at cell centres (i + 0.5), so neither end is exactly zero. For size 32 the
// first weight is 0.5 − 0.5·cos(π/32), about 0.0024.
RingCorrelator::RingCorrelator(int size) : size_(size) {
  fft_.InitFFT(size);
  taper_.resize(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i)
    taper_[static_cast<size_t>(i)] =
        static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / size));
  ring_.resize(static_cast<size_t>(size) * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Cells that round to distance 0 or to size/2 and beyond are marked −1. Compare then skips
      // the zero frequency and the corner frequencies past the last ring.
      const long r = std::lround(fft_.FreqDistance(x, y));
      ring_[static_cast<size_t>(y) * size + x] = r >= 1 && r < size / 2 ? static_cast<int>(r) : -1;
    }
}

RingSpectra RingCorrelator::Compare(const float* a, const float* b) {
  const int n = size_;
  const size_t cells = static_cast<size_t>(n) * n;
  // Each patch's mean is removed before the taper, so a brightness offset between the patches adds
  // nothing to the spectra.
  const double meanA = std::accumulate(a, a + cells, 0.0) / cells;
  const double meanB = std::accumulate(b, b + cells, 0.0) / cells;
  // Both real patches in one complex transform: A in the real part, B in the imaginary part.
  float* re = fft_.ReData();
  float* im = fft_.ImData();
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const size_t i = static_cast<size_t>(y) * n + x;
      const float t = taper_[static_cast<size_t>(x)] * taper_[static_cast<size_t>(y)];
      re[i] = static_cast<float>((a[i] - meanA) * t);
      im[i] = static_cast<float>((b[i] - meanB) * t);
    }
  fft_.ForwardFFT2D();
  RingSpectra out;
  const size_t rings = static_cast<size_t>(n / 2);
  out.cross.assign(rings, 0.0);
  out.power.assign(rings, 0.0);
  out.difference.assign(rings, 0.0);
  out.cells.assign(rings, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int r = ring_[static_cast<size_t>(y) * n + x];
      if (r < 0) continue;
      const size_t i = static_cast<size_t>(y) * n + x;
      // The mirrored frequency −k. The modulo maps row and column 0 onto themselves.
      const size_t j = static_cast<size_t>((n - y) % n) * n + static_cast<size_t>((n - x) % n);
      // Z = FA + i·FB with FA, FB Hermitian: FA = (Z(k) + Z*(−k)) / 2, FB = (Z(k) − Z*(−k)) / 2i.
      const double ar = 0.5 * (re[i] + re[j]), ai = 0.5 * (im[i] - im[j]);
      const double br = 0.5 * (im[i] + im[j]), bi = -0.5 * (re[i] - re[j]);
      const size_t k = static_cast<size_t>(r);
      // Re(A·B*) = ar·br + ai·bi. For identical patches it equals the power term, so the ring's
      // correlation is 1.
      out.cross[k] += ar * br + ai * bi;
      out.power[k] += 0.5 * (ar * ar + ai * ai + br * br + bi * bi);
      out.difference[k] += (ar - br) * (ar - br) + (ai - bi) * (ai - bi);
      ++out.cells[k];
    }
  return out;
}

}  // namespace kalvinor
