// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/debayer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kalvinor {
namespace {

constexpr std::array<BayerPattern, 4> kPatterns = {BayerPattern::GR, BayerPattern::RG,
                                                   BayerPattern::BG, BayerPattern::GB};

std::string Name(BayerPattern pattern) {
  static const char* kNames[] = {"GR", "RG", "BG", "GB"};
  return kNames[static_cast<int>(pattern)];
}

// A mosaic whose sites carry rgb[colour of the site].
template <typename T>
std::vector<T> FlatMosaic(BayerPattern pattern, int width, int height, std::array<int, 3> rgb) {
  std::vector<T> mosaic(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      mosaic[size_t(y) * width + x] = static_cast<T>(rgb[BayerSiteColour(pattern, x, y)]);
    }
  }
  return mosaic;
}

// Deterministic pseudo-random samples 0..255.
std::vector<uint8_t> NoiseMosaic(int width, int height, uint32_t seed) {
  std::vector<uint8_t> mosaic(size_t(width) * height);
  for (uint8_t& v : mosaic) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<uint8_t>(seed >> 24);
  }
  return mosaic;
}

TEST(DebayerTest, SiteColoursFollowThePatternNames) {
  // Top-left cell as red 0, green 1, blue 2: row 0 then row 1.
  const std::array<std::array<int, 4>, 4> expected = {{
      {1, 0, 2, 1},  // GR
      {0, 1, 1, 2},  // RG
      {2, 1, 1, 0},  // BG
      {1, 2, 0, 1},  // GB
  }};
  for (BayerPattern pattern : kPatterns) {
    const auto& cell = expected[static_cast<int>(pattern)];
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(BayerSiteColour(pattern, x, y), cell[(y & 1) * 2 + (x & 1)])
            << Name(pattern) << " at " << x << "," << y;
      }
    }
  }
}

// A flat colour must come back exactly at every pixel, edges included, for every arrangement,
// every small or odd size, both sample widths and both channel orders.
TEST(DebayerTest, FlatColourIsExactEverywhere) {
  const std::array<std::array<int, 2>, 9> sizes = {
      {{2, 2}, {3, 3}, {2, 5}, {5, 2}, {4, 4}, {5, 7}, {6, 6}, {17, 9}, {32, 24}}};
  for (BayerPattern pattern : kPatterns) {
    for (const auto& size : sizes) {
      const int w = size[0], h = size[1];
      SCOPED_TRACE(Name(pattern) + " " + std::to_string(w) + "x" + std::to_string(h));
      const std::vector<uint8_t> mosaic8 = FlatMosaic<uint8_t>(pattern, w, h, {200, 100, 50});
      std::vector<uint8_t> bgr(mosaic8.size() * 3, 7);
      Debayer(mosaic8.data(), w, h, {pattern, true, ChannelOrder::BGR}, bgr.data());
      const std::vector<uint16_t> mosaic16 =
          FlatMosaic<uint16_t>(pattern, w, h, {51234, 30000, 4000});
      std::vector<uint16_t> rgb(mosaic16.size() * 3, 7);
      Debayer(mosaic16.data(), w, h, 65535, {pattern, true, ChannelOrder::RGB}, rgb.data());
      for (size_t p = 0; p < mosaic8.size(); ++p) {
        ASSERT_EQ(bgr[3 * p], 50) << "pixel " << p;
        ASSERT_EQ(bgr[3 * p + 1], 100) << "pixel " << p;
        ASSERT_EQ(bgr[3 * p + 2], 200) << "pixel " << p;
        ASSERT_EQ(rgb[3 * p], 51234) << "pixel " << p;
        ASSERT_EQ(rgb[3 * p + 1], 30000) << "pixel " << p;
        ASSERT_EQ(rgb[3 * p + 2], 4000) << "pixel " << p;
      }
    }
  }
}

TEST(DebayerTest, FramesWithoutAWholeCellComeOutGreyOrGreenOnly) {
  const std::array<std::array<int, 2>, 4> sizes = {{{1, 1}, {1, 6}, {7, 1}, {0, 3}}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    const std::vector<uint8_t> mosaic = NoiseMosaic(w, h, 5);
    for (bool colourPass : {true, false}) {
      std::vector<uint8_t> bgr(mosaic.size() * 3, 7);
      Debayer(mosaic.data(), w, h, {BayerPattern::RG, colourPass, ChannelOrder::BGR}, bgr.data());
      for (size_t p = 0; p < mosaic.size(); ++p) {
        EXPECT_EQ(bgr[3 * p + 1], mosaic[p]);
        EXPECT_EQ(bgr[3 * p], colourPass ? mosaic[p] : 0);
        EXPECT_EQ(bgr[3 * p + 2], colourPass ? mosaic[p] : 0);
      }
    }
  }
}

