// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <numeric>

#include "enhance/wavelet_kernels.h"
#include "enhance/wavelet_stage.h"

namespace kalvinor {
namespace {

// The default grid is a centre of 50 with eight neighbours of 6, 98 in all, so the centre tap is
// 50 / 98, shown as 51 %, and a tap two cells away is 0.
TEST(WaveletKernel, DefaultGridIsTheNormalisedThreeByThree) {
  WaveletKernel kernel;
  ASSERT_EQ(BuildWaveletKernel(FilterGrid::Default(), kernel), "");
  EXPECT_FLOAT_EQ(kernel.At(0, 0), 50.f / 98);
  EXPECT_FLOAT_EQ(kernel.At(-1, 1), 6.f / 98);
  EXPECT_FLOAT_EQ(kernel.At(1, 0), 6.f / 98);
  EXPECT_FLOAT_EQ(kernel.At(-2, 0), 0.f);
  EXPECT_EQ(WaveletCentreCaption(kernel), "centre :51 %");
}

TEST(WaveletKernel, CellNamesAreColumnThenRow) {
  FilterGrid grid;
  grid.Cell(0, 2) = 1;  // Filter02: left end of the middle row
  grid.Cell(2, 0) = 3;  // Filter20: top of the middle column
  WaveletKernel kernel;
  ASSERT_EQ(BuildWaveletKernel(grid, kernel), "");
  // At takes the row offset first: the left cell of the middle row lands at (0, -2) and the top of
  // the middle column at (-2, 0); weights 1 and 3 normalise to 0.25 and 0.75.
  EXPECT_FLOAT_EQ(kernel.At(0, -2), 0.25f);
  EXPECT_FLOAT_EQ(kernel.At(-2, 0), 0.75f);
}

TEST(WaveletKernel, OnlyTheCellsThatSmoothAreNormalised) {
  // Negative cells never take part; the used taps must still add up to 1, or every smoothing
  // would brighten the image.
  FilterGrid grid = FilterGrid::Default();
  for (int i = 0; i < 5; ++i) grid.Cell(i, 0) = grid.Cell(i, 4) = -10;
  WaveletKernel kernel;
  ASSERT_EQ(BuildWaveletKernel(grid, kernel), "");
  float used = 0;
  for (float k : kernel.K)
    if (k > 0) used += k;
  EXPECT_NEAR(used, 1.f, 1e-6f);
}

// Neither the empty grid nor this one has a positive cell, so there is nothing to smooth with;
// each refusal must leave the earlier kernel's taps untouched.
TEST(WaveletKernel, AGridThatCannotSmoothIsRefusedAndChangesNothing) {
  WaveletKernel kernel;
  BuildWaveletKernel(FilterGrid::Default(), kernel);
  const WaveletKernel before = kernel;
  FilterGrid zeroSum;
  zeroSum.Cell(2, 2) = -8;
  for (int i = 1; i <= 3; ++i) zeroSum.Cell(i, 1) = zeroSum.Cell(i, 3) = -1;
  for (const FilterGrid& grid : {FilterGrid{}, zeroSum}) {
    EXPECT_NE(BuildWaveletKernel(grid, kernel), "");
    EXPECT_EQ(kernel.K, before.K);
  }
}

struct GaussCase {
  double width;
  int radius;
};

class GaussianRadius : public ::testing::TestWithParam<GaussCase> {};

// Every width gives all six layers the same radius; a width of 0 still yields radius 1.
TEST_P(GaussianRadius, FollowsTheFirstRawWeightBelowOneThousandth) {
  std::array<double, kLayerCount> widths;
  widths.fill(GetParam().width);
  const GaussianKernels kernels = BuildGaussianKernels(widths);
  for (int n = 0; n < kLayerCount; ++n) {
    EXPECT_EQ(kernels.Radius[n], GetParam().radius);
    const float sum = std::accumulate(kernels.g[n].begin(), kernels.g[n].end(), 0.f);
    EXPECT_NEAR(sum, 1.f, 1e-5f);  // normalised over all 21 taps
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, GaussianRadius,
                         ::testing::Values(GaussCase{0.1, 2}, GaussCase{0.2, 3}, GaussCase{0.5, 8},
                                           GaussCase{1.0, 10}, GaussCase{0.0, 1}));

TEST(GaussianKernel, NarrowWidthWeights) {
  std::array<double, kLayerCount> widths;
  widths.fill(0.1);
  const GaussianKernels kernels = BuildGaussianKernels(widths);
  EXPECT_NEAR(kernels.g[0][kGaussHalf - 1], 0.050, 0.001);
  EXPECT_NEAR(kernels.g[0][kGaussHalf], 0.899, 0.001);
  EXPECT_NEAR(kernels.g[0][kGaussHalf + 1], 0.050, 0.001);
  // At width 0.1 almost all weight sits on the centre and its two neighbours; the six 2s in the
  // caption are the six layer radii.
  EXPECT_LT(kernels.g[0][kGaussHalf + 2], 0.0001);
  EXPECT_EQ(GaussianCentreCaption(0.1, kernels), "centre :81 % 2 2 2 2 2 2");
}

TEST(GaussianKernel, WidthsFromGaussStartAndStep) {
  double gauss = 0;
  const auto widths = DeriveGaussWidths(gauss, 1, 0.5);
  EXPECT_DOUBLE_EQ(gauss, 0.05);
  EXPECT_NEAR(widths[0], 0.05, 1e-7);
  EXPECT_NEAR(widths[5], 0.05 * 3.5, 1e-7);
}

TEST(LayerSpacing, DyadicAndLinearSchemes) {
  const auto dyadic = LayerSpacing(0, 7, 3);  // the linear parameters play no part
  const char* captions[] = {"1 : 1", "2 : 2", "3 : 4", "4 : 8", "5 : 16", "6 : 32"};
  for (int n = 0; n < kLayerCount; ++n)
    EXPECT_EQ(LayerCheckboxCaption(n + 1, dyadic[n]), captions[n]);
  // Halves round to the even neighbour: 3.5 → 4, 6.5 → 6, 9.5 → 10.
  EXPECT_EQ(LayerSpacing(1, 2, 1.5), (std::array<int, 6>{2, 4, 5, 6, 8, 10}));
  // A step of 0 keeps every layer at the initial spacing.
  EXPECT_EQ(LayerSpacing(1, 1, 0), (std::array<int, 6>{1, 1, 1, 1, 1, 1}));
}

TEST(LayerWeightCaption, ShortestFormCutToThreeOrFourCharacters) {
  const std::pair<double, const char*> cases[] = {{1.0, "1.0"}, {12.3, "12.3"}, {-0.5, "-0.5"},
                                                  {0.5, "0.5"}, {-5.0, "-5.0"}, {2.0, "2.0"},
                                                  {0.0, "0.0"}, {1.25, "1.2"}};
  for (const auto& [weight, caption] : cases)
    EXPECT_EQ(LayerWeightCaption(weight), caption) << weight;
}

TEST(FilterWindow, HandlersSelectTheirMethodAndMarkTheLayersStale) {
  WaveletStage stage;
  WaveletControls controls;
  stage.LayersStale = false;
  // Width 0.2 with step 1 gives layer 2 the width 0.2 × (1 + 1) = 0.4 and a radius of 3, matching
  // the GaussianRadius case for 0.2.
  controls.Gauss = 0.2;
  controls.Gaussstep = 1;
  stage.SetFilterlayersClick(controls);
  EXPECT_EQ(controls.Convolvemethod, 1);
  EXPECT_TRUE(stage.LayersStale);
  EXPECT_NEAR(controls.Gausslayer[1], 0.4, 1e-6);
  EXPECT_EQ(stage.Gaussian.Radius[0], 3);

  // A grid that cannot smooth leaves the method and the kernel as they were.
  const WaveletKernel before = stage.Kernel;
  // An all-zero grid cannot smooth, so Set must refuse and leave both the method and the kernel as
  // they were.
  controls.Filter = FilterGrid{};
  EXPECT_NE(stage.SetwaveletbuttonClick(controls).reason(), "");
  EXPECT_EQ(controls.Convolvemethod, 1);
  EXPECT_EQ(stage.Kernel.K, before.K);

  stage.REsetwaveletbuttonClick(controls);  // grid back, method untouched
  EXPECT_EQ(controls.Filter.Value, FilterGrid::Default().Value);
  EXPECT_EQ(controls.Convolvemethod, 1);
  EXPECT_EQ(stage.SetwaveletbuttonClick(controls).reason(), "");
  EXPECT_EQ(controls.Convolvemethod, 0);
}

}  // namespace
}  // namespace kalvinor
