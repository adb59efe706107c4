// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "calibrate/master_frames.h"
#include "calibrate_test_support.h"

namespace kalvinor {
namespace {

using testing::MakePlanes;
using testing::Noise;
using testing::Uniform;

// A 40 × 30 frame with one hot pixel at 5, 7.
constexpr int kW = 40, kH = 30;
constexpr int kHotX = 5, kHotY = 7;

// A camera's dark on the 16-bit scale: a floor of 500 and one hot pixel.
float DarkSignal(int x, int y) {
  return x == kHotX && y == kHotY ? 20000.f : 500.f;
}
// The object: a gentle slope.
float Scene(int x, int y) {
  return 8000.f + 50.f * x + 20.f * y;
}
// Optics that lose half the light towards the corners.
float Vignetting(int x, int y) {
  // dx and dy run from −1 at the left or top edge to 0 at the centre. The centre gives 1, and
  // corner 0, 0 gives 1 − 0.25·2 = 0.5.
  const float dx = (x - kW / 2.f) / (kW / 2.f), dy = (y - kH / 2.f) / (kH / 2.f);
  return 1.f - 0.25f * (dx * dx + dy * dy);
}

// Every frame is offered on each pass until the combiner reports Done, so one function serves both
// plain (one-pass) and clipped combines.
ColourPlanes Combine(int frames, const std::function<ColourPlanes(int)>& frame,
                     std::optional<SigmaLimits> clip = std::nullopt) {
  MasterCombiner combiner(kW, kH, clip);
  while (!combiner.Done()) {
    for (int f = 0; f < frames; ++f) EXPECT_TRUE(combiner.Add(frame(f)));
    combiner.EndPass();
  }
  return combiner.Result();
}

float Calibrated(const CalibrationFrames& frames, const ColourPlanes& light, int c, int x, int y) {
  // A plane is used only if its green plane is loaded. Passing 1 where other callers pass
  // kHiBitPerByte takes the light on the same 16-bit scale as the dark.
  const ColourCalibrator calibrate(frames, !frames.dark[1].Empty(), !frames.flat[1].Empty(), 1, kW,
                                   kH);
  float v[3] = {light[0].Row(y)[x], light[1].Row(y)[x], light[2].Row(y)[x]};
  // A row of length 1 at x, y calibrates just that pixel, in place, in all three channels.
  calibrate.ApplyRow(&v[0], &v[1], &v[2], 1, x, y);
  return v[c];
}

TEST(MasterDark, RemovesTheHotPixelFromALightFrame) {
  Noise noise(7);
  CalibrationFrames frames;
  frames.dark = Combine(16, [&](int) {
    return MakePlanes(kW, kH, [&](int, int x, int y) { return DarkSignal(x, y) + noise(30); });
  });
  const ColourPlanes light = MakePlanes(
      kW, kH, [&](int, int x, int y) { return Scene(x, y) + DarkSignal(x, y) + noise(30); });
  // Without a dark, the hot pixel sits more than 19000 above the scene, so the checks below show
  // the master removing it.
  ASSERT_GT(light[1].Row(kHotY)[kHotX] - Scene(kHotX, kHotY), 19000);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(Calibrated(frames, light, c, kHotX, kHotY), Scene(kHotX, kHotY), 150);
    EXPECT_NEAR(Calibrated(frames, light, c, 20, 20), Scene(20, 20), 150);
  }
}

// A cosmic-ray hit in one dark frame: the plain mean keeps an eighth of it, the clipped mean none.
TEST(MasterDark, ClippingDropsAHitInOneFrame) {
  const auto frame = [](int f) {
    return MakePlanes(kW, kH, [f](int, int x, int y) {
      // Frame 3 alone reads 60000 at 10, 10, where the others read 500 to 502. The plain mean is
      // about (7·501 + 60000) / 8 ≈ 7938.
      return x == 10 && y == 10 && f == 3 ? 60000.f : 500.f + ((x + y + f) % 3);
    });
  };
  const ColourPlanes plain = Combine(8, frame);
  // k = 2.5 with both low and high limits on, and without dropping the largest value.
  const ColourPlanes clipped = Combine(8, frame, SigmaLimits{2.5, true, true, false});
  EXPECT_GT(plain[1].Row(10)[10], 7000);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(clipped[c].Row(10)[10], 501, 1.5);
    // Where nothing stands out the two agree.
    EXPECT_NEAR(clipped[c].Row(20)[4], plain[c].Row(20)[4], 1e-3);
  }
}

