// SPDX-License-Identifier: GPL-3.0-or-later
// The layers and the render go in bands of rows over the worker threads: whatever their number,
// the input planes, every layer, the result, both pictures and the histograms must come out the
// same to the bit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/parallel.h"
#include "wavelet_test_support.h"

namespace kalvinor {
namespace {

// Sides no band size divides, large enough for every pass to go in bands.
constexpr int kW = 301, kH = 263;

struct Case {
  const char* name;
  bool colour, lrgb;
  int method;  // Convolvemethod
  int scheme;  // Waveletscheme
  double levelStep, multiplicant;
  bool region;  // a processing area inside the image, not the whole of it
};

template <class T>
void Keep(std::vector<uint8_t>& out, const T* p, size_t count) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(p);
  out.insert(out.end(), bytes, bytes + count * sizeof(T));
}

std::vector<uint8_t> Render(const Case& c, int threads) {
  SetWorkerThreads(threads);
  WaveletBench b;
  b.controls.Colourstack = c.colour;
  b.controls.LRGB2 = c.lrgb;
  b.controls.Convolvemethod = c.method;
  b.controls.Waveletscheme = c.scheme;
  b.controls.LevelStep = c.levelStep;
  b.controls.Multiplicant = c.multiplicant;
  b.controls.RedShiftX = 2;
  b.controls.BlueShiftY = -3;
  b.controls.Layerslider = {25, 5, 14, -8, 10, 30};
  b.controls.Layercheckbox[4] = false;
  b.MakeStack(kW, kH, WaveletBench::Scene);
  if (c.method == 1) b.stage.GaussianClick(b.controls);
  b.session.ChangeProcessingArea(2);
  auto& g = b.session.Geometry;
  if (c.region) {
    g.AreaLeft = 37;
    g.AreaTop = 41;
    g.AreaWidth = 211;
    g.AreaHeight = 187;
  } else {
    g.AreaLeft = g.AreaTop = 0;
    g.AreaWidth = kW;
    g.AreaHeight = kH;
  }
  EXPECT_EQ(b.stage.ProcessButtonClick(b.session, b.controls).reason(), "");
  std::vector<uint8_t> out;
  const auto keep = [&](const T2dArrays& p, int w, int h) {
    for (int y = 0; y < h; ++y) Keep(out, p.Row(y), size_t(w));
  };
  for (const T2dArrays& p : b.session.Wavelets.Input) keep(p, kW, kH);
  for (const auto& layer : b.session.Wavelets.WaveletPlanes)
    for (const T2dArrays& p : layer) keep(p, g.AreaWidth, g.AreaHeight);
  for (int y = 0; y < kH; ++y) {
    Keep(out, b.session.Wavelets.ProcessImage.Row(y), size_t(kW) * 3);
    Keep(out, b.session.Wavelets.HiBitImage.Row(y), size_t(kW) * 3);
  }
  for (const auto& counts : b.stage.Histograms.Count) Keep(out, counts.data(), counts.size());
  SetWorkerThreads(0);
  return out;
}

TEST(BandedLayers, EveryThreadCountGivesTheSameBytes) {
  const Case cases[] = {
      {"mono linear", false, false, 0, 1, 1, 0, false},
      {"mono dyadic", false, false, 0, 0, 1, 0, false},
      {"mono wide steps in a region", false, false, 0, 1, 3, 2, true},
      {"colour", true, false, 0, 1, 2, 1, false},
      {"colour Gaussian in a region", true, false, 1, 1, 1, 1, true},
      {"mono Gaussian dyadic", false, false, 1, 0, 1, 0, false},
      {"LRGB", true, true, 0, 1, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> serial = Render(c, 1);
    for (const int threads : {2, 3}) {
      const std::vector<uint8_t> banded = Render(c, threads);
      ASSERT_EQ(banded.size(), serial.size()) << threads << " threads";
      EXPECT_EQ(std::memcmp(banded.data(), serial.data(), serial.size()), 0)
          << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace kalvinor
