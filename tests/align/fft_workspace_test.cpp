// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/fft_workspace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace kalvinor {
namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(FftWorkspaceTest, InitFFT64Tables) {
  FFTWorkspace ws;
  ws.InitFFT(64);
  EXPECT_EQ(ws.Size(), 64);
  EXPECT_EQ(ws.Half(), 32);
  EXPECT_EQ(ws.BitReverse(0), 0);
  EXPECT_EQ(ws.BitReverse(1), 32);
  EXPECT_EQ(ws.BitReverse(3), 48);
  EXPECT_EQ(ws.BitReverse(63), 63);
  EXPECT_FLOAT_EQ(ws.FreqDistance(0, 0), 0.f);
  EXPECT_FLOAT_EQ(ws.FreqDistance(63, 0), 1.f);
  EXPECT_FLOAT_EQ(ws.FreqDistance(0, 63), 1.f);
  EXPECT_FLOAT_EQ(ws.FreqDistance(32, 32), static_cast<float>(std::sqrt(2.0) * 32));
  EXPECT_FLOAT_EQ(ws.FreqDistance(3, 60), 5.f);  // (3, -4)
  EXPECT_EQ(ws.FFTFilterMask().size(), 64u * 64u);
}

TEST(FftWorkspaceTest, RejectsSizesOutsideTheLadder) {
  FFTWorkspace ws;
  ws.InitFFT(32);
  for (int bad : {0, -64, 16, 48, 1024, 100}) {
    EXPECT_THROW(ws.InitFFT(bad), std::invalid_argument) << bad;
  }
  EXPECT_EQ(ws.Size(), 32);
}

TEST(FftWorkspaceTest, InitDoesNotTouchThePlanes) {
  FFTWorkspace ws;
  ws.InitFFT(128);
  ws.Re(5, 7) = 42.f;
  ws.Im(5, 7) = -3.f;
  ws.InitFFT(128);
  EXPECT_EQ(ws.Re(5, 7), 42.f);
  EXPECT_EQ(ws.Im(5, 7), -3.f);
}

void FillRandom(FFTWorkspace& ws, std::vector<float>& re, std::vector<float>& im, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> value(-100.f, 100.f);
  const int n = ws.Size();
  re.resize(static_cast<size_t>(n) * n);
  im.resize(re.size());
  for (size_t i = 0; i < re.size(); ++i) {
    re[i] = ws.ReData()[i] = value(rng);
    im[i] = ws.ImData()[i] = value(rng);
  }
}

class FftSizeTest : public ::testing::TestWithParam<int> {};

TEST_P(FftSizeTest, RoundTripReturnsTheInput) {
  FFTWorkspace ws;
  ws.InitFFT(GetParam());
  std::vector<float> re, im;
  FillRandom(ws, re, im, 7u + static_cast<unsigned>(GetParam()));
  ws.ForwardFFT2D();
  ws.InverseFFT2D();
  for (size_t i = 0; i < re.size(); ++i) {
    ASSERT_NEAR(ws.ReData()[i], re[i], 1e-3f) << i;
    ASSERT_NEAR(ws.ImData()[i], im[i], 1e-3f) << i;
  }
}

// The registration runs its transforms on the interleaved cells; they must give the planes'
// results bit for bit, and the cells' radial profile the planes' one.
TEST_P(FftSizeTest, CellsMatchThePlanesExactly) {
  FFTWorkspace ws;
  ws.InitFFT(GetParam());
  std::vector<float> re, im;
  FillRandom(ws, re, im, 11u + static_cast<unsigned>(GetParam()));
  // The planes' path runs on the cells as scratch, so it goes first and is kept aside.
  ws.ForwardFFT2D();
  const std::vector<float> forwardRe(ws.ReData(), ws.ReData() + re.size());
  const std::vector<float> forwardIm(ws.ImData(), ws.ImData() + re.size());
  ws.BuildRadialProfile(1, 3);
  const auto profile = ws.RadialProfile();
  ws.InverseFFT2D();

  FFTWorkspace::Cell* cell = ws.Cells();
  for (size_t i = 0; i < re.size(); ++i) {
    cell[i][0] = re[i];
    cell[i][1] = im[i];
  }
  ws.ForwardCells();
  for (size_t i = 0; i < re.size(); ++i) {
    ASSERT_EQ(cell[i][0], forwardRe[i]) << i;
    ASSERT_EQ(cell[i][1], forwardIm[i]) << i;
  }
  ws.BuildCellsRadialProfile(1, 3);
  EXPECT_EQ(ws.RadialProfile(), profile);
  ws.InverseCells();
  for (size_t i = 0; i < re.size(); ++i) {
    ASSERT_EQ(cell[i][0] * ws.InverseScale(), ws.ReData()[i]) << i;
    ASSERT_EQ(cell[i][1] * ws.InverseScale(), ws.ImData()[i]) << i;
  }
}

