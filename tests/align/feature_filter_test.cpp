// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "register_test_support.h"

namespace kalvinor::testing {
namespace {

// Builds a 256-ring profile that is zero everywhere except the listed rings, so each case names
// only the rings that matter.
std::array<float, 256> Profile(std::initializer_list<std::pair<int, float>> rings) {
  std::array<float, 256> p{};
  for (auto [ring, value] : rings) p[ring] = value;
  return p;
}

// The radius is one past the ring at which the running sum first reaches three quarters of the
// total, and 0 for an empty profile; a flat profile of 256 ones reaches 192 at ring 191.
TEST(FeatureFilterRadius, CountsRingsUntilThreeQuartersOfTheProfile) {
  std::array<float, 256> flat;
  flat.fill(1.f);
  const struct {
    std::array<float, 256> profile;
    int radius;
  } cases[] = {
      {Profile({}), 0},
      {Profile({{0, 1.f}}), 1},
      {Profile({{0, 1.f}, {5, 1.f}, {9, 2.f}}), 10},  // 0.75 × 4 = 3 is reached at ring 9
      {Profile({{0, 3.f}, {5, 1.f}}), 1},
      {flat, 192},
  };
  for (const auto& c : cases) EXPECT_EQ(AutoFFTRadius(c.profile), c.radius);
}

TEST(FeatureFilterRadius, TheSpinBoxClampsAndUserEditsMakeItManual) {
  AlignBench bench({UniformFrame(320, 240, 80)});
  ChooseBoxSize(bench.session, bench.settings, bench.state, bench.ui, 1);
  // Each pair is a requested value and the value stored; with this 64 box, -1 and 0 are raised to
  // 2, 100 is lowered to 80, and 10.5 is kept as is.
  const std::pair<double, double> cases[] = {{-1, 2}, {0, 2}, {10.5, 10.5}, {100, 80}};
  for (auto [value, stored] : cases) {
    // With false the value is set without counting as a user edit, so the manual flag stays off
    // through all four cases.
    SetFFTFilterRadius(bench.session, bench.state, value, false);
    EXPECT_EQ(bench.state.Controls.FFTFilterspin_Value, stored);
  }
  EXPECT_FALSE(bench.state.ManualFFTRadius);
  // No feature yet: nothing to recompute.
  EXPECT_FALSE(SetFFTFilterRadius(bench.session, bench.state, 12, true));
  // A user edit sets the manual flag and checks the matching control even when there is nothing to
  // recompute.
  EXPECT_TRUE(bench.state.ManualFFTRadius);
  EXPECT_TRUE(bench.state.Controls.ManualFFT_Checked);
}

TEST(FeatureFilterRadius, AUniformBoxGivesTheSmallestRadius) {
  AlignBench bench({UniformFrame(320, 240, 80)});
  ASSERT_EQ(bench.Choose(1, 160, 120), FeatureChoice::Accepted);
  // A uniform box has no structure in its spectrum, so the automatic radius ends at the lowest
  // allowed value.
  EXPECT_EQ(bench.state.Controls.FFTFilterspin_Value, kFFTFilterMin);
}

TEST(FeatureFilterRadius, ChoosingAFeatureSetsTheAutomaticRadiusUnlessManual) {
  AlignBench bench({LunarFrame(320, 240, {0, 0})});
  ASSERT_EQ(bench.Choose(1, 160, 120), FeatureChoice::Accepted);
  const double automatic = bench.state.Controls.FFTFilterspin_Value;
  EXPECT_GE(automatic, kFFTFilterMin);
  EXPECT_LE(automatic, kFFTFilterMax);
  // A later recompute outside the feature choice leaves a manual radius alone.
  SetFFTFilterRadius(bench.session, bench.state, automatic + 7, true);
  // Recomputing the reference outside a feature choice must keep the manual radius of automatic +
  // 7 instead of the automatic value.
  EXPECT_EQ(RecalcReference(bench.session, bench.settings, bench.state, bench.ui).status,
            RegisterStatus::Done);
  EXPECT_EQ(bench.state.Controls.FFTFilterspin_Value, automatic + 7);
}

TEST(FeatureFilterMask, CellsInsideTheRadiusPass) {
  FFTWorkspace fft;
  fft.InitFFT(64);
  // A 64-cell mask is built with radius 10, so a cell passes only when its frequency distance is
  // below 10.
  BuildFFTFilterMask(fft, 10, false);
  const auto& mask = fft.FFTFilterMask();
  // The mask is stored row by row, so cell (x, y) is at index y * 64 + x.
  auto at = [&](int x, int y) { return mask[static_cast<size_t>(y) * 64 + x]; };
  EXPECT_TRUE(at(0, 0));
  EXPECT_TRUE(at(9, 0));
  EXPECT_FALSE(at(10, 0));
  EXPECT_TRUE(at(64 - 9, 0));         // negative frequencies count by distance too
  EXPECT_TRUE(at(7, 7));              // 9.9
  EXPECT_FALSE(at(8, 7));             // 10.6
  BuildFFTFilterMask(fft, 10, true);  // the lowest eighth (below 8) is blocked as well
  EXPECT_FALSE(at(0, 0));
  EXPECT_FALSE(at(7, 0));
  EXPECT_TRUE(at(8, 0));
  EXPECT_TRUE(at(9, 0));
}

// The band start counts rings until 0.65 of the profile total is reached, and the width adds rings
// for 0.2 more; the third argument bounds the rings summed.
TEST(FeatureQualityBand, ClassicAndVisualBandsFromTheProfile) {
  std::array<float, 256> p{};
  for (int i = 0; i < 20; ++i) p[i] = 1.f;  // total over rings 0..32 is 20
  FormSettings f;
  ApplyAutoQualityBand(p, 0, 32, false, false, f);
  EXPECT_EQ(f.QualityFilter_Value, 13);  // 0.65 × 20 = 13 rings
  EXPECT_EQ(f.QualFilterDX_Value, 4);    // then 0.2 × 20 = 4 more
  ApplyAutoQualityBand(p, 1, 32, false, false, f);
  // Method 1 gives a start of 10 rings for the same profile, while the width stays as the previous
  // call left it.
  EXPECT_EQ(f.QualityFilter_Value, 10);
  // A manual band keeps its start except while the reference is recomputed for a new feature.
  f.QualityFilter_Value = 30;
  f.QualFilterDX_Value = 9;
  ApplyAutoQualityBand(p, 0, 32, false, true, f);
  EXPECT_EQ(f.QualityFilter_Value, 30);
  ApplyAutoQualityBand(p, 0, 32, true, true, f);
  EXPECT_EQ(f.QualityFilter_Value, 13);
  // Recomputing for a new feature resets a manual start, but the manual width of 9 is kept.
  EXPECT_EQ(f.QualFilterDX_Value, 9);
  // Other methods leave the band alone; a 512 box reads no ring past the profile.
  ApplyAutoQualityBand(p, 4, 32, true, false, f);
  EXPECT_EQ(f.QualityFilter_Value, 13);
  ApplyAutoQualityBand(p, 0, 256, false, false, f);
  EXPECT_EQ(f.QualityFilter_Value, 13);
}

TEST(FeatureReference, ColourModeUsesLuminanceAndMonoTheGreenByte) {
  AlignBench bench({UniformFrame(64, 64, 0)});
  bench.session.Frame.WorkingBitmap.SetPixel(3, 4, 100, 50, 20);
  AlignSampler mono(bench.session, bench.settings, bench.state.Controls);
  // Without colour stacking, the mono sampler returns the green byte, 50, and ignores red and
  // blue.
  EXPECT_FLOAT_EQ(mono.Plain(bench.session.Frame.WorkingBitmap, 3, 4), 50.f);
  bench.settings.Colourstack_Checked = true;
  AlignSampler colour(bench.session, bench.settings, bench.state.Controls);
  EXPECT_NEAR(colour.Plain(bench.session.Frame.WorkingBitmap, 3, 4),
              100 * 0.299 + 50 * 0.587 + 20 * 0.114, 1e-4);
  bench.state.Controls.Blurbox_Checked = true;
  bench.state.Controls.Bias_Value = 60.5;  // rounds to 60 (halves to even)
  AlignSampler biased(bench.session, bench.settings, bench.state.Controls);
  EXPECT_NEAR(biased.Conditioned(bench.session.Frame.WorkingBitmap, 3, 4),
              100 * 0.299 + 50 * 0.587 + 20 * 0.114 - 60, 1e-4);
  // The black pixel minus a bias of 60 comes out as 0 rather than a negative value.
  EXPECT_EQ(biased.Conditioned(bench.session.Frame.WorkingBitmap, 0, 0), 0.f);
}

TEST(FeatureReference, ADarkFrameOfAnotherSizeIsNotApplied) {
  AlignBench bench({UniformFrame(64, 64, 90)});
  bench.state.Controls.Usedarkframe_Checked = true;
  // Every dark plane is made 2x2, which does not match the 64x64 frame, so the sampler leaves the
  // pixel at 90.
  for (auto& plane : bench.session.Calibration.dark) plane.Create(2, 2);
  AlignSampler small(bench.session, bench.settings, bench.state.Controls);
  EXPECT_EQ(small.Conditioned(bench.session.Frame.WorkingBitmap, 63, 63), 90.f);
  for (auto& plane : bench.session.Calibration.dark) {
    plane.Create(64, 64);
    // Dark values use a 16-bit scale, so 257 × 10 is subtracted as 10, turning 90 into 80.
    plane[63][63] = 257 * 10;  // 10 on the 8-bit scale
  }
  AlignSampler fitting(bench.session, bench.settings, bench.state.Controls);
  EXPECT_EQ(fitting.Conditioned(bench.session.Frame.WorkingBitmap, 63, 63), 80.f);
  bench.session.Calibration.Rawdark_Checked = true;  // the mosaic lost it already
  AlignSampler raw(bench.session, bench.settings, bench.state.Controls);
  EXPECT_EQ(raw.Conditioned(bench.session.Frame.WorkingBitmap, 63, 63), 90.f);
}

}  // namespace
}  // namespace kalvinor::testing
