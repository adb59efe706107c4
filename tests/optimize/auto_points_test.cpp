// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "optimize/align_points.h"
#include "optimize/auto_points.h"
#include "samples/seeing.h"

namespace kalvinor::testing {
namespace {

using samples::SeeingScene;

constexpr int kWidth = 400, kHeight = 300;

// Frame 0 of a colour seeing sequence (in the scene's own geometry) with its noise-free scene.
struct SceneFrame {
  Bitmap24 bitmap;
  samples::SampleFrame truth;
};

const SceneFrame& Scene(SeeingScene kind) {
  static std::map<SeeingScene, SceneFrame> made;
  auto found = made.find(kind);
  if (found != made.end()) return found->second;
  samples::SeeingSpec spec;
  spec.scene = kind;
  spec.width = kWidth;
  spec.height = kHeight;
  spec.channels = 3;
  spec.frames = 1;
  const samples::SeeingSimulator simulator(spec);
  const samples::SampleFrame frame = simulator.Frame(0);
  SceneFrame scene{Bitmap24(kWidth, kHeight), simulator.Truth()};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const auto byte = [&](int c) { return static_cast<uint8_t>(frame.At(x, y, c) / 257); };
      scene.bitmap.SetPixel(x, y, byte(0), byte(1), byte(2));
    }
  return made.emplace(kind, std::move(scene)).first->second;
}

int TruthLuma(const samples::SampleFrame& truth, int x, int y) {
  return (truth.At(x, y, 0) + truth.At(x, y, 1) + truth.At(x, y, 2)) / 3;
}

// The planet scene's disc: centred in the frame, equator 0.36 of the shorter side, flattened.
double DiscRadius(double x, double y) {
  const double equator = 0.36 * std::min(kWidth, kHeight), polar = 0.935 * equator;
  const double cx = (kWidth - 1) / 2.0, cy = (kHeight - 1) / 2.0;
  return std::hypot((x - cx) / equator, (y - cy) / polar);
}

bool InsideFrame(const AlignPoint& p) {
  const int half = p.PointBoxSize / 2;
  return p.PointX - half >= 0 && p.PointY - half >= 0 && p.PointX + half <= kWidth &&
         p.PointY + half <= kHeight;
}

bool Covered(const std::vector<AlignPoint>& points, int x, int y) {
  for (const AlignPoint& p : points) {
    const int half = p.PointBoxSize / 2;
    if (std::abs(x - p.PointX) <= half && std::abs(y - p.PointY) <= half) return true;
  }
  return false;
}

void ExpectWellFormed(const std::vector<AlignPoint>& points, int box) {
  EXPECT_LE(static_cast<int>(points.size()), kMaxAlignPoints);
  for (const AlignPoint& p : points) {
    EXPECT_EQ(p.PointBoxSize, box);
    EXPECT_EQ(p.PointBoxIndex, BoxIndexOfSize(box));
    EXPECT_TRUE(InsideFrame(p)) << p.PointX << "," << p.PointY;
  }
}

TEST(AutoPoints, PlanetPointsLieOnTheDiscAndCoverIt) {
  const Bitmap24& colour = Scene(SeeingScene::Planet).bitmap;
  Bitmap24 redOnly = colour;  // as through a deep red filter
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) redOnly.SetPixel(x, y, redOnly.Row(y)[3 * x + 2], 0, 0);
  for (const Bitmap24* planet : {&colour, &std::as_const(redOnly)})
    for (int box : {32, 64, 128}) {
      SCOPED_TRACE(planet == &colour ? "colour" : "red only");
      SCOPED_TRACE(box);
      const std::vector<AlignPoint> points = SuggestPointGrid(*planet, box);
      ASSERT_FALSE(points.empty());
      ExpectWellFormed(points, box);
      for (const AlignPoint& p : points) EXPECT_LE(DiscRadius(p.PointX, p.PointY), 1.0);
      if (box > 64) continue;  // larger boxes leave no room for a grid inside this disc
      for (int y = 0; y < kHeight; y += 4)
        for (int x = 0; x < kWidth; x += 4)
          if (DiscRadius(x, y) <= 0.75) {
            ASSERT_TRUE(Covered(points, x, y)) << x << "," << y;
          }
    }
}

