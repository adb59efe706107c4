// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "calibrate/calibration.h"
#include "common/tiff_bitmap.h"
#include "stack/accumulate.h"

namespace kalvinor {

struct Rgb {
  float r, g, b;
};

// Row readers: operator()(x) gives the pixel at column x of the row they were made for.
struct ByteRow {
  const uint8_t* p;
  Rgb operator()(int x) const {
    const uint8_t* q = p + 3 * x;
    return {float(q[2]), float(q[1]), float(q[0])};
  }
};
struct HiBitRow {
  const uint16_t* p;
  Rgb operator()(int x) const {
    constexpr float k = 1.0f / kHiBitPerByte;
    const uint16_t* q = p + 3 * x;
    return {q[0] * k, q[1] * k, q[2] * k};
  }
};
struct RealRow {
  const float* p;
  Rgb operator()(int x) const { return {p[x], p[x], p[x]}; }
};
// A row of a resampled frame: three values per pixel, or one for real samples.
struct ResampledRow {
  const float* p;
  int channels;
  Rgb operator()(int x) const {
    return channels == 3 ? Rgb{p[3 * x], p[3 * x + 1], p[3 * x + 2]} : Rgb{p[x], p[x], p[x]};
  }
};

// A row reader whose values lose the dark and flat at their frame position (x, row y).
template <class Row>
struct CalibratedRow {
  Row row;
  const ColourCalibrator* calibrator;
  int y;
  Rgb operator()(int x) const {
    Rgb v = row(x);
    calibrator->Apply(v.r, v.g, v.b, x, y);
    return v;
  }
};
// Real samples hold one channel: the planes of that channel correct them.
struct CalibratedRealRow {
  const float* p;
  const Calibrator* calibrator;
  int y;
  Rgb operator()(int x) const {
    const float v = calibrator->Apply(p[x], x, y);
    return {v, v, v};
  }
};

// Calls use(rowOf) once, rowOf(y) giving the reader of the frame's row y: plain, or through
// the settings' calibrator for the frame's sample kind. One instantiation per kind keeps the
// uncalibrated loops free of the test.
template <class Use>
void WithFrameRows(const StackFrame& frame, const AccumulateSettings& s, Use&& use) {
  switch (frame.kind) {
    case SampleKind::Bytes:
      if (s.calibrator)
        use([&](int y) { return CalibratedRow<ByteRow>{{frame.bitmap->Row(y)}, s.calibrator, y}; });
      else
        use([&](int y) { return ByteRow{frame.bitmap->Row(y)}; });
      break;
    case SampleKind::HiBit:
      if (s.calibrator)
        use([&](int y) { return CalibratedRow<HiBitRow>{{frame.hiBit->Row(y)}, s.calibrator, y}; });
      else
        use([&](int y) { return HiBitRow{frame.hiBit->Row(y)}; });
      break;
    case SampleKind::Real:
      if (s.realCalibrator) {
        const int c = frame.channel >= 0 && frame.channel < 3 ? frame.channel : 1;
        const Calibrator* channel = &s.realCalibrator->Channel(c);
        use([&](int y) { return CalibratedRealRow{frame.real->Row(y), channel, y}; });
      } else {
        use([&](int y) { return RealRow{frame.real->Row(y)}; });
      }
      break;
  }
}

}  // namespace kalvinor
