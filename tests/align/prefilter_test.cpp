// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "align/prefilter.h"

namespace kalvinor {
namespace {

// Looks up a preset by name. An unknown name throws runtime_error carrying that name, so a
// misspelt preset fails the test instead of being silently skipped.
const PrefilterPreset& Preset(const char* name) {
  for (const auto& p : PrefilterPresets())
    if (std::string(p.name) == name) return p;
  throw std::runtime_error(name);
}

Bitmap24 Grey(int w, int h, uint8_t v) {
  Bitmap24 b(w, h);
  b.Fill(v);
  return b;
}

// Presets that smooth divide by the sum of their weights, and the others divide by one, for the
// values listed below.
TEST(Prefilter, DivisorIsTheWeightSumOrOne) {
  struct Case {
    const char* name;
    int divisor;
  } cases[] = {{"Flat", 9},        {"Sobel", 1},    {"lowpass1", 9}, {"lowpass2", 10},
               {"lowpass3", 16},   {"lowpass4", 5}, {"laplace", 1},  {"laplace2", 1},
               {"laplaceedge", 1}, {"focus", 1}};
  for (const Case& c : cases)
    EXPECT_EQ(MakePrefilterKernel(Preset(c.name).weights).divisor, c.divisor) << c.name;
  // Exactly ten presets exist, with Flat first and focus last.
  EXPECT_EQ(PrefilterPresets().size(), 10u);
  EXPECT_STREQ(PrefilterPresets()[0].name, "Flat");
  EXPECT_STREQ(PrefilterPresets()[9].name, "focus");
}

TEST(Prefilter, UniformImageBecomesBlackInsideAndKeepsItsBorder) {
  Bitmap24 b = Grey(5, 4, 100), scratch;
  // Inside, every response is equal, so the output stretch maps the equal low and high limits to
  // 0. The one-pixel frame is never filtered and keeps 100.
  FilterBitmap3x3(MakePrefilterKernel(Preset("lowpass1").weights), b, false, scratch);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool border = x == 0 || y == 0 || x == 4 || y == 3;
      // Only the middle byte of each 3-byte pixel is checked.
      EXPECT_EQ(b.Row(y)[x * 3 + 1], border ? 100 : 0) << x << "," << y;
    }
}

TEST(Prefilter, SobelOnAHorizontalEdgeSpansTheFullRange) {
  Bitmap24 b(6, 6), scratch;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const uint8_t v = y < 3 ? 20 : 200;
      b.SetPixel(x, y, v, v, v);
    }
  FilterBitmap3x3(MakePrefilterKernel(Preset("Sobel").weights), b, false, scratch);
  // Only rows and columns 1..4 are scanned, because the border pixels are left unfiltered.
  int lo = 255, hi = 0;
  for (int y = 1; y < 5; ++y)
    for (int x = 1; x < 5; ++x) {
      lo = std::min<int>(lo, b.Row(y)[x * 3 + 1]);
      hi = std::max<int>(hi, b.Row(y)[x * 3 + 1]);
    }
  // The output is stretched so that the weakest interior response becomes 0 and the strongest
  // becomes 255.
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 255);
  EXPECT_EQ(b.Row(2)[3 * 3 + 1], 255);  // the rows either side of the edge
  // A kernel centred on row 1 covers rows 0..2, which all hold 20, so its response is the flat
  // minimum and maps to 0.
  EXPECT_EQ(b.Row(1)[3 * 3 + 1], 0);
}

TEST(Prefilter, TinyImages) {
  Bitmap24 three = Grey(3, 3, 50), scratch;
  three.SetPixel(1, 1, 90, 90, 90);
  FilterBitmap3x3(MakePrefilterKernel(Preset("focus").weights), three, false, scratch);
  EXPECT_EQ(three.Row(1)[3 + 1], 0);  // one interior pixel: lo = hi, stretched to 0
  // The border pixel is not filtered and keeps its grey 50.
  EXPECT_EQ(three.Row(0)[1], 50);
  Bitmap24 narrow = Grey(2, 5, 70);
  FilterBitmap3x3(MakePrefilterKernel(Preset("focus").weights), narrow, false, scratch);
  // A two-pixel-wide image has no interior column, so every pixel keeps 70.
  for (int y = 0; y < 5; ++y) EXPECT_EQ(narrow.Row(y)[1], 70);
}

TEST(Prefilter, MonoModeMakesGreyFromRedAndColourKeepsChannels) {
  Bitmap24 b(5, 5), scratch;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      b.SetPixel(x, y, static_cast<uint8_t>(10 * x), static_cast<uint8_t>(10 * y), 7);
  Bitmap24 colour = b;
  const auto kernel = MakePrefilterKernel(Preset("lowpass1").weights);
  FilterBitmap3x3(kernel, b, false, scratch);
  const uint8_t* p = b.Row(2) + 2 * 3;
  // With the flag false, all three bytes of each output pixel come out equal.
  EXPECT_EQ(p[0], p[2]);
  EXPECT_EQ(p[1], p[2]);
  FilterBitmap3x3(kernel, colour, true, scratch);
  // Green spans 10..30 inside, so the middle row maps to 127.5 -> 128; red (10 at column 1)
  // is stretched with the same limits.
  const uint8_t* q = colour.Row(2) + 1 * 3;
  EXPECT_EQ(q[1], 128);
  // Red averages (0 + 10 + 20) / 3 = 10 at column 1. That equals the shared low limit, so it maps
  // to 0.
  EXPECT_EQ(q[2], 0);
}

}  // namespace
}  // namespace kalvinor