// Green at a red or blue site from the horizontal neighbours, (S(x−1) + S(x+1) + 2S − S(x−2) −
// S(x+2)) / 2 = (100 + 103 + 100 − 50 − 50) / 2 = 101.5, or 100.5 with S(x+1) = 101: blue sites
// round halves to even, red sites truncate.
TEST(DebayerTest, GreenHalvesRoundAtBlueSitesAndTruncateAtRedSites) {
  struct Case {
    int rightGreen;
    int colour;  // of the site under test
    int expected;
  };
  const Case cases[] = {{103, 2, 102}, {103, 0, 101}, {101, 2, 100}, {101, 0, 100}};
  const BayerPattern pattern = BayerPattern::GR;  // red at (1, 0), blue at (0, 1)
  for (const Case& c : cases) {
    const int w = 12, h = 12;
    std::vector<uint8_t> mosaic = FlatMosaic<uint8_t>(pattern, w, h, {50, 100, 50});
    const int x = c.colour == 0 ? 5 : 6, y = c.colour == 0 ? 6 : 5;
    ASSERT_EQ(BayerSiteColour(pattern, x, y), c.colour);
    mosaic[size_t(y) * w + x + 1] = static_cast<uint8_t>(c.rightGreen);  // dH = |100 − S(x+1)|
    mosaic[size_t(y - 2) * w + x] = 60;                                  // dV = 10
    std::vector<uint8_t> bgr(mosaic.size() * 3);
    Debayer(mosaic.data(), w, h, {pattern, true, ChannelOrder::BGR}, bgr.data());
    EXPECT_EQ(bgr[(size_t(y) * w + x) * 3 + 1], c.expected)
        << "right green " << c.rightGreen << " colour " << c.colour;
  }
}

// A grey step does not bleed across its edge: green interpolates along it, and every pixel two
// or more rows (columns) away from the step is exactly the level of its side.
TEST(DebayerTest, GreenFollowsEdgesInsteadOfCrossingThem) {
  const int w = 16, h = 16;
  for (BayerPattern pattern : kPatterns) {
    for (bool horizontalStep : {true, false}) {
      std::vector<uint8_t> mosaic(size_t(w) * h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          mosaic[size_t(y) * w + x] = (horizontalStep ? y : x) < 8 ? 200 : 40;
        }
      }
      std::vector<uint8_t> bgr(mosaic.size() * 3);
      Debayer(mosaic.data(), w, h, {pattern, true, ChannelOrder::BGR}, bgr.data());
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const int across = horizontalStep ? y : x;
          const uint8_t level = across < 8 ? 200 : 40;
          const uint8_t* px = &bgr[(size_t(y) * w + x) * 3];
          ASSERT_EQ(px[1], level) << Name(pattern) << " green at " << x << "," << y;
          if (across <= 5 || across >= 10) {
            ASSERT_EQ(px[0], level) << Name(pattern) << " blue at " << x << "," << y;
            ASSERT_EQ(px[2], level) << Name(pattern) << " red at " << x << "," << y;
          }
        }
      }
    }
  }
}

// On a grey parabola S = x² every green is exact (vertical interpolation, the flat direction).
// At green sites the colour whose samples lie left and right gets the neighbours' mean x² + 1
// corrected by a quarter of the green curvature (−2): x² + 0.5, halves to even; the colour
// above and below gets x². Red and blue sites keep their own sample and get x² diagonally.
TEST(DebayerTest, GreenSitesCorrectByAQuarterOfTheGreenCurvature) {
  const int w = 16, h = 8;
  std::vector<uint8_t> mosaic(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) mosaic[size_t(y) * w + x] = static_cast<uint8_t>(x * x);
  }
  for (BayerPattern pattern : kPatterns) {
    std::vector<uint8_t> bgr(mosaic.size() * 3);
    Debayer(mosaic.data(), w, h, {pattern, true, ChannelOrder::BGR}, bgr.data());
    for (int y = 0; y < h; ++y) {
      for (int x = 3; x < w - 3; ++x) {
        const int square = x * x;
        const int across = square % 2 == 0 ? square : square + 1;
        const uint8_t* px = &bgr[(size_t(y) * w + x) * 3];
        const int colour = BayerSiteColour(pattern, x, y);
        const bool redAcross = BayerSiteColour(pattern, x + 1, y) == 0;
        SCOPED_TRACE(Name(pattern) + " at " + std::to_string(x) + "," + std::to_string(y));
        ASSERT_EQ(px[1], square);
        ASSERT_EQ(px[2], colour == 1 && redAcross ? across : square);
        ASSERT_EQ(px[0], colour == 1 && !redAcross ? across : square);
      }
    }
  }
}

