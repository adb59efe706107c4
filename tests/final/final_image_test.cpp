// SPDX-License-Identifier: GPL-3.0-or-later
#include "final/final_image.h"

#include <gtest/gtest.h>

#include <cmath>

#include "final/final_geometry.h"
#include "output/writer_test_support.h"

namespace kalvinor {
namespace {

// A smooth colour pattern on the 16-bit scale, different in every channel.
TTIFFBitMap Pattern(int w, int h) {
  TTIFFBitMap image;
  image.Allocate(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        image.Row(y)[3 * x + c] =
            static_cast<uint16_t>(32000 + 20000 * std::sin(0.21 * x + 0.13 * y * (c + 1) + c) +
                                  9000 * std::cos(0.07 * (x - y) * (c + 2)));
  RefreshView(image);
  return image;
}

std::array<uint16_t, 3> At(const TTIFFBitMap& image, int x, int y) {
  const uint16_t* p = image.Row(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

TEST(FinalImage, NeutralSettingsLeaveThePictureAndItsViewIsTheSamplesOver257) {
  const TTIFFBitMap source = Pattern(37, 23);
  TTIFFBitMap out;
  MakeFinalImage(source, {}, out);
  ASSERT_EQ(out.Width(), 37);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) {
      ASSERT_EQ(At(out, x, y), At(source, x, y));
      const uint8_t* v = out.view.Row(y) + 3 * x;  // blue, green, red
      EXPECT_EQ(v[2], std::lround(At(source, x, y)[0] / 257.0));
    }
}

TEST(FinalImage, AQuarterTurnOfASquareIsAPermutationClockwise) {
  const TTIFFBitMap source = Pattern(16, 16);
  FinalAdjustments turn;
  turn.Angle = 90;
  TTIFFBitMap out;
  MakeFinalImage(source, turn, out);
  // The top row goes to the right-hand column.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(At(out, x, y), At(source, y, 15 - x)) << x << "," << y;
}

TEST(FinalImage, BothFlipsAreAHalfTurn) {
  const TTIFFBitMap source = Pattern(21, 13);
  FinalAdjustments flips, half;
  flips.FlipX = flips.FlipY = true;
  half.Angle = 180;
  TTIFFBitMap a, b;
  MakeFinalImage(source, flips, a);
  MakeFinalImage(source, half, b);
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 21; ++x) {
      ASSERT_EQ(At(a, x, y), At(source, 20 - x, 12 - y));
      ASSERT_EQ(At(b, x, y), At(a, x, y));
    }
}

// One pixel through the colour step.
std::array<uint16_t, 3> Adjusted(std::array<uint16_t, 3> rgb, const FinalAdjustments& a) {
  TTIFFBitMap one, out;
  one.Allocate(1, 1);
  std::copy(rgb.begin(), rgb.end(), one.Row(0));
  MakeFinalImage(one, a, out);
  return At(out, 0, 0);
}

TEST(FinalImage, ColourShifts) {
  struct Case {
    const char* what;
    std::array<uint16_t, 3> in;
    int hue, saturation, lightness;
    int tableEntry;  // hue table entry set to 10 (a shift of 20), or -1
    std::array<uint16_t, 3> out;
  };
  const Case cases[] = {
      // Hue 0 + 100: sector 1, red falls to v (1 - 40/60).
      {"red, hue +100", {65535, 0, 0}, 100, 0, 0, -1, {21845, 65535, 0}},
      // Hue wraps round the circle instead of stopping at 360.
      {"hue 300 + 100 is 40", {65535, 0, 65535}, 100, 0, 0, -1, {65535, 43690, 0}},
      {"hue 0 - 60 is 300", {65535, 0, 0}, -60, 0, 0, -1, {65535, 0, 65535}},
      // A grey pixel has no hue: more saturation gives it no colour.
      {"grey, saturation +50", {30000, 30000, 30000}, 0, 50, 0, -1, {30000, 30000, 30000}},
      {"grey, lightness +10", {25700, 25700, 25700}, 0, 0, 10, -1, {28270, 28270, 28270}},
      // The curves are read at the pixel's hue: green (120) moves, red does not.
      {"green by its table entry", {0, 65535, 0}, 0, 0, 0, 1200, {0, 65535, 21845}},
      {"red beside green's entry", {65535, 0, 0}, 0, 0, 0, 1200, {65535, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FinalAdjustments a;
    a.Hue = c.hue;
    a.Saturation = c.saturation;
    a.Lightness = c.lightness;
    if (c.tableEntry >= 0) a.Tables.Hue[size_t(c.tableEntry)] = 10;
    const std::array<uint16_t, 3> out = Adjusted(c.in, a);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.out[k], 1) << k;
  }
}

TEST(FinalImage, TurnsAsImageMagickDoesWithinAStatedError) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  constexpr int kW = 64, kH = 48;
  const TTIFFBitMap source = Pattern(kW, kH);
  TempDir dir;
  WriteBytes(dir.File("in.raw"), MagickRaw16(source));
  const std::string command = "convert -size 64x48 -depth 16 -endian LSB rgb:'" +
                              dir.File("in.raw") +
                              "' -virtual-pixel black -filter point -interpolate bilinear "
                              "-distort SRT 30 '" +
                              dir.File("out.png") + "' 2>&1";
  ASSERT_EQ(RunCommand(command), 0) << command;
  const std::vector<int64_t> magick = MagickSamples16(dir, dir.File("out.png"));
  ASSERT_EQ(magick.size(), size_t(kW * kH * 3));
  FinalAdjustments turn;
  turn.Angle = 30;
  TTIFFBitMap ours;
  MakeFinalImage(source, turn, ours);
  // Where both read inside the picture (the corners turn in black, edges differ in how far
  // black reaches), the same bilinear turn about the same centre: equal but for rounding (a
  // degree more is off by a thousand levels on average).
  double sum = 0, worst = 0;
  int n = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      double sx = 0, sy = 0;
      TurnedSource(turn, kW, kH, x, y, sx, sy);
      if (sx < 1 || sy < 1 || sx > kW - 2 || sy > kH - 2) continue;
      for (int c = 0; c < 3; ++c) {
        const double d =
            std::abs(double(ours.Row(y)[3 * x + c]) - magick[size_t(y * kW + x) * 3 + c]);
        sum += d;
        worst = std::max(worst, d);
        ++n;
      }
    }
  ASSERT_GT(n, kW * kH);
  std::printf("[ figures  ] against ImageMagick: mean %.1f, worst %.0f of 65535\n", sum / n, worst);
  EXPECT_LT(sum / n, 0.5);
  EXPECT_LE(worst, 2);
}

TEST(FinalGeometry, CropCornersInEitherOrderAndClippedToThePicture) {
  struct Case {
    int x0, y0, x1, y1;
    CropRect expected;
  };
  for (const Case c :
       {Case{30, 20, 10, 5, {10, 5, 21, 16}}, Case{10, 5, 30, 20, {10, 5, 21, 16}},
        Case{-5, -7, 500, 400, {0, 0, 100, 80}}, Case{99, 79, 99, 79, {99, 79, 1, 1}}}) {
    const CropRect r = CropBetween(c.x0, c.y0, c.x1, c.y1, 100, 80);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.width, c.expected.width);
    EXPECT_EQ(r.height, c.expected.height);
  }
}

TEST(FinalGeometry, ACropDrawnOnALargerStackIsClippedToTheSmallerOne) {
  // Drawn on a 200 x 150 result, applied after a restack at 60 x 40.
  const TTIFFBitMap smaller = Pattern(60, 40);
  TTIFFBitMap out;
  CropImage(smaller, {50, 30, 120, 100}, out);
  ASSERT_EQ(out.Width(), 10);
  ASSERT_EQ(out.Height(), 10);
  EXPECT_EQ(At(out, 9, 9), At(smaller, 59, 39));
  CropImage(smaller, {70, 10, 5, 5}, out);  // wholly outside
  EXPECT_EQ(out.Width(), 0);
}

TEST(FinalGeometry, ResizedSides) {
  struct Case {
    int side;
    float factor;
    int expected;
  };
  // 645 x 0.1f is 64.50000096: 65; 645 x 0.5 is a tie: to even, 322.
  for (const Case c : {Case{645, kResizeFactors[0], 65}, Case{645, kResizeFactors[2], 322},
                       Case{3, kResizeFactors[3], 2}, Case{4, kResizeFactors[0], 1},
                       Case{1, kResizeFactors[6], 2}, Case{300, kResizeFactors[1], 75},
                       Case{200, kResizeFactors[1], 50}, Case{1500, kResizeFactors[6], 3000}}) {
    EXPECT_EQ(ResizedSide(c.side, c.factor), c.expected) << c.side << " x " << c.factor;
  }
}

TEST(FinalGeometry, ResizeWindowFitsThePictureBetweenTheSmallestWindowAndTheScreen) {
  struct Case {
    int width, height;  // the resized picture
    WindowSize expected;
  };
  // 300 x 200 at 25 %: 75 x 50 in the smallest window; 2000 x 1500 at 200 % on a 1920 x 1080
  // screen: the screen less 100, the picture scrolls.
  for (const Case c : {Case{75, 50, {670, 390}}, Case{600, 400, {720, 460}},
                       Case{4000, 3000, {1820, 980}}, Case{551, 331, {671, 391}}}) {
    const WindowSize size = ResizeWindowSize(c.width, c.height, 1920, 1080);
    EXPECT_EQ(size.width, c.expected.width) << c.width;
    EXPECT_EQ(size.height, c.expected.height) << c.height;
  }
  // A screen smaller than the smallest window: the screen wins.
  const WindowSize small = ResizeWindowSize(75, 50, 640, 480);
  EXPECT_EQ(small.width, 540);
  EXPECT_EQ(small.height, 380);
}

TEST(FinalGeometry, ResizeOfEveryKernelKeepsAUniformPictureFromOnePixelWide) {
  for (const ResampleFilter& filter : ResampleFilters()) {
    for (const float factor : {0.25f, 1.5f, 2.f}) {
      TTIFFBitMap source, out;
      source.Allocate(1, 5);
      for (int y = 0; y < 5; ++y) std::fill(source.Row(y), source.Row(y) + 3, uint16_t(40000));
      ASSERT_TRUE(ResizeImage(source, factor, filter, out).ok());
      EXPECT_EQ(out.Width(), ResizedSide(1, factor));
      EXPECT_EQ(out.Height(), ResizedSide(5, factor));
    }
  }
  TTIFFBitMap empty, out;
  EXPECT_EQ(ResizeImage(empty, 2.f, ResampleFilters()[0], out).reason(), "Source bitmap too small");
}

}  // namespace
}  // namespace kalvinor