TEST_P(FftSizeTest, ConstantPlaneGivesOnlyTheZeroFrequency) {
  const int n = GetParam();
  FFTWorkspace ws;
  ws.InitFFT(n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      ws.Re(x, y) = 2.5f;
      ws.Im(x, y) = 0.f;
    }
  }
  ws.ForwardFFT2D();
  EXPECT_FLOAT_EQ(ws.Re(0, 0), 2.5f * n * n);
  EXPECT_FLOAT_EQ(ws.Im(0, 0), 0.f);
  float rest = 0;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      if (x || y) rest = std::max(rest, std::hypot(ws.Re(x, y), ws.Im(x, y)));
    }
  }
  EXPECT_LT(rest, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(AllSizes, FftSizeTest, ::testing::Values(32, 64, 128, 256, 512));

// Registration relies on the forward transform having the +i exponent: an impulse at column 1
// transforms to e^(+2πi k/N) along x, and at row 1 to e^(+2πi k/N) along y.
TEST(FftWorkspaceTest, ForwardUsesThePositiveExponent) {
  const int n = 32;
  FFTWorkspace ws;
  ws.InitFFT(n);
  std::fill(ws.ReData(), ws.ReData() + n * n, 0.f);
  std::fill(ws.ImData(), ws.ImData() + n * n, 0.f);
  ws.Re(1, 0) = 1.f;
  ws.Re(0, 1) = 1.f;
  ws.ForwardFFT2D();
  for (int k = 0; k < n; ++k) {
    const double angle = 2 * kPi * k / n;
    // Cell (k, 0): both impulses contribute, e^(+iθk) from the column one and 1 from the row one.
    EXPECT_NEAR(ws.Re(k, 0), std::cos(angle) + 1, 1e-5) << k;
    EXPECT_NEAR(ws.Im(k, 0), std::sin(angle), 1e-5) << k;
    EXPECT_NEAR(ws.Re(0, k), std::cos(angle) + 1, 1e-5) << k;
    EXPECT_NEAR(ws.Im(0, k), std::sin(angle), 1e-5) << k;
  }
  // The inverse has the negative exponent and the 1/N² scale: a single spectral cell (1, 0)
  // comes back as e^(-2πi x/N) / N².
  std::fill(ws.ReData(), ws.ReData() + n * n, 0.f);
  std::fill(ws.ImData(), ws.ImData() + n * n, 0.f);
  ws.Re(1, 0) = 1.f;
  ws.InverseFFT2D();
  for (int x = 0; x < n; ++x) {
    const double angle = 2 * kPi * x / n;
    EXPECT_NEAR(ws.Re(x, 5), std::cos(angle) / (n * n), 1e-8) << x;
    EXPECT_NEAR(ws.Im(x, 5), -std::sin(angle) / (n * n), 1e-8) << x;
  }
}

TEST(FftWorkspaceTest, WorkspacesOfDifferentSizesAreIndependent) {
  FFTWorkspace small, large;
  small.InitFFT(32);
  large.InitFFT(256);
  std::vector<float> re, im;
  FillRandom(small, re, im, 3);
  large.ForwardFFT2D();
  small.ForwardFFT2D();
  small.InverseFFT2D();
  for (size_t i = 0; i < re.size(); ++i) ASSERT_NEAR(small.ReData()[i], re[i], 1e-3f);
  // Switching a workspace between sizes reuses the plans made the first time.
  small.InitFFT(256);
  small.InitFFT(32);
  EXPECT_EQ(small.Size(), 32);
}

}  // namespace
}  // namespace kalvinor