TEST(MasterFlat, EvensTheVignetting) {
  Noise noise(11);
  CalibrationFrames frames;
  frames.flat = Combine(12, [&](int) {
    return MakePlanes(
        kW, kH, [&](int, int x, int y) { return 30000.f * Vignetting(x, y) + 500 + noise(40); });
  });
  // Subtracting 500 removes the offset added to every flat frame, leaving only 30000 times the
  // vignetting to be normalised.
  const ColourPlanes flatDark = Uniform(kW, kH, 500);
  {
    const Status made = MakeMasterFlat(frames.flat, &flatDark);
    ASSERT_TRUE(made.ok()) << made.reason();
  }
  // A uniform disc seen through the same optics.
  const ColourPlanes light =
      MakePlanes(kW, kH, [&](int, int x, int y) { return 10000.f * Vignetting(x, y); });
  float lo = 1e9f, hi = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float v = Calibrated(frames, light, 1, x, y);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  // After the flat, the largest value over the whole frame must be within 1 % of the smallest.
  EXPECT_LT(hi / lo, 1.01f);
  // Before calibration, corner 0, 0 sees 0.5 of the centre's light, so the flat had a real falloff
  // to remove.
  EXPECT_GT(light[1].Row(0)[0] / light[1].Row(kH / 2)[kW / 2], 0.45f);
  EXPECT_LT(light[1].Row(0)[0] / light[1].Row(kH / 2)[kW / 2], 0.55f);
}

// One mean over the three channels: a flat that is redder than it is blue also evens the colour.
TEST(MasterFlat, OneMeanForAllChannels) {
  // The mean over all channels is 200, so the planes become 300 / 200, 200 / 200 and 100 / 200.
  ColourPlanes flat = MakePlanes(4, 2, [](int c, int, int) {
    return c == 0 ? 300.f : c == 1 ? 200.f : 100.f;
  });
  {
    const Status made = MakeMasterFlat(flat, nullptr);
    ASSERT_TRUE(made.ok()) << made.reason();
  }
  EXPECT_FLOAT_EQ(flat[0].Row(1)[3], 1.5f);
  EXPECT_FLOAT_EQ(flat[1].Row(1)[3], 1.0f);
  EXPECT_FLOAT_EQ(flat[2].Row(1)[3], 0.5f);
}

TEST(MasterFlat, RefusesAFlatWithoutLightOrADarkOfAnotherSize) {
  for (float level : {0.f, -5.f}) {
    ColourPlanes flat = Uniform(4, 2, level);
    EXPECT_FALSE(MakeMasterFlat(flat, nullptr).ok());
    EXPECT_EQ(flat[1].Row(0)[0], level) << "a refused flat stays as it was";
  }
  ColourPlanes flat = Uniform(4, 2, 100);
  // The dark is 4 × 3 and the flat 4 × 2; the refusal must name the flat's size.
  const ColourPlanes dark = Uniform(4, 3, 1);
  const Status made = MakeMasterFlat(flat, &dark);
  EXPECT_NE(made.reason().find("4x2"), std::string::npos) << made.reason();
}

TEST(MasterCombiner, TakesOnlyFramesOfItsSize) {
  MasterCombiner combiner(kW, kH);
  // A frame of another size is refused and adds nothing to the mean.
  EXPECT_FALSE(combiner.Add(Uniform(kW, kH + 1, 1)));
  EXPECT_TRUE(combiner.Add(Uniform(kW, kH, 4)));
  EXPECT_TRUE(combiner.Add(Uniform(kW, kH, 8)));
  EXPECT_TRUE(combiner.Result()[0].Empty()) << "no master before the last pass ends";
  combiner.EndPass();
  // Without clipping a single pass is enough; once it ends, further frames are refused and the
  // result is the mean, (4 + 8) / 2 = 6.
  EXPECT_FALSE(combiner.Add(Uniform(kW, kH, 8)));
  EXPECT_FLOAT_EQ(combiner.Result()[2].Row(kH - 1)[kW - 1], 6);
}

TEST(MasterCombiner, ReadsFramesOnTheSixteenBitScale) {
  Bitmap24 bitmap(2, 1);
  bitmap.SetPixel(1, 0, 10, 20, 255);
  ColourPlanes planes;
  PlanesFromBitmap(bitmap, planes);
  // Eight-bit samples are multiplied by 257: 10 gives 2570, 20 gives 5140 and 255 gives 65535.
  EXPECT_EQ(planes[0].Row(0)[1], 2570);
  EXPECT_EQ(planes[1].Row(0)[1], 5140);
  EXPECT_EQ(planes[2].Row(0)[1], 65535);
  TTIFFBitMap hiBit;
  hiBit.Allocate(2, 1);
  // Row entries 3, 4 and 5 are the three channels of pixel 1. They arrive unscaled because they
  // are already on the 16-bit scale.
  hiBit.Row(0)[3] = 1;
  hiBit.Row(0)[4] = 40000;
  hiBit.Row(0)[5] = 65535;
  PlanesFromHiBit(hiBit, planes);
  EXPECT_EQ(planes[0].Row(0)[1], 1);
  EXPECT_EQ(planes[1].Row(0)[1], 40000);
  EXPECT_EQ(planes[2].Row(0)[1], 65535);
}

}  // namespace
}  // namespace kalvinor
