// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/bitmap24.h"

namespace kalvinor {

// The alignment transform and its tables: a square pair of single-precision planes (real and
// imaginary, indexed [x][y] through Re(x, y)/Im(x, y)) of side FFTSize (32..512), transformed in
// place by FFTW with plans made once per size and reused. Forward uses the +i exponent, the
// inverse the -i exponent scaled by 1/N², so that the two are each other's inverse and the
// magnitudes match the program's own conventions. Whoever runs transforms owns one workspace.
class FFTWorkspace {
 public:
  static constexpr int kMinSize = 32;
  static constexpr int kMaxSize = 512;

  FFTWorkspace();
  ~FFTWorkspace();
  FFTWorkspace(const FFTWorkspace&) = delete;
  FFTWorkspace& operator=(const FFTWorkspace&) = delete;

  // Prepares for side `size` (32..512, a power of two; anything else throws
  // std::invalid_argument and leaves the workspace as it was). The planes keep their storage
  // across sizes (ReData() never moves); their contents are the caller's business. The filter
  // mask is resized to size² but not rebuilt.
  void InitFFT(int size);
  void ForwardFFT2D();
  // Loads a real Size()² plane less `offset` (imaginary parts 0) and transforms it forward.
  void ForwardOfReal(const float* plane, double offset);
  void InverseFFT2D();

  // The interleaved (re, im) cells the transforms run on, Size()² of them row-major, for a
  // caller that fills and reads them itself instead of the planes: no copies either way. The
  // planes are left as they were.
  using Cell = float[2];
  Cell* Cells() { return buffer_; }
  void ForwardCells();
  // Unscaled: each result times InverseScale() is what InverseFFT2D leaves in the planes.
  void InverseCells();
  float InverseScale() const { return 1.f / static_cast<float>(size_ * size_); }

  int Size() const { return size_; }
  int Half() const { return size_ / 2; }
  float& Re(int x, int y) { return re_[static_cast<size_t>(y) * size_ + x]; }
  float& Im(int x, int y) { return im_[static_cast<size_t>(y) * size_ + x]; }
  float Re(int x, int y) const { return re_[static_cast<size_t>(y) * size_ + x]; }
  float Im(int x, int y) const { return im_[static_cast<size_t>(y) * size_ + x]; }
  // Row-major planes (index y * Size() + x) for loops that run along x.
  float* ReData() { return re_; }
  float* ImData() { return im_; }
  const float* ReData() const { return re_; }
  const float* ImData() const { return im_; }

  // Distance of frequency cell (x, y) from zero frequency, upper halves counted negative.
  float FreqDistance(int x, int y) const {
    return freqDistance_[static_cast<size_t>(y) * size_ + x];
  }
  // 1 = the cell passes the FFT filter; built by the alignment feature from FreqDistance.
  std::vector<uint8_t>& FFTFilterMask() { return filterMask_; }

  // Mean normalised magnitude per distance ring of the spectrum now in the planes; mode 1
  // weights it by the visual-sensitivity curve with parameter hvsScale.
  void BuildRadialProfile(int mode, int hvsScale);
  // The same of the spectrum now in Cells().
  void BuildCellsRadialProfile(int mode, int hvsScale);
  const std::array<float, 256>& RadialProfile() const { return radialProfile_; }
  float RadialProfileMax() const { return radialProfileMax_; }

  // A false-colour picture of the magnitude of (re, im) (row-major Size()² planes; im may be
  // null: |re|), zero frequency in the centre; cells whose magnitude reaches `threshold` times
  // the largest are pure blue.
  Bitmap24 SpectrumBitmap(const float* re, const float* im, double threshold) const;
  bool ContourLines = false;

  // The brightening curve of the spectrum picture, 1001 entries.
  static const std::array<double, 1001>& DisplayGamma();
  // Bit-reversal of the index (the table the radix-2 formulation uses), for tests and callers
  // that need it.
  int BitReverse(int i) const { return bitReverse_[static_cast<size_t>(i)]; }

 private:
  struct Plans;
  void Transform(const Plans* plans, bool inverse);
  // The profile from the magnitudes now in magnitude_ and their largest.
  void ProfileOfMagnitudes(float largest, int mode, int hvsScale);

  int size_ = 0;
  float* block_ = nullptr;  // fftwf_malloc'ed: re_ then im_, kMaxSize² each
  float* re_ = nullptr;
  float* im_ = nullptr;
  float (*buffer_)[2] = nullptr;  // interleaved copy the transforms run on, kMaxSize² cells
  std::vector<float> freqDistance_;
  std::vector<uint16_t> bitReverse_;
  std::vector<uint8_t> filterMask_;
  std::vector<int16_t> ring_;     // the profile's ring of each cell, -1 for none
  std::vector<float> magnitude_;  // scratch of the profile
  std::array<float, 256> radialProfile_{};
  float radialProfileMax_ = 0;
  const Plans* plans_ = nullptr;  // shared by every workspace, made once per size
};

// Red, green, blue bytes for a wavelength in nanometres.
std::array<uint8_t, 3> WavelengthToRGB(double nm);

}  // namespace kalvinor
