// SPDX-License-Identifier: GPL-3.0-or-later
#include "samples/seeing_distortion.h"

#include <algorithm>
#include <cmath>

#include "samples/sample_random.h"

namespace kalvinor::samples {
namespace {

constexpr int kWaves = 48;
constexpr uint64_t kDistortionStream = 0x44495354ull;

struct Wave {
  double kx, ky, phase;
};

// Wave vectors drawn from the Gaussian spectrum of a field whose correlation falls as
// exp(-r^2 / (2 scale^2)).
std::vector<Wave> Waves(double scale, SampleRandom& random) {
  std::vector<Wave> waves(kWaves);
  for (Wave& w : waves) {
    w.kx = random.Normal() / scale;
    w.ky = random.Normal() / scale;
    w.phase = 6.283185307179586 * random.Uniform();
  }
  return waves;
}

// The sum of the waves at every point of a grid (x0 + i * step, y0 + j * step), row by row.
// cos(a + b) = cos a cos b - sin a sin b keeps the cosines to one per wave and row or column.
std::vector<double> Sums(const std::vector<Wave>& waves, double x0, double y0, double step,
                         int width, int height) {
  std::vector<double> sums(static_cast<size_t>(width) * height, 0.0);
  std::vector<double> cosX(width), sinX(width);
  for (const Wave& w : waves) {
    for (int i = 0; i < width; ++i) {
      const double a = w.kx * (x0 + i * step);
      cosX[i] = std::cos(a);
      sinX[i] = std::sin(a);
    }
    for (int j = 0; j < height; ++j) {
      const double b = w.ky * (y0 + j * step) + w.phase;
      const double cosB = std::cos(b), sinB = std::sin(b);
      double* row = &sums[static_cast<size_t>(j) * width];
      for (int i = 0; i < width; ++i) row[i] += cosX[i] * cosB - sinX[i] * sinB;
    }
  }
  return sums;
}

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

}  // namespace

DistortionField::DistortionField(double rms, double scale, uint64_t seed, int frame,
                                 const Area& area) {
  if (rms <= 0 || scale <= 0) return;
  SampleRandom random(seed, static_cast<uint64_t>(frame), kDistortionStream);
  const std::vector<Wave> wavesU = Waves(scale, random);
  const std::vector<Wave> wavesV = Waves(scale, random);
  // A quarter of the correlation length keeps bilinear interpolation well below 1 % of the RMS.
  step_ = std::clamp(scale / 4, 0.5, 16.0);
  x0_ = area.x0 - step_;
  y0_ = area.y0 - step_;
  width_ = static_cast<int>(std::ceil(area.width / step_)) + 3;
  height_ = static_cast<int>(std::ceil(area.height / step_)) + 3;
  const double amplitude = rms * std::sqrt(2.0 / kWaves);
  // The mean over the frame, from the same waves on a grid of the frame alone.
  const double meanStep = std::max(1.0, scale / 4);
  const int meanWidth = static_cast<int>(std::ceil(area.frameWidth / meanStep));
  const int meanHeight = static_cast<int>(std::ceil(area.frameHeight / meanStep));
  const double meanU = Mean(Sums(wavesU, 0, 0, meanStep, meanWidth, meanHeight));
  const double meanV = Mean(Sums(wavesV, 0, 0, meanStep, meanWidth, meanHeight));
  const std::vector<double> sumU = Sums(wavesU, x0_, y0_, step_, width_, height_);
  const std::vector<double> sumV = Sums(wavesV, x0_, y0_, step_, width_, height_);
  u_.resize(sumU.size());
  v_.resize(sumV.size());
  for (size_t i = 0; i < sumU.size(); ++i) {
    u_[i] = static_cast<float>(amplitude * (sumU[i] - meanU));
    v_[i] = static_cast<float>(amplitude * (sumV[i] - meanV));
  }
}

void DistortionField::At(double x, double y, double& dx, double& dy) const {
  if (IsZero()) {
    dx = dy = 0;
    return;
  }
  const double gx = std::clamp((x - x0_) / step_, 0.0, width_ - 1.001);
  const double gy = std::clamp((y - y0_) / step_, 0.0, height_ - 1.001);
  const int i = static_cast<int>(gx), j = static_cast<int>(gy);
  const double tx = gx - i, ty = gy - j;
  const size_t at = static_cast<size_t>(j) * width_ + i;
  auto lerp = [&](const std::vector<float>& f) {
    const double top = f[at] + tx * (f[at + 1] - f[at]);
    const double bottom = f[at + width_] + tx * (f[at + width_ + 1] - f[at + width_]);
    return top + ty * (bottom - top);
  };
  dx = lerp(u_);
  dy = lerp(v_);
}

}  // namespace kalvinor::samples
