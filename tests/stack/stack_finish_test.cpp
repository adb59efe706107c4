// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "stack/stack_finish.h"

namespace kalvinor {
namespace {

// One row of the range table: `data` is the minimum and maximum found in the normalised stack,
// `settings` picks the rule, and `expected` is what StackRange must return for them.
struct RangeRuleCase {
  const char* name;
  ValueRange data;
  RangeSettings settings;
  ValueRange expected;
};

TEST(StackFinish, RangeRules) {
  // Default settings give the fixed 0..255 range whatever the data. The stretched FITS rows expect
  // the bounds widened outward, with 3000 becoming 4096 and -5 becoming -8.
  const RangeRuleCase cases[] = {
      {"8-bit, fixed", {3, 200}, {}, {0, 255}},
      {"8-bit, histostretch", {3, 200}, {true, false, false, false, 8}, {3, 200}},
      {"real above 255, histostretch", {300, 900}, {true, false, true, false, 16}, {300, 900}},
      {"calibration keeps the native range", {3, 200}, {true, true, true, false, 16}, {0, 65535}},
      {"FITS 16, unstretched", {10, 4000}, {false, false, true, false, 16}, {0, 65535}},
      {"FITS 16, negatives", {-20, 4000}, {false, false, true, false, 16}, {-32768, 32767}},
      {"FITS 16, both ends", {-20, 50000}, {false, false, true, false, 16}, {-32768, 65535}},
      {"FITS 16, stretched", {0, 3000}, {false, false, true, true, 16}, {0, 4096}},
      {"FITS 32, stretched, negatives", {-5, 3000}, {false, false, true, true, 32}, {-8, 4096}},
      {"FITS 8", {-5, 300}, {false, false, true, true, 8}, {0, 255}},
  };
  // All rows share one test, so each expectation carries the row's name to tell which case failed.
  for (const RangeRuleCase& c : cases) {
    const ValueRange r = StackRange(c.data, c.settings);
    EXPECT_EQ(r.min, c.expected.min) << c.name;
    EXPECT_EQ(r.max, c.expected.max) << c.name;
  }
}

// A 3 x 1 mono stack: sums and weights chosen so the means are 0, 128 and 255.
struct MonoStack {
  // Only plane 1 of `sum` is filled. Planes are indexed [x][y], and each of the three pixels gets
  // twice its mean over a weight of 2, so sum divided by weight gives back a, b and c.
  std::array<T2dArrays, 3> sum;
  T2dArrays weight{13, 11}, floatSum{13, 11};
  StackPlanes planes;
  MonoStack(float a, float b, float c) {
    for (auto& p : sum) p.Create(13, 11);
    sum[1][0][0] = a * 2;
    sum[1][1][0] = b * 2;
    sum[1][2][0] = c * 2;
    for (int x = 0; x < 3; ++x) weight[x][0] = 2;
    planes.sum = &sum;
    planes.floatSum = &floatSum;
    // One weight plane serves all three colour slots, and the fourth slot is left null.
    planes.weight = {&weight, &weight, &weight, nullptr};
  }
};

TEST(StackFinish, MonoMeanOf128MapsToByte128AndFullScaleSixteenBit) {
  MonoStack stack(0, 128, 255);
  const ValueRange data = NormaliseStack(stack.planes, 3, 1, false);
  EXPECT_EQ(data.min, 0.f);
  EXPECT_EQ(data.max, 255.f);
  Bitmap24 image;
  TTIFFBitMap hiBit;
  StackStatistics stats;
  std::array<float, 1001> histogram{};
  // StackRange with default settings yields 0..255, so a mean of 128 stays at 128 on the byte
  // scale.
  MapStackToOutput(stack.planes, 3, 1, false, StackRange(data, {}), image, hiBit, stats, histogram);
  const uint8_t* px = image.Row(0);
  // A 24-bit row holds three bytes per pixel, so bytes 3..5 are the middle pixel and all three
  // channels carry the grey mean.
  EXPECT_EQ(px[3], 128);
  EXPECT_EQ(px[4], 128);
  EXPECT_EQ(px[5], 128);
  // The high-bit row holds three uint16 values per pixel. Index 3 is the middle pixel, and 128 *
  // 257 = 32896 is the byte scaled the same way 255 * 257 gives 65535.
  EXPECT_EQ(hiBit.Row(0)[3], 128 * 257);
  EXPECT_EQ(hiBit.Row(0)[6], 65535);  // the top of the range is full scale
  EXPECT_EQ(histogram[0], 1);
  EXPECT_EQ(histogram[502], 1);  // round(128 / 255 x 1000)
  EXPECT_EQ(histogram[1000], 1);
  // Luminance is averaged over three pixels as a fraction of 255: (0 + 128 + 255) / 3 / 255 is
  // about 0.5007.
  EXPECT_NEAR(stats.MeanLum, (128.0 + 255.0) / 3 / 255, 1e-6);
  EXPECT_EQ(stats.MinLum, 128);
  EXPECT_NEAR(stats.MaxLum, 255, 1e-9);
}

TEST(StackFinish, HistostretchMapsTheDarkestToZeroAndTheBrightestToTheTop) {
  MonoStack stack(40, 60, 90);
  // Histostretch keeps the data range of 40..90, so 40 must map to the bottom of both outputs and
  // 90 to the top.
  const ValueRange data = NormaliseStack(stack.planes, 3, 1, false);
  RangeSettings settings;
  settings.histostretch = true;
  Bitmap24 image;
  TTIFFBitMap hiBit;
  StackStatistics stats;
  std::array<float, 1001> histogram{};
  MapStackToOutput(stack.planes, 3, 1, false, StackRange(data, settings), image, hiBit, stats,
                   histogram);
  // Byte 1 is the first pixel's middle channel and byte 7 the last pixel's, holding the darkest
  // and brightest means.
  EXPECT_EQ(image.Row(0)[1], 0);
  EXPECT_EQ(image.Row(0)[7], 255);
  EXPECT_EQ(hiBit.Row(0)[1], 0);
  EXPECT_EQ(hiBit.Row(0)[7], 65535);
}

TEST(StackFinish, OutOfRangeValuesNeverLeaveTheHistogram) {
  // -500 and 1e6 fall outside the fixed 0..255 range passed below. They must be counted in end
  // bins 0 and 1000 of the 1001-entry histogram, and the byte saturates at 255.
  MonoStack stack(-500, 128, 1e6f);
  NormaliseStack(stack.planes, 3, 1, false);
  Bitmap24 image;
  TTIFFBitMap hiBit;
  StackStatistics stats;
  std::array<float, 1001> histogram{};
  MapStackToOutput(stack.planes, 3, 1, false, {0, 255}, image, hiBit, stats, histogram);
  EXPECT_EQ(histogram[0], 1);
  EXPECT_EQ(histogram[1000], 1);
  EXPECT_EQ(image.Row(0)[7], 255);
}

// The table from EqualizeTable must never fall from one bin to the next, and its last entry must
// reach exactly 255 for any histogram shape.
TEST(StackFinish, EqualizeTableEndsAtFullScale) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, float>> bins;
    double pixels;
  };
  const Case cases[] = {{"one bin holds everything", {{500, 10000}}, 10000},
                        {"two bins", {{0, 300}, {1000, 700}}, 1000},
                        {"flat", {}, 1001}};
  for (const Case& c : cases) {
    std::array<float, 1001> histogram{};
    // An empty bin list marks the flat case: every one of the 1001 bins holds one pixel.
    if (c.bins.empty()) histogram.fill(1);
    for (auto [bin, count] : c.bins) histogram[bin] = count;
    const auto table = EqualizeTable(histogram, c.pixels);
    EXPECT_FLOAT_EQ(table[1000], 255) << c.name;
    for (int k = 1; k <= 1000; ++k) ASSERT_GE(table[k], table[k - 1]) << c.name;
  }
  std::array<float, 1001> flat{};
  flat.fill(1);
  // In a flat histogram, bins 0..500 hold 501 of the 1001 pixels, so bin 500 maps to 501 / 1001 *
  // 255, about 127.6.
  EXPECT_NEAR(EqualizeTable(flat, 1001)[500], 501.0 / 1001 * 255, 1e-3);
}

}  // namespace
}  // namespace kalvinor
