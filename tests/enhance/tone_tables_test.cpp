// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "enhance/tone_tables.h"

namespace kalvinor {
namespace {

void ExpectRising(const std::vector<double>& table) {
  // ASSERT stops at the first falling entry; equal neighbours pass, so the table need only be
  // non-decreasing.
  for (size_t k = 1; k < table.size(); ++k) ASSERT_GE(table[k], table[k - 1]) << "entry " << k;
}

// The curve's x range 0..255 is spread over entries 0..30000, and each entry holds (255 − y) /
// 255. The default points, running from top left to bottom right, therefore give a table rising
// from 0 to 1, and the entries past 30000 stay at 1.
TEST(GammaTable, DefaultCurveMeetsItsMiddlePointAndEndsAtOne) {
  const std::vector<double> t = GammaTableFromCurve(MakeTonalCurve().Spline());
  ASSERT_EQ(t.size(), size_t(kToneTableSize));
  EXPECT_EQ(t[0], 0);
  // x = 128 lands on Round(128 × 30000 / 255) with output 127 of 255.
  EXPECT_NEAR(t[15059], 127.0 / 255, 1e-3);
  EXPECT_DOUBLE_EQ(t[30000], 1);
  EXPECT_DOUBLE_EQ(t[32000], 1);
  ExpectRising(t);
}

// The last point is lowered to y 128, so its output is 127 of 255. Entry 32000 equals entry 30000
// rather than 1, so the entries past 30000 copy the last value.
TEST(GammaTable, LoweredEndIsScaledBackToOne) {
  SplineCurve curve = MakeTonalCurve();
  curve.Move(2, 255, 128);
  const std::vector<double> t = GammaTableFromCurve(curve.Spline());
  EXPECT_DOUBLE_EQ(*std::max_element(t.begin(), t.end()), 1);
  // Both points at output 127 keep equal entries; the spline swings above them in between,
  // and that swing becomes the 1.
  EXPECT_NEAR(t[30000], t[15059], 1e-3);
  EXPECT_GT(t[30000], 0.85);
  EXPECT_LT(t[30000], 1);
  EXPECT_NEAR(t[0], 0, 1e-12);
  EXPECT_EQ(t[32000], t[30000]);
}

TEST(GammaTable, FollowsTheCurveByItsInput) {
  // A curve bulging upwards: every table entry is the curve's output at that input.
  SplineCurve curve = MakeTonalCurve();
  curve.Move(1, 128, 60);
  const CubicBSpline spline = curve.Spline();
  const std::vector<double> t = GammaTableFromCurve(spline);
  for (double s : {0.1, 0.3, 0.5, 0.8}) {
    const CurvePoint p = spline.At(s);
    // The index is Round(x × 30000 / 255) and the expected value is (255 − y) / 255, compared
    // within 2e-3.
    EXPECT_NEAR(t[static_cast<int>(std::nearbyint(p.x * 30000 / 255))], (255 - p.y) / 255, 2e-3)
        << "t = " << s;
  }
  ExpectRising(t);
}

TEST(GammaTable, CurveAtOutputZeroStaysFinite) {
  SplineCurve flat(255, 255, {{0, 255}, {255, 255}});
  const std::vector<double> t = GammaTableFromCurve(flat.Spline());
  // Rounding leaves specks around 1e-16 that must not be scaled up to 1.
  EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](double v) { return v == 0; }));
}

// x = 255 lands on entry 32000, which holds exactly 1.
TEST(ToneTable, SpansTheWholeTableAndEndsAtOne) {
  const std::vector<double> u = ToneTableFromCurve(MakeTonalCurve().Spline());
  ASSERT_EQ(u.size(), size_t(kToneTableSize));
  EXPECT_EQ(u[0], 0);
  // x = 128 lands on Round(128 × 32000 / 255) = 16063.
  EXPECT_NEAR(u[16063], 127.0 / 255, 1e-3);
  EXPECT_DOUBLE_EQ(u[32000], 1);
  ExpectRising(u);
}

