// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "stack/resample_filters.h"
#include "stack/resample_stretch.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

TEST(ResampleFilters, TableOfNamesSupportsAndValues) {
  const auto& table = ResampleFilters();
  const struct {
    int index;
    const char* name;
    float support;
    std::vector<std::pair<float, float>> values;  // x, f(x)
  } cases[] = {
      {kBoxFilter, "Box", 0.5f, {{0.f, 1.f}, {0.5f, 1.f}, {-0.5f, 0.f}, {0.51f, 0.f}}},
      {kTriangleFilter, "Triangle", 1.f, {{0.f, 1.f}, {0.25f, 0.75f}, {-0.5f, 0.5f}, {1.f, 0.f}}},
      {kHermiteFilter, "Hermite", 1.f, {{0.f, 1.f}, {0.5f, 0.5f}, {-0.25f, 0.84375f}, {1.f, 0.f}}},
      {kBellFilter, "Bell", 1.5f, {{0.f, 0.75f}, {0.5f, 0.5f}, {-1.f, 0.125f}, {1.5f, 0.f}}},
      {kBSplineFilter,
       "B-Spline",
       2.f,
       {{0.f, 2.f / 3.f}, {1.f, 1.f / 6.f}, {-1.5f, 1.f / 48.f}, {2.f, 0.f}}},
      {kLanczos3Filter,
       "Lanczos3",
       3.f,
       {{0.f, 1.f}, {1.f, 0.f}, {0.5f, 0.6079271f}, {-2.f, 0.f}, {3.f, 0.f}}},
      {kMitchellFilter,
       "Mitchell",
       2.f,
       {{0.f, 16.f / 18.f}, {1.f, 1.f / 18.f}, {-1.f, 1.f / 18.f}, {2.f, 0.f}}},
  };
  for (const auto& c : cases) {
    const ResampleFilter& f = table[static_cast<size_t>(c.index)];
    EXPECT_STREQ(f.name, c.name);
    EXPECT_EQ(f.support, c.support) << c.name;
    EXPECT_EQ(f.kernel(c.support + 0.01f), 0.f) << c.name << " beyond its support";
    for (const auto& [x, value] : c.values) EXPECT_NEAR(f.kernel(x), value, 1e-6) << c.name << x;
  }
  // The method lists offer the smooth kernels at the end of the table.
  EXPECT_EQ(FilterForMethodItem(0), kBellFilter);
  EXPECT_EQ(FilterForMethodItem(3), kMitchellFilter);
}

TEST(ResampleStretch, OnePixelToThreeSamplesCentresZeroAThirdAndTwoThirds) {
  // With the triangle each centre c takes 1 - c from pixel 0 and c from pixel 1, which the
  // mirror at the right edge folds back onto pixel 0.
  const auto lists = BuildContributors(1, 3, ResampleFilters()[kTriangleFilter]);
  ASSERT_EQ(lists.size(), 3u);
  const float centres[] = {0.f, 1.f / 3.f, 2.f / 3.f};
  for (size_t i = 0; i < 3; ++i) {
    float sum = 0, towardsNext = 0;
    for (const Contributor& c : lists[i]) {
      EXPECT_EQ(c.index, 0);
      sum += c.weight;
      if (c.weight < 1 - centres[i] - 1e-6f || c.weight > 1 - centres[i] + 1e-6f)
        towardsNext += c.weight;
    }
    EXPECT_NEAR(sum, 1.f, 1e-6) << i;
    EXPECT_NEAR(towardsNext, centres[i], 1e-6) << i;
  }
}

