// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/image_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kalvinor {

// Fits truth ≈ gain·image + offset by least squares from running sums; var is n times the image's
// variance, and a constant image gets gain 0, leaving the truth's mean. For image = 2·truth + 5
// the fit is exact (gain 0.5, offset −2.5), the error floors at 1e-12, and a truth range of 100
// gives 10·log10(1e4/1e-12) = 160 dB.
double FittedPsnr(const std::vector<double>& truth, const std::vector<double>& image) {
  const double n = static_cast<double>(truth.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < truth.size(); ++i) {
    sx += image[i];
    sy += truth[i];
    sxx += image[i] * image[i];
    sxy += image[i] * truth[i];
  }
  const double var = sxx - sx * sx / n;
  const double gain = var > 0 ? (sxy - sx * sy / n) / var : 0;
  const double offset = (sy - gain * sx) / n;
  double se = 0;
  for (size_t i = 0; i < truth.size(); ++i) {
    const double d = gain * image[i] + offset - truth[i];
    se += d * d;
  }
  const auto [low, high] = std::minmax_element(truth.begin(), truth.end());
  const double peak = *high - *low;
  return 10 * std::log10(peak * peak / std::max(se / n, 1e-12));
}

std::string PsnrFigures(const std::vector<std::pair<std::string, double>>& figures) {
  std::string text = "PSNR";
  char number[32];
  for (const auto& [name, value] : figures) {
    std::snprintf(number, sizeof number, " %.2f dB", value);
    // Only the first name follows "PSNR" with a space; later ones get a comma.
    text += (text == "PSNR" ? " " : ", ") + name + number;
  }
  return text;
}

}  // namespace kalvinor
