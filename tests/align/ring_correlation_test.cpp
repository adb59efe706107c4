// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/ring_correlation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace kalvinor {
namespace {

constexpr int kSide = 64;

// A smooth random texture (the scene both estimates show).
std::vector<float> Texture(unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> normal;
  std::vector<float> raw(kSide * kSide), out(kSide * kSide, 0.f);
  for (float& v : raw) v = normal(random);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          out[y * kSide + x] += raw[((y + dy + kSide) % kSide) * kSide + (x + dx + kSide) % kSide];
  return out;
}

std::vector<float> WithNoise(std::vector<float> image, float sigma, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> normal(0.f, sigma);
  for (float& v : image) v += 100.f + normal(random);  // an offset too: the mean must not matter
  return image;
}

double MeanCorrelation(const RingSpectra& r, int first, int last) {
  double sum = 0;
  for (int k = first; k <= last; ++k) sum += r.Correlation(k);
  return sum / (last - first + 1);
}

TEST(RingCorrelation, SharedSignalCorrelatesAndIndependentNoiseDoesNot) {
  RingCorrelator correlator(kSide);
  const std::vector<float> scene = Texture(1);
  struct Case {
    const char* name;
    std::vector<float> a, b;
    double low, high;  // bounds of the mean correlation over rings 2..8
  };
  const Case cases[] = {
      {"identical", scene, scene, 0.999, 1.001},
      {"scene plus independent noise", WithNoise(scene, 1.f, 2), WithNoise(scene, 1.f, 3), 0.9,
       0.999},
      {"noise only", WithNoise(std::vector<float>(kSide * kSide, 0.f), 1.f, 4),
       WithNoise(std::vector<float>(kSide * kSide, 0.f), 1.f, 5), -0.2, 0.2},
  };
  for (const Case& c : cases) {
    const RingSpectra r = correlator.Compare(c.a.data(), c.b.data());
    ASSERT_EQ(r.cross.size(), size_t(kSide / 2)) << c.name;
    EXPECT_EQ(r.cells[0], 0) << c.name;
    const double mean = MeanCorrelation(r, 2, 8);
    EXPECT_GT(mean, c.low) << c.name;
    EXPECT_LT(mean, c.high) << c.name;
  }
}

TEST(RingCorrelation, DifferenceMeasuresTheNoiseAndCrossTheSignal) {
  // Pure noise of variance σ² in each patch: |A − B|² sums to about 2σ² per cell times the
  // taper's mean square, the same in every ring; the cross power to about nothing.
  RingCorrelator correlator(kSide);
  const std::vector<float> zero(kSide * kSide, 0.f);
  const std::vector<float> a = WithNoise(zero, 2.f, 6), b = WithNoise(zero, 2.f, 7);
  const RingSpectra r = correlator.Compare(a.data(), b.data());
  const double taperMeanSquare = 9.0 / 64;  // (3/8)² for the separable raised cosine
  double difference = 0, cross = 0, cells = 0;
  for (int k = 1; k < kSide / 2; ++k) {
    difference += r.difference[k];
    cross += r.cross[k];
    cells += r.cells[k];
  }
  const double expected = 2 * 4.0 * kSide * kSide * taperMeanSquare;
  EXPECT_NEAR(difference / cells, expected, 0.1 * expected);
  EXPECT_LT(std::abs(cross / cells), 0.05 * expected);
}

TEST(RingCorrelation, OddSizesAreRefused) {
  EXPECT_THROW(RingCorrelator(48), std::invalid_argument);
}

}  // namespace
}  // namespace kalvinor