TEST(AutoPoints, SurfaceGridCoversTheSurfaceAndLeavesTheSkyBare) {
  struct Case {
    SeeingScene scene;
    int box;
  };
  // None of these grids needs widening to stay within 99 points.
  for (const Case& c : {Case{SeeingScene::Lunar, 64}, Case{SeeingScene::Lunar, 128},
                        Case{SeeingScene::Solar, 64}, Case{SeeingScene::Solar, 128}}) {
    SCOPED_TRACE(static_cast<int>(c.scene) * 1000 + c.box);
    const SceneFrame& scene = Scene(c.scene);
    // The lunar field has no sky; the solar limb leaves the bottom right corner on it.
    const int sky =
        c.scene == SeeingScene::Solar ? TruthLuma(scene.truth, kWidth - 1, kHeight - 1) : 0;
    const auto onSurface = [&](int x, int y) { return TruthLuma(scene.truth, x, y) > 1.25 * sky; };
    const std::vector<AlignPoint> points = SuggestPointGrid(scene.bitmap, c.box);
    ASSERT_FALSE(points.empty());
    ExpectWellFormed(points, c.box);
    for (const AlignPoint& p : points)
      EXPECT_TRUE(onSurface(p.PointX, p.PointY)) << p.PointX << "," << p.PointY;
    // Surface a box or more away from the sky and half a box from the edges lies in some box.
    std::vector<int> skySums((kWidth + 1) * (kHeight + 1), 0);  // sky pixels above and left
    const auto at = [&](int x, int y) -> int& { return skySums[y * (kWidth + 1) + x]; };
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        at(x + 1, y + 1) = !onSurface(x, y) + at(x, y + 1) + at(x + 1, y) - at(x, y);
    const int reach = c.box, half = c.box / 2;
    const auto deepInSurface = [&](int x, int y) {
      const int x0 = std::max(0, x - reach), x1 = std::min(kWidth, x + reach);
      const int y0 = std::max(0, y - reach), y1 = std::min(kHeight, y + reach);
      return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0) == 0;
    };
    for (int y = half; y < kHeight - half; y += 8)
      for (int x = half; x < kWidth - half; x += 8)
        if (deepInSurface(x, y)) {
          ASSERT_TRUE(Covered(points, x, y)) << x << "," << y;
        }
  }
}

TEST(AutoPoints, NightSideAndSaturatedAreasGetNoPoints) {
  const int lit = kWidth * 3 / 5;  // columns left of this one are blank
  struct Case {
    const char* name;
    uint8_t level;
    int leastX;
  };
  // The centres stay on the lit side of the night; a box may hold a saturated area's edge
  // (a strong feature), never only the flat area.
  for (const Case& c : {Case{"night side", 3, lit}, Case{"saturated", 255, lit - 31}}) {
    SCOPED_TRACE(c.name);
    Bitmap24 frame = Scene(SeeingScene::Lunar).bitmap;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < lit; ++x) frame.SetPixel(x, y, c.level, c.level, c.level);
    const std::vector<AlignPoint> points = SuggestPointGrid(frame, 64);
    ASSERT_GE(points.size(), 6u);
    for (const AlignPoint& p : points) EXPECT_GE(p.PointX, c.leastX);
    // A lit field touching the frame's edges is no planet, however much of it is dark.
    EXPECT_EQ(ChooseGlobalFeature(frame, 64).reason, "most textured area");
  }
}

