// SPDX-License-Identifier: GPL-3.0-or-later
// The stack reads calibrated frames a row at a time: every path (whole pixel, sub-pixel, the
// displacement field) must see, to the bit, the values the calibrator gives pixel by pixel.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "stack/accumulate.h"
#include "stack_test_support.h"
#include "stack/warp_accumulate.h"

namespace kalvinor {
namespace {

// Frame, canvas and every plane in both tests share this size, so canvas coordinates and source
// coordinates differ only by the frame shift.
constexpr int kW = 53, kH = 37;

// A fixed value per channel and pixel; the modulo keeps it within 0..65535 so the cast never
// wraps. For example, Sample(0, 1, 1) = 2477 + 1319 + 13 = 3809.
uint16_t Sample(int c, int x, int y) {
  return static_cast<uint16_t>((x * 2477 + y * 1319 + c * 7919 + x * y * 13) % 65536);
}

// Holds the three sum planes and one weight plane. `planes` points at this object's own members,
// so an Accumulator must not be copied or moved. There is no float-sum plane, and one weight plane
// serves all three entries.
struct Accumulator {
  std::array<T2dArrays, 3> sums;
  T2dArrays weight{kW, kH};
  StackPlanes planes{&sums, nullptr, {&weight, &weight, &weight, nullptr}};
  Accumulator() {
    for (T2dArrays& p : sums) p.Create(kW, kH);
  }
  // Compares byte for byte with memcmp, reading each plane as kW * kH contiguous floats from
  // Row(0). Every stacked value must match to the bit, not within a tolerance.
  bool operator==(const Accumulator& other) const {
    const auto same = [](const T2dArrays& a, const T2dArrays& b) {
      return std::memcmp(a.Row(0), b.Row(0), sizeof(float) * kW * kH) == 0;
    };
    return same(weight, other.weight) && same(sums[0], other.sums[0]) &&
           same(sums[1], other.sums[1]) && same(sums[2], other.sums[2]);
  }
};

// Only the colour flag and the canvas size are set. The canvas equals the frame, and all other
// settings keep their defaults.
AccumulateSettings Canvas(bool colour) {
  AccumulateSettings s;
  s.colour = colour;
  s.canvasWidth = kW;
  s.canvasHeight = kH;
  return s;
}

// Real samples can hold the corrected values themselves: the calibrated stack of a frame must
// equal the plain stack of the frame corrected beforehand, on every path.
TEST(CalibratedRows, RealSamplesStackAsIfCorrectedBeforehand) {
  const CalibrationFrames masters = testing::PatternedMasters(kW, kH);
  const ColourCalibrator calibrator(masters, true, true, 1.f, kW, kH);
  T2dArrays frame(kW, kH), corrected(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Scaling and offsetting give values that are not whole numbers and can be negative, from
      // -300 up to about 65535 * 0.37 - 300 ≈ 23948. These are values that real samples can hold.
      frame[x][y] = Sample(1, x, y) * 0.37f - 300;
      // The reference is corrected here one pixel at a time, before any stacking, with channel 1's
      // correction.
      corrected[x][y] = calibrator.Channel(1).Apply(frame[x][y], x, y);
    }
  std::vector<AlignPoint> points;
  std::vector<PointWarp> warps;
  // Six points on a 3 x 2 grid, at x = 13, 26, 39 and y = 12, 24. Each point has its own warp, so
  // the field is not a uniform shift.
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 3; ++i) {
      AlignPoint p;
      p.PointX = i * kW / 4;
      p.PointY = j * kH / 3;
      points.push_back(p);
      warps.push_back({0.3f * i - 0.5f, 0.2f * j - 0.3f, true, true});
    }
  WarpField field;
  // The field is prepared over the whole frame from the points first, and only then filled with
  // the warps.
  field.Prepare(points, 0, 0, kW, kH);
  field.Fill(warps);
  const char* paths[] = {"whole pixel", "sub-pixel", "displacement field"};
  for (int path = 0; path < 3; ++path) {
    Accumulator plain, calibrated;
    FrameResampler resampler;
    std::vector<float> row;
    AccumulateSettings s = Canvas(false);
    // Path 0 has no resampler (whole pixel), path 1 uses one (sub-pixel), and path 2 is routed
    // through the WarpStacker below.
    s.resampler = path == 1 ? &resampler : nullptr;
    // The calibrated settings copy the plain ones, so the two stacks differ only in the calibrator
    // and its row buffer.
    AccumulateSettings c = s;
    c.realCalibrator = &calibrator;
    c.calibratedRow = &row;
    const auto add = [&](const T2dArrays& samples, const AccumulateSettings& settings,
                         Accumulator& to) {
      const StackFrame input{nullptr, nullptr, &samples, SampleKind::Real, -1};
      if (path == 2) {
        WarpStacker stacker;
        ASSERT_TRUE(stacker.Add(input, {1, 0, 0.2f, 0.1f}, {}, 1.f, field, settings, to.planes));
      } else {
        // Two frames at different shifts and weights (1 and 0.5) make overlapping, weighted sums
        // for the comparison to catch.
        ASSERT_TRUE(AccumulateFrame(input, {2, -1, 0.3f, -0.2f}, {}, 1.f, settings, to.planes));
        ASSERT_TRUE(AccumulateFrame(input, {-3, 1, -0.4f, 0.1f}, {}, 0.5f, settings, to.planes));
      }
    };
    // The plain stack gets the frame corrected beforehand and no calibrator. The other stack gets
    // the raw frame and corrects it row by row.
    add(corrected, s, plain);
    add(frame, c, calibrated);
    EXPECT_TRUE(plain == calibrated) << paths[path];
  }
}

// Bytes and 16-bit samples: every stacked value is the pixel-by-pixel correction of its source
// pixel, each channel by its own planes, mixed afterwards in a mono stack.
TEST(CalibratedRows, EachStackedValueIsItsSourcePixelCorrected) {
  const CalibrationFrames masters = testing::PatternedMasters(kW, kH);
  const ColourCalibrator calibrator(masters, true, true, kHiBitPerByte, kW, kH);
  Bitmap24 bytes(kW, kH);
  TTIFFBitMap hiBit;
  hiBit.Allocate(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // The byte image holds the top 8 bits of the same pattern the 16-bit image holds in full.
      bytes.SetPixel(x, y, Sample(0, x, y) >> 8, Sample(1, x, y) >> 8, Sample(2, x, y) >> 8);
      // The 16-bit rows are interleaved, three channel values per pixel.
      for (int c = 0; c < 3; ++c) hiBit.Row(y)[3 * x + c] = Sample(c, x, y);
    }
  const FrameShift shift{2, -1};
  for (const SampleKind kind : {SampleKind::Bytes, SampleKind::HiBit})
    for (const bool colour : {false, true}) {
      Accumulator stacked;
      std::vector<float> row;
      AccumulateSettings s = Canvas(colour);
      s.calibrator = &calibrator;
      s.calibratedRow = &row;
      // Both images are passed in, and `kind` selects which one is read.
      ASSERT_TRUE(
          AccumulateFrame({&bytes, &hiBit, nullptr, kind, -1}, shift, {}, 1.f, s, stacked.planes));
      // Only canvas pixels that this frame covers are checked. Canvas (i, a) reads source (i + 2,
      // a - 1).
      const PixelRange range = FramePixelRange(kW, kH, shift, {}, s);
      for (int a = range.rowFirst; a <= range.rowLast; ++a)
        for (int i = range.colFirst; i <= range.colLast; ++i) {
          const int x = i + shift.x, y = a + shift.y;
          float v[3];
          for (int c = 0; c < 3; ++c) {
            // The reference raw value is the byte as it stands, or the 16-bit sample divided by
            // kHiBitPerByte.
            const float raw = kind == SampleKind::Bytes ? float(Sample(c, x, y) >> 8)
                                                        : Sample(c, x, y) * (1.0f / kHiBitPerByte);
            v[c] = calibrator.Channel(c).Apply(raw, x, y);
          }
          const std::string where = std::string(kind == SampleKind::Bytes ? "bytes" : "16-bit") +
                                    (colour ? " colour " : " mono ") + std::to_string(i) + "," +
                                    std::to_string(a);
          if (colour) {
            for (int c = 0; c < 3; ++c) ASSERT_EQ(stacked.sums[c][i][a], v[c]) << where;
          } else {
            // In mono, each channel is corrected by its own planes first and then mixed with lrgb
            // into plane 1. The sum is built in the same order so the float result can match
            // exactly.
            ASSERT_EQ(stacked.sums[1][i][a], v[0] * s.lrgb[0] + v[1] * s.lrgb[1] + v[2] * s.lrgb[2])
                << where;
          }
        }
    }
}

}  // namespace
}  // namespace kalvinor
