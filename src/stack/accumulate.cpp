// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/accumulate.h"

#include <algorithm>

#include "common/parallel.h"

#include "stack/frame_rows.h"

namespace kalvinor {

namespace {

// Moves the frame by its fraction into the resampler, in bands of `grain` source rows, each band
// reading through a row reader of its own (its row buffer at scratch + band x perBand).
template <class ReaderFor>
void ResampleFrame(const ReaderFor& readerFor, float* scratch, size_t perBand, int width,
                   int height, int channels, FrameShift shift, int grain,
                   FrameResampler& resampler) {
  const auto fillFor = [&](int band) {
    return [rowOf = readerFor(scratch + perBand * band), width, channels](int y, float* dst) {
      const auto src = rowOf(y);
      for (int x = 0; x < width; ++x) {
        const Rgb v = src(x);
        if (channels == 1) {
          dst[x] = v.g;
        } else {
          dst[3 * x] = v.r;
          dst[3 * x + 1] = v.g;
          dst[3 * x + 2] = v.b;
        }
      }
    };
  };
  resampler.Shift(fillFor, width, height, channels, shift.fx, shift.fy, grain);
}

// The hot loop: x innermost along contiguous rows of both the source and the planes.
// Mono mixes the channels into the green plane; colour adds all three; a single real channel
// adds only into its own plane (channel 3: the luminance sum). Sigma clipping gets its rows
// through `feed`, red, green and blue of one output row.
template <class RowOf>
void AddFrame(const RowOf& rowOf, const PixelRange& range, FrameShift shift, FrameShift offset,
              float w, const AccumulateSettings& s, int channel, StackPlanes& planes, float* feed) {
  const int n = range.colLast - range.colFirst + 1;
  const int firstTarget = range.colFirst + offset.x;
  const int firstSource = range.colFirst + shift.x;
  const float mr = s.lrgb[0] * w, mg = s.lrgb[1] * w, mb = s.lrgb[2] * w;
  if (s.sigma && channel < 0) {
    float *red = feed, *green = feed + n, *blue = feed + 2 * n;
    const auto [lr, lg, lb] = s.lrgb;
    for (int a = range.rowFirst; a <= range.rowLast; ++a) {
      const auto src = rowOf(a + shift.y);
      for (int k = 0; k < n; ++k) {
        const Rgb v = src(firstSource + k);
        if (s.colour) {
          red[k] = v.r;
          green[k] = v.g;
          blue[k] = v.b;
        } else {
          green[k] = v.r * lr + v.g * lg + v.b * lb;
        }
      }
      s.sigma->stack->AddRow(a + offset.y, firstTarget, n, red, green, blue, w);
    }
    return;
  }
  for (int a = range.rowFirst; a <= range.rowLast; ++a) {
    const auto src = rowOf(a + shift.y);
    const int ty = a + offset.y;
    if (channel >= 0) {
      T2dArrays& sumPlane = channel == 3 ? *planes.floatSum : (*planes.sum)[channel];
      float* sum = sumPlane.Row(ty) + firstTarget;
      float* wt = planes.weight[channel]->Row(ty) + firstTarget;
      for (int k = 0; k < n; ++k) {
        sum[k] += src(firstSource + k).g * w;
        wt[k] += w;
      }
    } else if (!s.colour) {
      float* g = (*planes.sum)[1].Row(ty) + firstTarget;
      float* wt = planes.weight[1]->Row(ty) + firstTarget;
      for (int k = 0; k < n; ++k) {
        const Rgb v = src(firstSource + k);
        g[k] += v.r * mr + v.g * mg + v.b * mb;
        wt[k] += w;
      }
    } else {
      float* r = (*planes.sum)[0].Row(ty) + firstTarget;
      float* g = (*planes.sum)[1].Row(ty) + firstTarget;
      float* b = (*planes.sum)[2].Row(ty) + firstTarget;
      float* wt = planes.weight[1]->Row(ty) + firstTarget;
      for (int k = 0; k < n; ++k) {
        const Rgb v = src(firstSource + k);
        r[k] += v.r * w;
        g[k] += v.g * w;
        b[k] += v.b * w;
        wt[k] += w;
      }
      // Red and blue keep weights of their own when a channel-split series shares the stack.
      for (int c : {0, 2}) {
        if (planes.weight[c] == planes.weight[1]) continue;
        float* own = planes.weight[c]->Row(ty) + firstTarget;
        for (int k = 0; k < n; ++k) own[k] += w;
      }
    }
  }
}

// Row buffers for `bands` bands of calibrated rows, one after another: the run's kept buffer
// grown to them, or `own` when the run keeps none.
float* BandBuffers(const StackFrame& frame, const AccumulateSettings& s, int bands,
                   std::vector<float>& own) {
  std::vector<float>& buffers = s.calibratedRow ? *s.calibratedRow : own;
  const size_t floats = FrameRowFloats(frame, s) * size_t(bands);
  if (buffers.size() < floats) buffers.resize(floats);
  return buffers.data();
}

}  // namespace

PixelRange FramePixelRange(int frameWidth, int frameHeight, FrameShift shift, FrameShift offset,
                           const AccumulateSettings& s) {
  PixelRange r;
  if (s.expand) {
    // Every frame gives up its outermost pixel on each side.
    r.colFirst = 1 - shift.x;
    r.colLast = frameWidth - shift.x - 2;
    r.rowFirst = 1 - shift.y;
    r.rowLast = frameHeight - shift.y - 2;
  } else {
    r.colFirst = std::max(0, -shift.x);
    r.colLast = frameWidth - 1 - std::max(0, shift.x);
    r.rowFirst = std::max(0, -shift.y);
    r.rowLast = frameHeight - 1 - std::max(0, shift.y);
  }
  const int e = std::max(0, s.edgeWidth) + std::max(0, s.inset);
  r.colFirst += e;
  r.colLast -= e;
  r.rowFirst += e;
  r.rowLast -= e;
  // Inside the frame (source = output + shift) and inside the canvas (target = output + offset).
  r.colFirst = std::max({r.colFirst, -shift.x, -offset.x});
  r.colLast = std::min({r.colLast, frameWidth - 1 - shift.x, s.canvasWidth - 1 - offset.x});
  r.rowFirst = std::max({r.rowFirst, -shift.y, -offset.y});
  r.rowLast = std::min({r.rowLast, frameHeight - 1 - shift.y, s.canvasHeight - 1 - offset.y});
  return r;
}

float FrameWeight(float brightness, bool intensBalance) {
  if (!intensBalance) return 1.0f;
  return brightness > 0 ? brightness : 0.001f;
}

bool FrameSize(const StackFrame& frame, int& width, int& height) {
  switch (frame.kind) {
    case SampleKind::Bytes:
      if (!frame.bitmap) return false;
      width = frame.bitmap->Width();
      height = frame.bitmap->Height();
      return true;
    case SampleKind::HiBit:
      if (!frame.hiBit || !frame.hiBit->Allocated()) return false;
      width = frame.hiBit->Width();
      height = frame.hiBit->Height();
      return true;
    case SampleKind::Real:
      if (!frame.real) return false;
      width = frame.real->Columns();
      height = frame.real->Rows();
      return true;
  }
  return false;
}

int CopyFramePixels(const StackFrame& frame, const AccumulateSettings& settings,
                    std::vector<float>& out, int& width, int& height) {
  const bool real = frame.kind == SampleKind::Real;
  if (!FrameSize(frame, width, height)) return 0;
  const int channels = real || !settings.colour ? 1 : 3;
  out.resize(size_t(width) * height * channels);
  // Bands of rows, each reading through a row buffer of its own.
  const int grain = FrameBandRows(height, width);
  std::vector<float> own;
  float* const buffers = BandBuffers(frame, settings, (height + grain - 1) / grain, own);
  const size_t perBand = FrameRowFloats(frame, settings);
  const float mr = settings.lrgb[0], mg = settings.lrgb[1], mb = settings.lrgb[2];
  WithFrameRowReaders(frame, settings, [&](const auto& readerFor) {
    ParallelFor(height, grain, [&](int first, int end) {
      const auto rowOf = readerFor(buffers + perBand * (first / grain));
      for (int y = first; y < end; ++y) {
        const auto src = rowOf(y);
        float* dst = out.data() + size_t(y) * width * channels;
        for (int x = 0; x < width; ++x) {
          const Rgb v = src(x);
          if (real) {
            dst[x] = v.g;
          } else if (channels == 1) {
            dst[x] = v.r * mr + v.g * mg + v.b * mb;
          } else {
            dst[3 * x] = v.r;
            dst[3 * x + 1] = v.g;
            dst[3 * x + 2] = v.b;
          }
        }
      }
    });
  });
  return channels;
}

bool ResolveTargets(const StackFrame& frame, const AccumulateSettings& settings,
                    const StackPlanes& planes, FrameTargets& t) {
  t.channel = frame.kind == SampleKind::Real && settings.colour ? frame.channel : -1;
  t.settings = settings;
  // Real samples are the value itself: no channel mix, whatever the luminance weights sum to.
  if (frame.kind == SampleKind::Real) t.settings.lrgb = {0, 1, 0};
  const int c = t.channel;
  if (c > 3 || !planes.sum) return false;
  std::array<const T2dArrays*, 6> written{
      planes.weight[c >= 0 ? c : 1], c == 3 ? planes.floatSum : &(*planes.sum)[c >= 0 ? c : 1]};
  size_t count = 2;
  if (settings.colour && c < 0)
    for (const T2dArrays* p :
         {&(*planes.sum)[0], &(*planes.sum)[2], planes.weight[0], planes.weight[2]})
      written[count++] = p;
  // The canvas never reaches past the smallest plane written.
  for (size_t k = 0; k < count; ++k) {
    if (!written[k]) return false;
    t.settings.canvasWidth = std::min(t.settings.canvasWidth, written[k]->Columns());
    t.settings.canvasHeight = std::min(t.settings.canvasHeight, written[k]->Rows());
  }
  return true;
}

bool AccumulateFrame(const StackFrame& frame, FrameShift shift, FrameShift offset, float weight,
                     const AccumulateSettings& settings, StackPlanes& planes) {
  int width = 0, height = 0;
  if (!FrameSize(frame, width, height)) return false;
  FrameTargets targets;
  if (!ResolveTargets(frame, settings, planes, targets)) return false;
  const int channel = targets.channel;
  const AccumulateSettings& s = targets.settings;
  const PixelRange range = FramePixelRange(width, height, shift, offset, s);
  if (range.Empty()) return true;
  const int rows = range.rowLast - range.rowFirst + 1, columns = range.colLast - range.colFirst + 1;
  // Each band of output rows writes its own rows of the planes. Sigma clipping's second pass
  // keeps the frame's events in the order it meets them: one band.
  const bool clipping = s.sigma && channel < 0;
  const int grain = clipping && s.sigma->stack->Pass() != 0 ? rows : FrameBandRows(rows, columns);
  const int bands = (rows + grain - 1) / grain;
  float* feed = nullptr;
  if (clipping) {
    std::vector<float>& feedRows = s.sigma->rows;
    if (feedRows.size() < size_t(3) * columns * bands) feedRows.resize(size_t(3) * columns * bands);
    feed = feedRows.data();
  }
  const auto addBands = [&](const auto& rowsOfBand) {
    ParallelFor(rows, grain, [&](int first, int end) {
      const int band = first / grain;
      PixelRange part = range;
      part.rowFirst = range.rowFirst + first;
      part.rowLast = range.rowFirst + end - 1;
      AddFrame(rowsOfBand(band), part, shift, offset, weight, s, channel, planes,
               feed ? feed + size_t(3) * columns * band : nullptr);
    });
  };
  std::vector<float> own;
  const size_t perBand = FrameRowFloats(frame, s);
  if (s.resampler && (shift.fx != 0 || shift.fy != 0)) {
    FrameResampler& resampler = *s.resampler;
    const int channels = frame.kind == SampleKind::Real ? 1 : 3;
    const int sourceGrain = FrameBandRows(height, width);
    float* scratch = BandBuffers(frame, s, (height + sourceGrain - 1) / sourceGrain, own);
    WithFrameRowReaders(frame, s, [&](const auto& readerFor) {
      ResampleFrame(readerFor, scratch, perBand, width, height, channels, shift, sourceGrain,
                    resampler);
    });
    addBands([&](int) { return [&](int y) { return ResampledRow{resampler.Row(y), channels}; }; });
    return true;
  }
  float* scratch = BandBuffers(frame, s, bands, own);
  WithFrameRowReaders(frame, s, [&](const auto& readerFor) {
    addBands([&](int band) { return readerFor(scratch + perBand * band); });
  });
  return true;
}

}  // namespace kalvinor
