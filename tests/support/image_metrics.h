// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace kalvinor {

// PSNR in dB of `image` against `truth` (same length) after the gain and offset that fit the
// image to the truth best (least squares), so images on other scales compare fairly; the
// peak is the truth's range.
double FittedPsnr(const std::vector<double>& truth, const std::vector<double>& image);

// "PSNR a 31.2 dB, b 28.0 dB" for assertion messages.
std::string PsnrFigures(const std::vector<std::pair<std::string, double>>& figures);

}  // namespace kalvinor
