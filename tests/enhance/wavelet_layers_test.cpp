// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "enhance/wavelet_layers.h"
#include "wavelet_test_support.h"

namespace kalvinor {
namespace {

constexpr int kW = 150, kH = 120;

// Input, original and work planes are ten pixels larger than the image each way while the layers
// are exactly kW × kH; input and original start with the same scene so the sum check has a
// reference.
struct Planes {
  T2dArrays input{kW + 10, kH + 10}, original{kW + 10, kH + 10}, work{kW + 10, kH + 10};
  std::array<T2dArrays, kLayerCount> layers;
  Planes() {
    for (auto& layer : layers) layer.Create(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) input[x][y] = original[x][y] = WaveletBench::Scene(1, x, y);
  }
};

struct SumCase {
  const char* name;
  int method;  // 0 the 5 × 5 kernel, 1 Gaussian
  PlaneRect rect;
};

class LayersSumBack : public ::testing::TestWithParam<SumCase> {};

// Each layer is computed from what the previous calls left in input, with dyadic spacing 1 to 32;
// afterwards input holds the residual and the layers are stored relative to the region's top-left
// corner, hence x − Left and y − Top.
TEST_P(LayersSumBack, ResidualPlusLayersIsTheInput) {
  const SumCase& c = GetParam();
  Planes p;
  WaveletKernel kernel;
  BuildWaveletKernel(FilterGrid::Default(), kernel);
  std::array<double, kLayerCount> widths{0.1, 0.2, 0.3, 0.5, 0.7, 1.0};
  const GaussianKernels gauss = BuildGaussianKernels(widths);
  const auto spacing = LayerSpacing(0, 1, 0);
  for (int n = 0; n < kLayerCount; ++n) {
    if (c.method == 0)
      ComputeLayerDefault(p.input, p.work, p.layers[n], kW, kH, c.rect, c.rect.Left, c.rect.Top,
                          kernel, spacing[n]);
    else
      ComputeLayerGaussian(p.input, p.work, p.layers[n], kW, kH, c.rect, c.rect.Left, c.rect.Top,
                           gauss.g[n].data(), gauss.Radius[n], spacing[n]);
  }
  double layerEnergy = 0;
  for (int y = c.rect.Top; y <= c.rect.Bottom; ++y)
    for (int x = c.rect.Left; x <= c.rect.Right; ++x) {
      float sum = p.input[x][y];
      for (const auto& layer : p.layers) {
        const float v = layer[x - c.rect.Left][y - c.rect.Top];
        sum += v;
        layerEnergy += double(v) * v;
      }
      // The tolerance works out to about 0.05.
      ASSERT_NEAR(sum, p.original[x][y], 2e-4f * 256) << x << "," << y;
    }
  EXPECT_GT(layerEnergy, 1000.0);  // the layers did carry detail
  // Outside the region nothing moved.
  if (c.rect.Left > 0) {
    EXPECT_EQ(p.input[0][0], p.original[0][0]);
  }
}

INSTANTIATE_TEST_SUITE_P(Regions, LayersSumBack,
                         ::testing::Values(SumCase{"KernelWhole", 0, {0, 0, kW - 1, kH - 1}},
                                           SumCase{"KernelInterior", 0, {30, 20, 109, 89}},
                                           SumCase{"GaussWhole", 1, {0, 0, kW - 1, kH - 1}},
                                           SumCase{"GaussInterior", 1, {30, 20, 109, 89}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A kernel of the centre cell alone leaves a plane as it was when it smooths, so every layer is
// zero and the input keeps its values.
TEST(WaveletLayers, CentreOnlyKernelLeavesEveryLayerEmpty) {
  Planes p;
  FilterGrid grid;
  grid.Cell(2, 2) = 1;
  WaveletKernel kernel;
  ASSERT_EQ(BuildWaveletKernel(grid, kernel), "");
  const PlaneRect rect{0, 0, kW - 1, kH - 1};
  for (int n = 0; n < kLayerCount; ++n)
    ComputeLayerDefault(p.input, p.work, p.layers[n], kW, kH, rect, 0, 0, kernel, n + 1);
  for (const auto& layer : p.layers) EXPECT_EQ(Energy(layer, kW, kH), 0.0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(p.input[x][y], p.original[x][y]);
}

TEST(WaveletLayers, RecombineWithZeroWeightsGivesTheResidual) {
  Planes p;
  WaveletKernel kernel;
  BuildWaveletKernel(FilterGrid::Default(), kernel);
  const PlaneRect rect{0, 0, kW - 1, kH - 1};
  for (int n = 0; n < kLayerCount; ++n)
    ComputeLayerDefault(p.input, p.work, p.layers[n], kW, kH, rect, 0, 0, kernel, 1 << n);
  std::array<const T2dArrays*, kLayerCount> layers;
  for (int n = 0; n < kLayerCount; ++n) layers[n] = &p.layers[n];
  T2dArrays result(kW, kH);
  // With all weights 0 the recombined image is just the residual left in input.
  RecombineLayers(p.input, layers, {0, 0, 0, 0, 0, 0}, result, rect, 0, 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(result[x][y], p.input[x][y]);
  // A disabled layer is left out whatever its weight.
  layers[2] = nullptr;
  RecombineLayers(p.input, layers, {1, 1, 50, 1, 1, 1}, result, rect, 0, 0);
  const float expected = p.original[70][60] - p.layers[2][70][60];
  EXPECT_NEAR(result[70][60], expected, 1e-3f);
}

TEST(WaveletInput, ShiftedChannelsOutsideTheImageReadZero) {
  std::array<T2dArrays, 3> stack;
  for (auto& plane : stack) plane.Create(kW + 10, kH + 10);
  std::array<T2dArrays, 3> input;
  for (auto& plane : input) {
    plane.Create(kW + 10, kH + 10);
    // Prefilled with 999 so a pixel the preparation fails to write stands out.
    for (int y = 0; y < kH; ++y) std::fill(plane.Row(y), plane.Row(y) + kW, 999.f);  // stale
  }
  // Each value differs by channel, column and row, so a read from the wrong place is visible.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int ch = 0; ch < 3; ++ch) stack[ch][x][y] = 10.f * ch + x + 1000.f * y;
  WaveletInputMode mode;
  mode.Colour = true;
  mode.RedShiftX = 3;
  mode.BlueShiftY = -2;
  PrepareWaveletInput(stack, mode, {&input[0], &input[1], &input[2]}, kW, kH,
                      {0, 0, kW - 1, kH - 1});
  // Red shifted by 3 in x reads column 13 for column 10, and column kW − 1 reads past the edge and
  // gets 0; blue shifted by -2 in y reads row 5 for row 7, and row 1 reads row -1 and gets 0;
  // green is not shifted.
  EXPECT_EQ(input[0][10][5], stack[0][13][5]);
  EXPECT_EQ(input[0][kW - 1][5], 0.f);
  EXPECT_EQ(input[2][10][1], 0.f);
  EXPECT_EQ(input[2][10][7], stack[2][10][5]);
  EXPECT_EQ(input[1][10][7], stack[1][10][7]);

  mode.Lrgb = true;
  PrepareWaveletInput(stack, mode, {&input[0], &input[1], &input[2]}, kW, kH,
                      {0, 0, kW - 1, kH - 1});
  EXPECT_NEAR(input[1][10][7],
              mode.WeightG * stack[1][10][7] + mode.WeightR * stack[0][13][7] +
                  mode.WeightB * stack[2][10][5],
              0.01f);
  // At the top-right corner both shifted sources lie outside the image, so only the green term
  // remains.
  EXPECT_NEAR(input[1][kW - 1][0], mode.WeightG * stack[1][kW - 1][0], 0.01f);
}

}  // namespace
}  // namespace kalvinor