TEST(AutoPoints, ManySmallBoxesWidenTheGridToAtMost99Points) {
  // At 3/4 of a 32-pixel box the 400 x 300 surface would take 16 x 12 points.
  const std::vector<AlignPoint> points = SuggestPointGrid(Scene(SeeingScene::Lunar).bitmap, 32);
  ExpectWellFormed(points, 32);
  EXPECT_GE(points.size(), 70u);  // widened only as far as needed
  int leftmost = kWidth, rightmost = 0, top = kHeight, bottom = 0;
  for (const AlignPoint& p : points) {
    leftmost = std::min(leftmost, p.PointX);
    rightmost = std::max(rightmost, p.PointX);
    top = std::min(top, p.PointY);
    bottom = std::max(bottom, p.PointY);
  }
  EXPECT_LT(leftmost, kWidth / 8);  // still spread over the whole surface
  EXPECT_GT(rightmost, kWidth * 7 / 8);
  EXPECT_LT(top, kHeight / 8);
  EXPECT_GT(bottom, kHeight * 7 / 8);
}

TEST(AutoPoints, PlanetFeatureIsTheDiscCentre) {
  for (int box : {64, 128, 256}) {
    SCOPED_TRACE(box);
    const GlobalFeature feature = ChooseGlobalFeature(Scene(SeeingScene::Planet).bitmap, box);
    EXPECT_EQ(feature.reason, "planet disc centre");
    EXPECT_NEAR(feature.x, (kWidth - 1) / 2.0, 3);
    EXPECT_NEAR(feature.y, (kHeight - 1) / 2.0, 3);
  }
}

TEST(AutoPoints, SurfaceFeatureIsItsMostTexturedBoxInsideTheFrame) {
  // The sunspot is the solar scene's strongest detail: its umbra lies in the box.
  const double spotX = (kWidth - 1) / 2.0 - 0.22 * kWidth,
               spotY = (kHeight - 1) / 2.0 + 0.05 * kHeight;
  const GlobalFeature solar = ChooseGlobalFeature(Scene(SeeingScene::Solar).bitmap, 128);
  EXPECT_EQ(solar.reason, "most textured area");
  const double umbra = 0.045 * kHeight;
  EXPECT_LT(std::abs(solar.x - spotX), 64 - umbra);
  EXPECT_LT(std::abs(solar.y - spotY), 64 - umbra);
  for (int box : {64, 256}) {
    const GlobalFeature lunar = ChooseGlobalFeature(Scene(SeeingScene::Lunar).bitmap, box);
    EXPECT_EQ(lunar.reason, "most textured area");
    const int half = box / 2;  // the margin a feature click needs
    EXPECT_TRUE(half < lunar.x && lunar.x < kWidth - half - 1) << lunar.x;
    EXPECT_TRUE(half < lunar.y && lunar.y < kHeight - half - 1) << lunar.y;
  }
}

TEST(AutoPoints, FramesWithoutAnObjectGiveNoPointsAndTheCentre) {
  struct Case {
    const char* name;
    int width, height, level;
  };
  for (const Case& c : {Case{"black", 320, 240, 0}, Case{"flat grey", 320, 240, 128},
                        Case{"smaller than the box", 40, 30, 0}, Case{"empty", 0, 0, 0}}) {
    SCOPED_TRACE(c.name);
    Bitmap24 frame(c.width, c.height);
    frame.Fill(static_cast<uint8_t>(c.level));
    EXPECT_TRUE(SuggestPointGrid(frame, 64).empty());
    const GlobalFeature feature = ChooseGlobalFeature(frame, 64);
    EXPECT_EQ(feature.reason, "frame centre");
    EXPECT_EQ(feature.x, c.width / 2);
    EXPECT_EQ(feature.y, c.height / 2);
  }
}

TEST(AutoPoints, OnlyTheFiveBoxSizesArePlaced) {
  Bitmap24 noise(256, 192);  // texture everywhere
  std::mt19937 random(7);
  for (int y = 0; y < noise.Height(); ++y)
    for (int x = 0; x < noise.Width(); ++x) {
      const auto v = static_cast<uint8_t>(random() % 256);
      noise.SetPixel(x, y, v, v, v);
    }
  for (int box : {32, 64, 128}) EXPECT_FALSE(SuggestPointGrid(noise, box).empty()) << box;
  for (int box : {0, 48, 100, 1024}) EXPECT_TRUE(SuggestPointGrid(noise, box).empty()) << box;
}

}  // namespace
}  // namespace kalvinor::testing
