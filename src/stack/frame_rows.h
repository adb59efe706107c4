// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "calibrate/calibration.h"
#include "common/parallel.h"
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

// A row already in floats, one array per channel: a frame row with the dark and flat taken off.
struct PlanarRow {
  const float *r, *g, *b;
  Rgb operator()(int x) const { return {r[x], g[x], b[x]}; }
};

// Rows per band when a frame's rows x columns go over the worker threads: a few bands per
// thread, or all rows in one band when one thread runs or the frame is too small to repay
// waking the others.
inline int FrameBandRows(int rows, int columns) {
  constexpr int64_t kBandedPixels = 1 << 16;
  if (WorkerThreads() <= 1 || int64_t(rows) * columns < kBandedPixels) return std::max(rows, 1);
  return BandGrain(rows);
}

// The floats a row reader of the frame needs as its row buffer: a whole calibrated row, or none
// when rows are read in place.
inline size_t FrameRowFloats(const StackFrame& frame, const AccumulateSettings& s) {
  int width = 0, height = 0;
  if (!FrameSize(frame, width, height)) return 0;
  if (frame.kind == SampleKind::Real) return s.realCalibrator ? size_t(width) : 0;
  return s.calibrator ? size_t(width) * 3 : 0;
}

// Calls use(readerFor) once; readerFor(buffer) makes rowOf, rowOf(y) giving the reader of the
// frame's row y: plain, or with the dark and flat taken off the whole row through the settings'
// calibrator (its row operation, along plain arrays) into `buffer` (FrameRowFloats floats). A
// reader so made holds until its rowOf is asked for the next row, which is how every consumer
// reads; threads reading at once each make their own rowOf with a buffer of their own. One
// instantiation per kind keeps the uncalibrated loops free of the test.
template <class Use>
void WithFrameRowReaders(const StackFrame& frame, const AccumulateSettings& s, Use&& use) {
  switch (frame.kind) {
    case SampleKind::Bytes:
      if (s.calibrator) {
        use([&](float* r) {
          const int w = frame.bitmap->Width();
          return [&, r, w](int y) {
            float *g = r + w, *b = r + 2 * w;
            const uint8_t* p = frame.bitmap->Row(y);
            for (int x = 0; x < w; ++x, p += 3) {
              r[x] = p[2];
              g[x] = p[1];
              b[x] = p[0];
            }
            s.calibrator->ApplyRow(r, g, b, w, 0, y);
            return PlanarRow{r, g, b};
          };
        });
      } else {
        use([&](float*) { return [&](int y) { return ByteRow{frame.bitmap->Row(y)}; }; });
      }
      break;
    case SampleKind::HiBit:
      if (s.calibrator) {
        use([&](float* r) {
          const int w = frame.hiBit->Width();
          return [&, r, w](int y) {
            constexpr float k = 1.0f / kHiBitPerByte;
            float *g = r + w, *b = r + 2 * w;
            const uint16_t* p = frame.hiBit->Row(y);
            for (int x = 0; x < w; ++x, p += 3) {
              r[x] = p[0] * k;
              g[x] = p[1] * k;
              b[x] = p[2] * k;
            }
            s.calibrator->ApplyRow(r, g, b, w, 0, y);
            return PlanarRow{r, g, b};
          };
        });
      } else {
        use([&](float*) { return [&](int y) { return HiBitRow{frame.hiBit->Row(y)}; }; });
      }
      break;
    case SampleKind::Real:
      if (s.realCalibrator) {
        // Real samples hold one channel: the planes of that channel correct them.
        const int c = frame.channel >= 0 && frame.channel < 3 ? frame.channel : 1;
        const Calibrator& channel = s.realCalibrator->Channel(c);
        use([&](float* v) {
          const int w = frame.real->Columns();
          return [&, v, w](int y) {
            std::copy_n(frame.real->Row(y), w, v);
            channel.ApplyRow(v, w, 0, y);
            return RealRow{v};
          };
        });
      } else {
        use([&](float*) { return [&](int y) { return RealRow{frame.real->Row(y)}; }; });
      }
      break;
  }
}

// Calls use(rowOf) once, for one reader at a time: its row buffer is settings.calibratedRow
// (kept by the run so that no frame allocates one), or a buffer of its own.
template <class Use>
void WithFrameRows(const StackFrame& frame, const AccumulateSettings& s, Use&& use) {
  std::vector<float> own;
  std::vector<float>& buffer = s.calibratedRow ? *s.calibratedRow : own;
  const size_t floats = FrameRowFloats(frame, s);
  if (buffer.size() < floats) buffer.resize(floats);
  WithFrameRowReaders(frame, s, [&](const auto& readerFor) { use(readerFor(buffer.data())); });
}

}  // namespace kalvinor
