// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fftw3.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace kalvinor::samples {

struct FftwFree {
  void operator()(void* p) const { fftwf_free(p); }
};
using FloatBuffer = std::unique_ptr<float[], FftwFree>;
using ComplexBuffer = std::unique_ptr<fftwf_complex[], FftwFree>;
// SIMD-aligned buffers, as FFTW's plans expect of every buffer they run on.
FloatBuffer Floats(size_t n);
ComplexBuffer Complexes(size_t n);

// Smallest size >= n with no prime factor above 7, where FFTW is fast.
int TransformSize(int n);

// A real 2-D transform pair of one size (rows of `width` samples), planned once and run on any
// buffers of that size from any thread.
class RealFft {
 public:
  RealFft(int width, int height);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  size_t RealSize() const { return static_cast<size_t>(width_) * height_; }
  size_t SpectrumSize() const { return static_cast<size_t>(width_ / 2 + 1) * height_; }

  // A real, even transfer function of the frequency (cycles per sample along x and y; it must
  // give filter(fx, fy) == filter(-fx, -fy)) over the spectrum, with the transform's scale.
  template <typename Filter>
  std::vector<float> Transfer(const Filter& filter) const {
    std::vector<float> transfer(SpectrumSize());
    const int half = width_ / 2 + 1;
    const double norm = 1.0 / (static_cast<double>(width_) * height_);
    for (int ky = 0; ky < height_; ++ky) {
      const double fy = static_cast<double>(ky <= height_ / 2 ? ky : ky - height_) / height_;
      for (int kx = 0; kx < half; ++kx) {
        transfer[static_cast<size_t>(ky) * half + kx] =
            static_cast<float>(norm * filter(static_cast<double>(kx) / width_, fy));
      }
    }
    return transfer;
  }
  // Filters the image in place; spectrum is scratch space of SpectrumSize().
  void Apply(float* image, fftwf_complex* spectrum, const std::vector<float>& transfer) const;

 private:
  int width_, height_;
  fftwf_plan forward_ = nullptr, backward_ = nullptr;
};

}  // namespace kalvinor::samples