// Edge pixels are treated as if the frame continued in a mirror: a frame padded by reflection
// and converted gives, inside, exactly the conversion of the frame itself.
TEST(DebayerTest, EdgesBehaveAsTheMirroredFrame) {
  const int w = 11, h = 8, pad = 4;  // pad even, so the arrangement is kept
  const int pw = w + 2 * pad, ph = h + 2 * pad;
  const std::vector<uint8_t> mosaic = NoiseMosaic(w, h, 99);
  const auto mirror = [](int i, int n) { return i < 0 ? -i : (i >= n ? 2 * (n - 1) - i : i); };
  std::vector<uint8_t> padded(size_t(pw) * ph);
  for (int y = 0; y < ph; ++y) {
    for (int x = 0; x < pw; ++x) {
      padded[size_t(y) * pw + x] = mosaic[size_t(mirror(y - pad, h)) * w + mirror(x - pad, w)];
    }
  }
  for (BayerPattern pattern : kPatterns) {
    std::vector<uint8_t> small(mosaic.size() * 3), large(padded.size() * 3);
    Debayer(mosaic.data(), w, h, {pattern, true, ChannelOrder::BGR}, small.data());
    Debayer(padded.data(), pw, ph, {pattern, true, ChannelOrder::BGR}, large.data());
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) {
          ASSERT_EQ(small[(size_t(y) * w + x) * 3 + c],
                    large[(size_t(y + pad) * pw + x + pad) * 3 + c])
              << Name(pattern) << " at " << x << "," << y << " channel " << c;
        }
      }
    }
  }
}

TEST(DebayerTest, SixteenBitPathMatchesEightBitPathOnEightBitData) {
  const int w = 13, h = 10;
  const std::vector<uint8_t> mosaic8 = NoiseMosaic(w, h, 3);
  const std::vector<uint16_t> mosaic16(mosaic8.begin(), mosaic8.end());
  for (BayerPattern pattern : kPatterns) {
    for (bool colourPass : {true, false}) {
      std::vector<uint8_t> bgr(mosaic8.size() * 3);
      std::vector<uint16_t> rgb(mosaic8.size() * 3);
      Debayer(mosaic8.data(), w, h, {pattern, colourPass, ChannelOrder::BGR}, bgr.data());
      Debayer(mosaic16.data(), w, h, 255, {pattern, colourPass, ChannelOrder::RGB}, rgb.data());
      for (size_t p = 0; p < mosaic8.size(); ++p) {
        ASSERT_EQ(rgb[3 * p], bgr[3 * p + 2]) << Name(pattern) << " red of pixel " << p;
        ASSERT_EQ(rgb[3 * p + 1], bgr[3 * p + 1]) << Name(pattern) << " green of pixel " << p;
        ASSERT_EQ(rgb[3 * p + 2], bgr[3 * p]) << Name(pattern) << " blue of pixel " << p;
      }
    }
  }
}

TEST(DebayerTest, WithoutTheColourPassRedAndBlueAreZeroAndGreenIsUnchanged) {
  const int w = 9, h = 7;
  const std::vector<uint8_t> mosaic = NoiseMosaic(w, h, 11);
  for (BayerPattern pattern : kPatterns) {
    std::vector<uint8_t> full(mosaic.size() * 3), greenOnly(mosaic.size() * 3, 7);
    Debayer(mosaic.data(), w, h, {pattern, true, ChannelOrder::BGR}, full.data());
    Debayer(mosaic.data(), w, h, {pattern, false, ChannelOrder::BGR}, greenOnly.data());
    for (size_t p = 0; p < mosaic.size(); ++p) {
      EXPECT_EQ(greenOnly[3 * p], 0);
      EXPECT_EQ(greenOnly[3 * p + 2], 0);
      EXPECT_EQ(greenOnly[3 * p + 1], full[3 * p + 1]);
    }
  }
}

