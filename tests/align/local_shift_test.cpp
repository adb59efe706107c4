// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "align/local_shift.h"

namespace kalvinor {
namespace {

// Every test image is kSize × kSize floats in row-major order.
constexpr int kSize = 128;

// Four plane waves with different directions and frequencies are summed, so the texture changes
// along every direction inside a window.
double Scene(double x, double y) {
  return 100 + 30 * std::sin(0.37 * x + 0.21 * y) + 25 * std::sin(0.29 * y - 0.17 * x + 1) +
         15 * std::sin(0.53 * x - 0.41 * y + 2) + 10 * std::cos(0.7 * x + 0.6 * y);
}

// The scene moved by (dx, dy), seen with another gain and offset.
std::vector<float> Image(double dx, double dy, double gain = 1, double offset = 0) {
  // The image is row-major: pixel (x, y) sits at y * kSize + x.
  std::vector<float> image(kSize * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      image[y * kSize + x] = static_cast<float>(gain * Scene(x - dx, y - dy) + offset);
  return image;
}

struct ShiftCase {
  double dx, dy;
};
class LocalShiftCases : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(LocalShiftCases, FindsTheShiftToAFractionOfAPixelWhateverTheGain) {
  const ShiftCase c = GetParam();
  // The frame has gain 1.4 and offset −20, so the test passes only if the measurement ignores
  // brightness and contrast changes.
  const std::vector<float> reference = Image(0, 0), frame = Image(c.dx, c.dy, 1.4, -20);
  LocalShiftTemplate window;
  // Prepare succeeds at (64, 64) with 48 on the textured reference; the failing calls below use
  // the same arguments for comparison.
  ASSERT_TRUE(window.Prepare(reference.data(), kSize, kSize, 64, 64, 48));
  // The guess is off by the whole pixels of the shift; the search and the steps find the rest.
  const LocalShift found = window.Measure(frame.data(), kSize, kSize, 0.0, 0.0, 3);
  ASSERT_TRUE(found.found);
  // The shift must be recovered to within 0.03 pixel on each axis.
  EXPECT_NEAR(found.dx, c.dx, 0.03);
  EXPECT_NEAR(found.dy, c.dy, 0.03);
  EXPECT_LT(found.residual, 0.01);
}

// The cases cover no shift, pure sub-pixel shifts, and shifts of up to about 2.8 pixels with mixed
// signs, so the whole-pixel search and the fractional refinement are both exercised.
INSTANTIATE_TEST_SUITE_P(Shifts, LocalShiftCases,
                         ::testing::Values(ShiftCase{0, 0}, ShiftCase{0.4, -0.3},
                                           ShiftCase{2.6, 1.2}, ShiftCase{-2.8, -0.45},
                                           ShiftCase{1.5, 2.5}));

TEST(LocalShift, RefusesAFlatWindowAndOneOffTheImage) {
  const std::vector<float> flat(kSize * kSize, 50.f), scene = Image(0, 0);
  LocalShiftTemplate window;
  // A constant reference has no structure to match, so Prepare refuses it.
  EXPECT_FALSE(window.Prepare(flat.data(), kSize, kSize, 64, 64, 48));
  // At x = 10, Prepare refuses the window because it reaches off the image.
  EXPECT_FALSE(window.Prepare(scene.data(), kSize, kSize, 10, 64, 48));
  // After a refused Prepare, Measure reports found as false instead of returning a shift.
  EXPECT_FALSE(window.Measure(scene.data(), kSize, kSize, 0, 0, 3).found);
}

TEST(LocalShift, ABlurredFrameIsLessSharp) {
  const std::vector<float> reference = Image(0, 0);
  // The blurred copy is a 5×5 box average, with coordinates clamped so the edge pixels are
  // repeated.
  std::vector<float> blurred(reference.size());
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      double sum = 0;
      for (int v = -2; v <= 2; ++v)
        for (int u = -2; u <= 2; ++u)
          sum +=
              reference[std::clamp(y + v, 0, kSize - 1) * kSize + std::clamp(x + u, 0, kSize - 1)];
      blurred[y * kSize + x] = static_cast<float>(sum / 25);
    }
  LocalShiftTemplate window;
  ASSERT_TRUE(window.Prepare(reference.data(), kSize, kSize, 64, 64, 48));
  const LocalShift sharp = window.Measure(reference.data(), kSize, kSize, 0, 0, 3);
  const LocalShift soft = window.Measure(blurred.data(), kSize, kSize, 0, 0, 3);
  ASSERT_TRUE(sharp.found && soft.found);
  // The box blur must cut the sharpness reading by more than a third compared with the untouched
  // frame.
  EXPECT_GT(sharp.sharpness, 1.5 * soft.sharpness);
  // The same frame brighter is just as sharp.
  const std::vector<float> brighter = Image(0, 0, 2.0, 0);
  // Doubling the gain must leave sharpness within 0.1%, so the measure is normalised against
  // brightness scale.
  EXPECT_NEAR(window.Measure(brighter.data(), kSize, kSize, 0, 0, 3).sharpness, sharp.sharpness,
              1e-3 * sharp.sharpness);
}

}  // namespace
}  // namespace kalvinor
