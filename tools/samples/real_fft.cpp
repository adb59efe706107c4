// SPDX-License-Identifier: GPL-3.0-or-later
#include "samples/real_fft.h"

#include <mutex>

namespace kalvinor::samples {
namespace {

// FFTW's planner is not thread-safe; executing a plan is.
std::mutex& PlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

FloatBuffer Floats(size_t n) {
  return FloatBuffer(static_cast<float*>(fftwf_malloc(n * sizeof(float))));
}

ComplexBuffer Complexes(size_t n) {
  return ComplexBuffer(static_cast<fftwf_complex*>(fftwf_malloc(n * sizeof(fftwf_complex))));
}

int TransformSize(int n) {
  for (;; ++n) {
    int m = n;
    for (int p : {2, 3, 5, 7}) {
      while (m % p == 0) m /= p;
    }
    if (m == 1) return n;
  }
}

RealFft::RealFft(int width, int height) : width_(width), height_(height) {
  FloatBuffer real = Floats(RealSize());
  ComplexBuffer spectrum = Complexes(SpectrumSize());
  // Estimated plans: the same algorithm on every run, so results repeat to the last bit.
  std::lock_guard<std::mutex> lock(PlannerMutex());
  forward_ = fftwf_plan_dft_r2c_2d(height, width, real.get(), spectrum.get(), FFTW_ESTIMATE);
  backward_ = fftwf_plan_dft_c2r_2d(height, width, spectrum.get(), real.get(), FFTW_ESTIMATE);
}

RealFft::~RealFft() {
  std::lock_guard<std::mutex> lock(PlannerMutex());
  fftwf_destroy_plan(forward_);
  fftwf_destroy_plan(backward_);
}

void RealFft::Apply(float* image, fftwf_complex* spectrum,
                    const std::vector<float>& transfer) const {
  fftwf_execute_dft_r2c(forward_, image, spectrum);
  for (size_t i = 0; i < transfer.size(); ++i) {
    spectrum[i][0] *= transfer[i];
    spectrum[i][1] *= transfer[i];
  }
  fftwf_execute_dft_c2r(backward_, spectrum, image);  // c2r overwrites the spectrum
}

}  // namespace kalvinor::samples
