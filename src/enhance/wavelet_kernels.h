// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>

namespace kalvinor {

inline constexpr int kLayerCount = 6;  // detail layers 1..6
inline constexpr int kGaussHalf = 10;  // Gaussian taps run over -10..10
inline constexpr int kGaussTaps = 2 * kGaussHalf + 1;

// The 25 cells of the filter window, Filter00 … Filter44: the first digit is the column
// (dx + 2), the second the row (dy + 2). Stored row by row.
struct FilterGrid {
  std::array<int, 25> Value{};

  int& Cell(int column, int row) { return Value[row * 5 + column]; }
  int Cell(int column, int row) const { return Value[row * 5 + column]; }
  // Centre 50, its eight neighbours 6, the outer ring 0.
  static FilterGrid Default();
};

// The 5 × 5 smoothing kernel K[dy][dx], dy and dx in -2..2, stored row by row from the top.
struct WaveletKernel {
  std::array<float, 25> K{};
  float At(int dy, int dx) const { return K[(dy + 2) * 5 + dx + 2]; }
};

// Six one-dimensional kernels g(n)[i], i in -10..10 (index i + 10), each used out to Radius.
struct GaussianKernels {
  std::array<std::array<float, kGaussTaps>, kLayerCount> g{};
  std::array<int, kLayerCount> Radius{};
};

// Builds the kernel from the grid. Only positive cells take part in the smoothing, so they are
// what is normalised to 1; a grid without a positive cell cannot smooth and is refused with the
// reason (the kernel is then left as it was). Returns an empty string on success.
std::string BuildWaveletKernel(const FilterGrid& grid, WaveletKernel& kernel);
// "centre :" + Round(centre × 100) + " %".
std::string WaveletCentreCaption(const WaveletKernel& kernel);

// Per-layer widths Gausslayer1 … Gausslayer6.
GaussianKernels BuildGaussianKernels(const std::array<double, kLayerCount>& widths);
// The centre share of the 21 × 21 preview kernel of width gauss, in whole percent.
int GaussianPreviewCentrePercent(double gauss);
// "centre :" + percent + " %" followed by " " + radius for each layer.
std::string GaussianCentreCaption(double gauss, const GaussianKernels& kernels);
// The six widths from Gauss, Gaussstart and Gaussstep (single precision, as the spin edits
// hold them). A Gauss of 0 becomes 0.05 and is written back.
std::array<double, kLayerCount> DeriveGaussWidths(double& gauss, double gaussStart,
                                                  double gaussStep);

// Tap spacing d(n) of layers 1..6: dyadic 1, 2, 4 … 32 for scheme 0; otherwise
// Round(levelStep + multiplicant × (n − 1)), never below 1.
std::array<int, kLayerCount> LayerSpacing(int scheme, double levelStep, double multiplicant);
// "n : d", the caption of layer n's check box.
std::string LayerCheckboxCaption(int layer, int spacing);
// The layer button caption of a weight: 1 → "1.0", 12.3 → "12.3", -0.5 → "-0.5".
std::string LayerWeightCaption(double weight);

// Round to nearest, halves to the even neighbour.
double RoundEven(double value);

}  // namespace kalvinor
