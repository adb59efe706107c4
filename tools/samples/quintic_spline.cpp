// SPDX-License-Identifier: GPL-3.0-or-later
#include "samples/quintic_spline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kalvinor::samples {
namespace {

// The table has kPhases + 1 rows, so phase 1.0 gets its own row.
constexpr int kPhases = 4096;
constexpr double kPoles[2] = {-0.43057534709997379, -0.043096288203264652};

// The centred quintic B-spline, zero for |x| >= 3: at x = 0 it is (243 - 192 + 15) / 120 = 0.55.
double Spline(double x) {
  x = std::abs(x);
  auto p = [](double t) { return t > 0 ? t * t * t * t * t : 0.0; };
  return (p(3 - x) - 6 * p(2 - x) + 15 * p(1 - x)) / 120;
}

// One line (stride apart) through the causal and anti-causal recursions of each pole, with
// mirrored ends.
void PrefilterLine(float* data, size_t stride, int length, std::vector<double>& line) {
  line.resize(length);
  double gain = 1;
  // The product of the poles' gains scales the input once, before both recursions.
  for (double z : kPoles) gain *= (1 - z) * (1 - 1 / z);
  for (int i = 0; i < length; ++i) line[i] = gain * data[i * stride];
  for (double z : kPoles) {
    // Causal start: the sum of the mirrored past, cut where z^k drops below 1e-12.
    const int horizon =
        std::min(length, static_cast<int>(std::ceil(std::log(1e-12) / std::log(std::abs(z)))));
    double sum = 0, zk = 1;
    for (int k = 0; k < horizon; ++k, zk *= z) sum += zk * line[k];
    line[0] = sum;
    for (int i = 1; i < length; ++i) line[i] += z * line[i - 1];
    // Starts the anti-causal pass. It reads line[length - 2], so lines need at least two samples.
    line[length - 1] = (z / (z * z - 1)) * (line[length - 1] + z * line[length - 2]);
    for (int i = length - 2; i >= 0; --i) line[i] = z * (line[i + 1] - line[i]);
  }
  for (int i = 0; i < length; ++i) data[i * stride] = static_cast<float>(line[i]);
}

}  // namespace

// The filter is separable: for each channel, rows are filtered first with stride channels, then
// columns with stride width * channels.
void QuinticSplineCoefficients(std::vector<float>& values, int width, int height, int channels) {
  std::vector<double> line;
  for (int c = 0; c < channels; ++c) {
    for (int y = 0; y < height; ++y)
      PrefilterLine(&values[static_cast<size_t>(y) * width * channels + c], channels, width, line);
    for (int x = 0; x < width; ++x)
      PrefilterLine(&values[static_cast<size_t>(x) * channels + c],
                    static_cast<size_t>(width) * channels, height, line);
  }
}

const float* QuinticSplineWeights(double phase) {
  // Built once, on first use. Row p holds the weights for taps i-2 .. i+3 at distance (k - 2) - p
  // / 4096.
  static const std::vector<float> table = [] {
    std::vector<float> t((kPhases + 1) * kSplineTaps);
    for (int p = 0; p <= kPhases; ++p) {
      for (int k = 0; k < kSplineTaps; ++k)
        t[p * kSplineTaps + k] =
            static_cast<float>(Spline((k - 2) - static_cast<double>(p) / kPhases));
    }
    return t;
  }();
  // Rounds to the nearest phase: 0.5 selects row 2048. The phase must stay within [0, 1] to index
  // the table.
  return &table[static_cast<int>(phase * kPhases + 0.5) * kSplineTaps];
}

}  // namespace kalvinor::samples