TEST(DebayerTest, GreenPlaneAloneEqualsTheGreenOfTheFullConversion) {
  const int w = 23, h = 17;
  const std::vector<uint8_t> mosaic8 = NoiseMosaic(w, h, 5);
  std::vector<uint16_t> mosaic16(mosaic8.size());
  uint32_t seed = 77;
  for (uint16_t& v : mosaic16) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<uint16_t>(seed >> 16);
  }
  for (BayerPattern pattern : kPatterns) {
    std::vector<uint8_t> full8(mosaic8.size() * 3);
    std::vector<uint16_t> full16(mosaic16.size() * 3), green8(mosaic8.size()),
        green16(mosaic16.size());
    Debayer(mosaic8.data(), w, h, {pattern, true, ChannelOrder::BGR}, full8.data());
    Debayer(mosaic16.data(), w, h, 65535, {pattern, true, ChannelOrder::RGB}, full16.data());
    DebayerGreen(mosaic8.data(), w, h, pattern, green8.data());
    DebayerGreen(mosaic16.data(), w, h, 65535, pattern, green16.data());
    for (size_t p = 0; p < mosaic8.size(); ++p) {
      ASSERT_EQ(green8[p], full8[3 * p + 1]) << Name(pattern) << " 8-bit pixel " << p;
      ASSERT_EQ(green16[p], full16[3 * p + 1]) << Name(pattern) << " 16-bit pixel " << p;
    }
  }
}

TEST(DebayerTest, SixteenBitResultsStayWithinTheMaximum) {
  // Sharp contrasts overshoot; the result is clamped to the stated maximum.
  const int w = 8, h = 8;
  std::vector<uint16_t> mosaic(size_t(w) * h);
  for (size_t i = 0; i < mosaic.size(); ++i) mosaic[i] = (i % 3 == 0) ? 4095 : 0;
  std::vector<uint16_t> rgb(mosaic.size() * 3);
  Debayer(mosaic.data(), w, h, 4095, {BayerPattern::BG, true, ChannelOrder::RGB}, rgb.data());
  bool reachedMaximum = false;
  for (uint16_t v : rgb) {
    ASSERT_LE(v, 4095);
    reachedMaximum |= v == 4095;
  }
  EXPECT_TRUE(reachedMaximum);
}

TEST(DebayerTest, RawDarkIsSubtractedPerSiteColour) {
  const int w = 4, h = 4;
  std::vector<uint8_t> mosaic = FlatMosaic<uint8_t>(BayerPattern::RG, w, h, {200, 100, 50});
  std::array<T2dArrays, 3> dark;
  const float perColour[3] = {257 * 10.f, 257 * 20.f, 257 * 60.f};  // 10, 20, 60 grey levels
  for (int c = 0; c < 3; ++c) {
    dark[c].Create(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) dark[c][x][y] = perColour[c];
    }
  }
  ASSERT_TRUE(SubtractRawDark(mosaic.data(), w, h, BayerPattern::RG, dark));
  EXPECT_EQ(mosaic, FlatMosaic<uint8_t>(BayerPattern::RG, w, h, {190, 80, 0}));

  // 12-bit samples: the dark in their own steps (16 per 16-bit step), clamped at both ends.
  std::vector<uint16_t> deep = FlatMosaic<uint16_t>(BayerPattern::RG, w, h, {4000, 100, 50});
  for (T2dArrays& plane : dark)
    for (int y = 0; y < h; ++y) std::fill_n(plane.Row(y), w, 0.f);
  dark[0].Row(0)[2] = -16 * 200.f;  // red (2, 0), a dark below zero
  dark[2].Row(0)[2] = 16 * 1000.f;  // not that site's colour: never read
  dark[1].Row(0)[1] = 16 * 30.f;    // green (1, 0)
  dark[2].Row(1)[1] = 16 * 80.f;    // blue (1, 1)
  ASSERT_TRUE(SubtractRawDark(deep.data(), w, h, 4095, BayerPattern::RG, dark, 1.f / 16));
  std::vector<uint16_t> expected = FlatMosaic<uint16_t>(BayerPattern::RG, w, h, {4000, 100, 50});
  expected[2] = 4095;
  expected[1] = 70;
  expected[w + 1] = 0;
  EXPECT_EQ(deep, expected);

  // A dark of another size belongs to another sensor area.
  for (const auto& [dw, dh] : {std::pair{w - 1, h}, std::pair{w, h + 1}}) {
    std::array<T2dArrays, 3> otherDark;
    for (T2dArrays& plane : otherDark) plane.Create(dw, dh);
    const std::vector<uint8_t> before = mosaic;
    EXPECT_FALSE(SubtractRawDark(mosaic.data(), w, h, BayerPattern::RG, otherDark));
    EXPECT_EQ(mosaic, before);
  }
}

}  // namespace
}  // namespace kalvinor
