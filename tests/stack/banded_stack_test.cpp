// SPDX-License-Identifier: GPL-3.0-or-later
// A frame's rows are added in bands over the worker threads: whatever their number, every sum,
// weight, clipping statistic and event must come out the same to the bit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/parallel.h"
#include "stack/accumulate.h"
#include "stack_test_support.h"
#include "stack/fine_grid.h"

namespace kalvinor {
namespace {

// Sides no band size divides, large enough for a frame to go in bands.
constexpr int kW = 337, kH = 223;
// An expanded canvas: every frame placed kMargin pixels in.
constexpr int kMargin = 9;

uint16_t Sample(int c, int x, int y) {
  uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(c + 1) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return static_cast<uint16_t>(h ^ (h >> 15));
}

struct Frames {
  Bitmap24 bytes{kW, kH};
  TTIFFBitMap hiBit;
  T2dArrays real{kW, kH};
  Frames() {
    hiBit.Allocate(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        bytes.SetPixel(x, y, Sample(0, x, y) >> 8, Sample(1, x, y) >> 8, Sample(2, x, y) >> 8);
        for (int c = 0; c < 3; ++c) hiBit.Row(y)[3 * x + c] = Sample(c, x, y);
        real[x][y] = Sample(1, x, y) * 0.01f - 40;
      }
  }
};

// Where the frames go: the planes, sigma clipping, a finer grid, or (Pixels) no further than
// the frame's own values as floats, which the displacement field reads.
enum class Into { Planes, Sigma, Drizzle, Resample, Pixels };

struct Case {
  const char* name;
  SampleKind kind;
  bool colour;
  int channel;  // real samples of a channel-split series, or -1
  bool subpixel;
  bool calibrated;
  bool expand;
  Into into;
};

// Whole shifts that clip rows at the top and the bottom, fractions of both signs.
constexpr FrameShift kShifts[] = {{3, -5, 0.3f, -0.4f}, {-4, 7, -0.2f, 0.45f}, {0, 2, 0.5f, 0.f}};

// Adds the frames as the case says and returns every value the run leaves behind, in order.
std::vector<float> Stack(const Case& c, const Frames& frames, int threads) {
  SetWorkerThreads(threads);
  const int w = kW + (c.expand ? 2 * kMargin : 0), h = kH + (c.expand ? 2 * kMargin : 0);
  const double factor = c.into == Into::Drizzle ? 2 : c.into == Into::Resample ? 1.5 : 1;
  const int cw = FineGridSide(w, factor), ch = FineGridSide(h, factor);
  std::array<T2dArrays, 3> sums;
  for (T2dArrays& p : sums) p.Create(cw, ch);
  T2dArrays floatSum(cw, ch), weight(cw, ch), ownWeight(cw, ch);
  StackPlanes planes{&sums, &floatSum, {&weight, &weight, &weight, &ownWeight}};
  if (c.channel == 0) planes.weight[0] = &ownWeight;

  const CalibrationFrames masters = testing::PatternedMasters(kW, kH);
  const ColourCalibrator calibrator(masters, true, true, kHiBitPerByte, kW, kH);
  const ColourCalibrator realCalibrator(masters, true, true, 1.f, kW, kH);
  FrameResampler resampler;
  std::vector<float> rows;
  SigmaClipStack clip;
  SigmaFeed feed;
  AccumulateSettings s;
  s.colour = c.colour;
  s.expand = c.expand;
  s.edgeWidth = 1;
  s.canvasWidth = cw;
  s.canvasHeight = ch;
  if (c.subpixel) s.resampler = &resampler;
  if (c.calibrated) {
    s.calibrator = &calibrator;
    s.realCalibrator = &realCalibrator;
    s.calibratedRow = &rows;
  }
  if (c.into == Into::Sigma) {
    clip.Start(cw, ch, c.colour, SigmaLimits{1.2, true, true, false});
    feed.stack = &clip;
    s.sigma = &feed;
  }
  const StackFrame frame{&frames.bytes, &frames.hiBit, &frames.real, c.kind, c.channel};
  const FrameShift offset = c.expand ? FrameShift{kMargin, kMargin} : FrameShift{};
  FineGridStacker fine(
      FineGrid{c.into == Into::Drizzle ? FineGrid::Kind::Drizzle : FineGrid::Kind::Resample, factor,
               0.7, kLanczos3Filter});
  if (c.into == Into::Pixels) {
    // A frame is quickly copied: a few copies give the bands time to run at once.
    std::vector<float> all, pixels;
    for (int copy = 0; copy < 8; ++copy) {
      int width = 0, height = 0;
      EXPECT_GT(CopyFramePixels(frame, s, pixels, width, height), 0);
      all.insert(all.end(), pixels.begin(), pixels.end());
    }
    SetWorkerThreads(0);
    return all;
  }
  const auto addAll = [&] {
    float frameWeight = 1;
    for (const FrameShift& shift : kShifts) {
      frameWeight *= 0.75f;
      if (c.into == Into::Drizzle || c.into == Into::Resample)
        EXPECT_TRUE(fine.Add(frame, shift, offset, frameWeight, s, planes));
      else
        EXPECT_TRUE(AccumulateFrame(frame, shift, offset, frameWeight, s, planes));
    }
  };
  addAll();
  std::vector<float> out;
  const auto keep = [&](const T2dArrays& p) {
    for (int y = 0; y < ch; ++y) out.insert(out.end(), p.Row(y), p.Row(y) + cw);
  };
  if (c.into == Into::Sigma) {
    std::array<T2dArrays, 3> mean;
    clip.PlainMean(mean);
    for (const T2dArrays& p : mean) keep(p);
    EXPECT_TRUE(clip.BeginClipping({{&sums[0], &sums[1], &sums[2]}, &weight},
                                   EventRules{true, 100, {0, 0, cw, ch, false}}));
    addAll();
    clip.EndFrame(0);
    clip.Finish();
    for (const FrameEvents& f : clip.Events())
      for (const SigmaEvent& e : f.events)
        out.insert(out.end(), {float(e.x), float(e.y), e.value, e.limit, e.sigmas});
  }
  for (const T2dArrays& p : sums) keep(p);
  for (const T2dArrays* p : {&floatSum, &weight, &ownWeight}) keep(*p);
  SetWorkerThreads(0);
  return out;
}

TEST(BandedStack, EveryThreadCountGivesTheSameBytes) {
  const Frames frames;
  const Case cases[] = {
      {"mono bytes", SampleKind::Bytes, false, -1, false, false, false, Into::Planes},
      {"colour bytes", SampleKind::Bytes, true, -1, false, false, false, Into::Planes},
      {"mono 16-bit", SampleKind::HiBit, false, -1, false, false, false, Into::Planes},
      {"colour 16-bit expanded", SampleKind::HiBit, true, -1, false, false, true, Into::Planes},
      {"real luminance channel", SampleKind::Real, true, 3, false, false, false, Into::Planes},
      {"real red channel", SampleKind::Real, true, 0, false, true, false, Into::Planes},
      {"sub-pixel mono bytes", SampleKind::Bytes, false, -1, true, false, false, Into::Planes},
      {"sub-pixel colour 16-bit", SampleKind::HiBit, true, -1, true, false, false, Into::Planes},
      {"calibrated colour bytes", SampleKind::Bytes, true, -1, false, true, false, Into::Planes},
      {"calibrated mono 16-bit", SampleKind::HiBit, false, -1, false, true, true, Into::Planes},
      {"calibrated real", SampleKind::Real, false, -1, false, true, false, Into::Planes},
      {"calibrated sub-pixel colour", SampleKind::Bytes, true, -1, true, true, false, Into::Planes},
      {"calibrated sub-pixel real", SampleKind::Real, false, -1, true, true, false, Into::Planes},
      {"sigma mono", SampleKind::Bytes, false, -1, false, false, false, Into::Sigma},
      {"sigma colour calibrated", SampleKind::HiBit, true, -1, false, true, false, Into::Sigma},
      {"sigma sub-pixel colour", SampleKind::Bytes, true, -1, true, false, true, Into::Sigma},
      {"drizzle mono", SampleKind::Bytes, false, -1, false, false, false, Into::Drizzle},
      {"drizzle colour calibrated", SampleKind::HiBit, true, -1, false, true, true, Into::Drizzle},
      {"resample colour", SampleKind::Bytes, true, -1, false, false, false, Into::Resample},
      {"resample real calibrated", SampleKind::Real, false, -1, false, true, false, Into::Resample},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> serial = Stack(c, frames, 1);
    // The run reached most of the canvas: a case that stacked nothing would prove nothing.
    size_t reached = 0;
    for (float v : serial) reached += v != 0;
    ASSERT_GT(reached, serial.size() / 8);
    for (const int threads : {2, 3}) {
      const std::vector<float> banded = Stack(c, frames, threads);
      ASSERT_EQ(banded.size(), serial.size()) << threads << " threads";
      EXPECT_EQ(std::memcmp(banded.data(), serial.data(), serial.size() * sizeof(float)), 0)
          << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace kalvinor