// Every kernel sums to about 1 over whole-sample steps, so a uniform picture stays uniform
// when enlarging or shrinking by whole factors; the narrow sizes are those where a single
// mirror reached out of the source and a width of 1 divided by zero.
TEST(ResampleStretch, EveryKernelKeepsAUniformPictureAtNarrowSizes) {
  const struct {
    int w, h, dw, dh;
  } sizes[] = {{1, 1, 3, 3}, {1, 4, 3, 4}, {3, 3, 1, 1}, {7, 5, 1, 1},
               {5, 1, 1, 1}, {1, 1, 1, 1}, {3, 2, 9, 7}, {2, 3, 16, 9}};
  for (const ResampleFilter& filter : ResampleFilters()) {
    for (const auto& s : sizes) {
      Bitmap24 source(s.w, s.h);
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) source.SetPixel(x, y, 200, 120, 40);
      Bitmap24 destination(s.dw, s.dh);
      ASSERT_TRUE(Ok(Stretch(source, destination, filter)));
      const std::string what = std::string(filter.name) + " " + std::to_string(s.w) + "x" +
                               std::to_string(s.h) + " to " + std::to_string(s.dw) + "x" +
                               std::to_string(s.dh);
      for (int y = 0; y < s.dh; ++y)
        for (int x = 0; x < s.dw; ++x) {
          const uint8_t* p = destination.Row(y) + 3 * x;
          EXPECT_NEAR(p[2], 200, 2) << what;
          EXPECT_NEAR(p[1], 120, 2) << what;
          EXPECT_NEAR(p[0], 40, 1) << what;
        }
      for (size_t i = 0; i < 2; ++i) {
        const int from = i ? s.h : s.w, to = i ? s.dh : s.dw;
        for (const auto& list : BuildContributors(from, to, filter))
          for (const Contributor& c : list) {
            EXPECT_GE(c.index, 0) << what;
            EXPECT_LT(c.index, from) << what;
          }
      }
    }
  }
}

TEST(ResampleStretch, TriangleAtTheSameSizeReturnsTheSource) {
  Bitmap24 source(6, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      source.SetPixel(x, y, uint8_t(40 * x + y), uint8_t(255 - 9 * x * y), uint8_t(17 * y));
  Bitmap24 destination(6, 5);
  ASSERT_TRUE(Ok(Stretch(source, destination, ResampleFilters()[kTriangleFilter])));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 18; ++x)
      EXPECT_EQ(destination.Row(y)[x], source.Row(y)[x]) << x << "," << y;
}

TEST(ResampleStretch, ShrinkingAveragesAndSumsAreClampedPerPass) {
  // Three columns 0, 90, 255 to one: the box widened to 1.5 source pixels takes a third of
  // column 0, of column 1 and of column 1 again (the mirror of -1).
  Bitmap24 source(3, 1);
  source.SetPixel(0, 0, 0, 0, 0);
  source.SetPixel(1, 0, 90, 90, 90);
  source.SetPixel(2, 0, 255, 255, 255);
  Bitmap24 one(1, 1);
  ASSERT_TRUE(Ok(Stretch(source, one, ResampleFilters()[kBoxFilter])));
  EXPECT_EQ(one.Row(0)[1], 60);
  // Lanczos rings on both sides of a step from 0 to 255; each pass holds what it sums to
  // 0..255 (columns 1..3 sum below 0, columns 9..11 above 255).
  Bitmap24 step(4, 1);
  for (int x = 0; x < 4; ++x) step.SetPixel(x, 0, x < 2 ? 0 : 255, 0, 0);
  Bitmap24 wide(13, 1);
  ASSERT_TRUE(Ok(Stretch(step, wide, ResampleFilters()[kLanczos3Filter])));
  const int expected[13] = {0, 0, 0, 0, 0, 53, 127, 201, 255, 255, 255, 255, 255};
  for (int x = 0; x < 13; ++x) EXPECT_EQ(wide.Row(0)[3 * x + 2], expected[x]) << x;
}

TEST(ResampleStretch, EmptySourceIsRefusedAndEmptyDestinationIsNothingToDo) {
  Bitmap24 empty, destination(3, 3);
  EXPECT_EQ(Stretch(empty, destination, ResampleFilters()[kBellFilter]).reason(),
            "Source bitmap too small");
  Bitmap24 source(2, 2), none;
  EXPECT_TRUE(Ok(Stretch(source, none, ResampleFilters()[kBellFilter])));
}

}  // namespace
}  // namespace kalvinor