// Entry i is (i / 30000) raised to 1 / gamma, so with gamma 2, entry 7500 is √0.25 = 0.5. A gamma
// of 0, −3 or NaN is treated as 1, which leaves 0.5 plus a 1e-6 offset at entry 15000.
TEST(PowerGammaTable, FollowsThePowerLaw) {
  const std::vector<double> two = PowerGammaTable(2);
  EXPECT_NEAR(two[7500], 0.5, 1e-5);
  EXPECT_NEAR(two[30000], 1, 1e-5);
  for (double bad : {0.0, -3.0, double(NAN)}) {
    const std::vector<double> one = PowerGammaTable(bad);
    EXPECT_DOUBLE_EQ(one[15000], 0.5 + 0.000001) << bad;
  }
  EXPECT_EQ(EffectiveGamma(-1), 1);
  EXPECT_EQ(EffectiveGamma(2.5), 2.5);
}

TEST(PowerGammaTable, DrawnThroughItsTable) {
  const std::vector<CurvePoint> line = PowerCurvePolyline(PowerGammaTable(2));
  ASSERT_EQ(line.size(), 252u);
  EXPECT_EQ(line[0], (CurvePoint{0, 255}));
  EXPECT_EQ(line[1], (CurvePoint{0, 255}));    // k = 0: the table's 0.001
  // k = 62 reads T[7440] = √0.248 ≈ 0.498, drawn at y 255 − 127 = 128.
  EXPECT_EQ(line[63], (CurvePoint{63, 128}));  // k = 62: T[7440] ≈ 0.498
  EXPECT_EQ(line.back(), (CurvePoint{255, 0}));
}

AdjustTable TwoLevelHistogram() {
  AdjustTable h{};
  // Bins 0..99 hold 1000 each and bins 100..1000 hold 1 each, a total of 100000 + 901 = 100901.
  for (int b = 0; b < 1001; ++b) h[b] = b < 100 ? 1000.f : 1.f;
  return h;
}

TEST(HistogramAdjust, WithoutCuttingItIsTheCumulativeHistogram) {
  const AdjustTable a = HistogramAdjustTable(TwoLevelHistogram(), 1);
  // Without cutting, entry 99 is the running total 100000 over 100901, scaled to 255, about 252.7.
  EXPECT_NEAR(a[99], 100000.0 / 100901 * 255, 1e-3);
  EXPECT_FLOAT_EQ(a[1000], 255);
}

TEST(HistogramAdjust, CuttingFlattensTheCrowdedBins) {
  const AdjustTable plain = HistogramAdjustTable(TwoLevelHistogram(), 1);
  // Divisor 200 cuts the crowded bins down, lowering entry 99 by more than 50. The table still
  // rises and still ends at 255.
  const AdjustTable cut = HistogramAdjustTable(TwoLevelHistogram(), 200);
  EXPECT_LT(cut[99], plain[99] - 50);
  EXPECT_FLOAT_EQ(cut[1000], 255);
  for (int b = 1; b < kAdjustBins; ++b) ASSERT_GE(cut[b], cut[b - 1]) << b;
  // Cut bins are all equal, so the crowded part rises in a straight line.
  EXPECT_NEAR(cut[49] - cut[0], cut[99] - cut[50], 1e-3);
}

TEST(HistogramAdjust, EmptyOrSingleBinHistogramsStayDefined) {
  // An empty histogram gives the straight line, so 500 of 1000 is 127.5.
  const AdjustTable empty = HistogramAdjustTable(AdjustTable{}, 230);
  EXPECT_FLOAT_EQ(empty[500], 127.5f);
  EXPECT_FLOAT_EQ(empty[1000], 255);
  AdjustTable spike{};
  spike[500] = 1e6f;
  // A lone spike gives a step: 0 below the spike's bin and 255 from that bin on.
  const AdjustTable step = HistogramAdjustTable(spike, 100);
  EXPECT_EQ(step[499], 0);
  EXPECT_FLOAT_EQ(step[500], 255);
  // A divisor of 0 gives the same table as a divisor of 1.
  const AdjustTable zeroDivisor = HistogramAdjustTable(TwoLevelHistogram(), 0);
  EXPECT_NEAR(zeroDivisor[99], HistogramAdjustTable(TwoLevelHistogram(), 1)[99], 1e-3);
}

}  // namespace
}  // namespace kalvinor
