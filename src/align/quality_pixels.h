// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <vector>

#include "common/bitmap24.h"

namespace kalvinor {

// How a pixel of the window becomes one alignment value: luminance in colour mode, the green
// byte in mono mode.
struct WindowSampling {
  bool Colour = false;
  float WeightR = 0.299f, WeightG = 0.587f, WeightB = 0.114f;
};

// The alignment values of a bitmap, row-major (index y * width + x), into `out`.
void WindowSamples(const Bitmap24& window, const WindowSampling& sampling, std::vector<float>& out);

// Area-averaging reduction of a row-major w × h plane to side × side.
void ShrinkPlane(const std::vector<float>& source, int w, int h, int side, std::vector<float>& out);

// The pixel grades below take the registered window as a row-major n × n plane (n = the box
// side, a multiple of 8) with its mean already subtracted, plus that mean.

// Local contrast: the mean absolute deviation of each cell from the mean of its 8 × 8 block,
// relative to the window's mean brightness (at least 1 on the 0..255 scale, so that black
// frames do not explode). Blur flattens each block and lowers it.
double LocalContrastQuality(const float* centred, int n, float mean);

// Sample standard deviation of the n × n cells (0 for a uniform window), in double precision
// so that large windows cannot make the variance negative.
double DeviationQuality(const float* centred, int n);

// Weight W of the gradient grade: the sum of the first `order` (1..5) neighbour weights;
// there are three weight controls, orders 4 and 5 add nothing more.
double GradientWeight(int order, const std::array<double, 3>& weights);

// Gradient sum G of the top-left n × n cells of a plane with the given row stride: squared,
// weighted differences to the neighbour `order` cells to the right and below, over the two
// half-ranges [0, n/2 - order) and [n/2, n - order) of each axis, on the 0..255 scale.
double GradientSum(const float* plane, int stride, int n, int order, double weight);

// Multi-scale gradient: G of the window, plus G of the window bitmap shrunk to n/2, n/3 and
// n/4 (in parallel). `samples` and `shrunk` are reused between frames.
double GradientQuality(const float* centred, int n, const Bitmap24& window,
                       const WindowSampling& sampling, int order, double weight,
                       std::vector<float>& samples, std::array<std::vector<float>, 3>& shrunk);

}  // namespace kalvinor
