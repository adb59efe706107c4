// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/accumulate.h"

#include <algorithm>

#include "stack/frame_rows.h"

namespace kalvinor {

namespace {

// Moves the frame by its fraction into the resampler, read through the frame's row reader.
template <class RowOf>
void ResampleFrame(const RowOf& rowOf, int width, int height, int channels, FrameShift shift,
                   FrameResampler& resampler) {
  const auto fill = [&](int y, float* dst) {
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
  resampler.Shift(fill, width, height, channels, shift.fx, shift.fy);
}

// The hot loop: x innermost along contiguous rows of both the source and the planes.
// Mono mixes the channels into the green plane; colour adds all three; a single real channel
// adds only into its own plane (channel 3: the luminance sum).
template <class RowOf>
void AddFrame(const RowOf& rowOf, const PixelRange& range, FrameShift shift, FrameShift offset,
              float w, const AccumulateSettings& s, int channel, StackPlanes& planes) {
  const int n = range.colLast - range.colFirst + 1;
  const int firstTarget = range.colFirst + offset.x;
  const int firstSource = range.colFirst + shift.x;
  const float mr = s.lrgb[0] * w, mg = s.lrgb[1] * w, mb = s.lrgb[2] * w;
  if (s.sigma && channel < 0) {
    SigmaFeed& feed = *s.sigma;
    for (auto* row : {&feed.red, &feed.green, &feed.blue}) row->resize(size_t(n));
    const auto [lr, lg, lb] = s.lrgb;
    for (int a = range.rowFirst; a <= range.rowLast; ++a) {
      const auto src = rowOf(a + shift.y);
      for (int k = 0; k < n; ++k) {
        const Rgb v = src(firstSource + k);
        if (s.colour) {
          feed.red[k] = v.r;
          feed.green[k] = v.g;
          feed.blue[k] = v.b;
        } else {
          feed.green[k] = v.r * lr + v.g * lg + v.b * lb;
        }
      }
      feed.stack->AddRow(a + offset.y, firstTarget, n, feed.red.data(), feed.green.data(),
                         feed.blue.data(), w);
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
  const auto copy = [&](const auto& rowOf) {
    const auto [mr, mg, mb] = settings.lrgb;
    for (int y = 0; y < height; ++y) {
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
  };
  WithFrameRows(frame, settings, copy);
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
  if (s.resampler && (shift.fx != 0 || shift.fy != 0)) {
    FrameResampler& resampler = *s.resampler;
    const int channels = frame.kind == SampleKind::Real ? 1 : 3;
    WithFrameRows(frame, s, [&](const auto& rowOf) {
      ResampleFrame(rowOf, width, height, channels, shift, resampler);
    });
    AddFrame(
        [&](int y) {
          return ResampledRow{resampler.Row(y), channels};
        },
        range, shift, offset, weight, s, channel, planes);
    return true;
  }
  WithFrameRows(frame, s, [&](const auto& rowOf) {
    AddFrame(rowOf, range, shift, offset, weight, s, channel, planes);
  });
  return true;
}

}  // namespace kalvinor
