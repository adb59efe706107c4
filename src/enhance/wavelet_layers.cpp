// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/wavelet_layers.h"

#include <algorithm>
#include <cstdint>

#include "common/parallel.h"

namespace kalvinor {

// Edges are clipped independently, so a region entirely outside the image yields an empty rect.
// For example, x0 = −5 and w = 3 give Left 0 and Right −3.
PlaneRect RegionRect(int x0, int y0, int w, int h, int width, int height) {
  return {std::max(x0, 0), std::max(y0, 0), std::min(x0 + w - 1, width - 1),
          std::min(y0 + h - 1, height - 1)};
}

// A rect spanning columns 10..19 grown by 4 becomes 6..23 before being cut to the image.
PlaneRect GrowRect(const PlaneRect& rect, int margin, int width, int height) {
  return RegionRect(rect.Left - margin, rect.Top - margin, rect.Width() + 2 * margin,
                    rect.Height() + 2 * margin, width, height);
}

namespace {

// dst[x] += weight × src[x + shift] for the x of [left, right] whose tap lies in [0, width).
inline void AddShiftedRow(float* dst, const float* src, float weight, int shift, int left,
                          int right, int width) {
  // A negative shift moves the start right so that x + shift ≥ 0. With width 100, shift 3 and
  // right 99, the loop stops at 96.
  const int from = std::max(left, -shift);
  const int to = std::min(right, width - 1 - shift);
  for (int x = from; x <= to; ++x) dst[x] += weight * src[x + shift];
}

// Rows per band for a pass over `rows` rows of `columns` pixels: a few bands per worker thread,
// or one band when the pass is too small to repay waking the others.
int PassGrain(int rows, int columns) {
  // Passes under 32768 pixels run as a single band covering every row.
  constexpr int64_t kBandedPixels = 1 << 15;
  if (int64_t(rows) * columns < kBandedPixels) return std::max(rows, 1);
  return BandGrain(rows);
}

// body(y) for every row first..last, in bands over the worker threads; each row writes only
// rows of its own.
template <class Body>
void ForRows(int first, int last, int columns, const Body& body) {
  const int rows = last - first + 1;
  // ParallelFor hands out offsets relative to first, with end exclusive as the loop below uses it.
  ParallelFor(rows, PassGrain(rows, columns), [&](int begin, int end) {
    for (int y = first + begin; y < first + end; ++y) body(y);
  });
}

}  // namespace

void ComputeLayerDefault(T2dArrays& input, T2dArrays& work, T2dArrays& layer, int width, int height,
                         const PlaneRect& rect, int originX, int originY,
                         const WaveletKernel& kernel, int d) {
  if (rect.Empty()) return;
  struct Tap {
    int dx, dy;
    float k;
  };
  // Offsets are pre-scaled by d, so with d = 4 the taps sit at 0, ±4 and ±8 pixels.
  std::array<Tap, 25> taps;
  int count = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      if (kernel.At(dy, dx) > 0) taps[count++] = {dx * d, dy * d, kernel.At(dy, dx)};

  // This pass reads input rows other bands may own, so it writes the smoothing only into work and
  // the difference only into layer.
  ForRows(rect.Top, rect.Bottom, rect.Width(), [&](int y) {
    float* smooth = work.Row(y);
    std::fill(smooth + rect.Left, smooth + rect.Right + 1, 0.f);
    for (int t = 0; t < count; ++t) {
      const int yy = y + taps[t].dy;
      if (yy < 0 || yy >= height) continue;
      AddShiftedRow(smooth, input.Row(yy), taps[t].k, taps[t].dx, rect.Left, rect.Right, width);
    }
    const float* in = input.Row(y);
    // Layer planes are area-relative: absolute (x, y) lands at (x − originX, y − originY).
    float* out = layer.Row(y - originY) + (rect.Left - originX);
    for (int x = rect.Left; x <= rect.Right; ++x) out[x - rect.Left] = in[x] - smooth[x];
  });
  // Only now: every tap above had to read the previous smoothing.
  ForRows(rect.Top, rect.Bottom, rect.Width(), [&](int y) {
    std::copy(work.Row(y) + rect.Left, work.Row(y) + rect.Right + 1, input.Row(y) + rect.Left);
  });
}

void ComputeLayerGaussian(T2dArrays& input, T2dArrays& work, T2dArrays& layer, int width,
                          int height, const PlaneRect& rect, int originX, int originY,
                          const float* g, int radius, int d) {
  if (rect.Empty()) return;
  // With radius 5 and d = 4, the row pass runs 20 rows above and below rect, cut to the image.
  const int reach = radius * d;
  const int top = std::max(rect.Top - reach, 0);
  const int bottom = std::min(rect.Bottom + reach, height - 1);
  // Horizontally only rect's columns are filtered, because the column pass reads only those.
  ForRows(top, bottom, rect.Width(), [&](int y) {
    float* rowPass = work.Row(y);
    std::fill(rowPass + rect.Left, rowPass + rect.Right + 1, 0.f);
    const float* in = input.Row(y);
    for (int i = -radius; i <= radius; ++i)
      AddShiftedRow(rowPass, in, g[i + kGaussHalf], i * d, rect.Left, rect.Right, width);
  });
  // The column pass reads the row pass of rows other bands wrote: only once all are done.
  ForRows(rect.Top, rect.Bottom, rect.Width(), [&](int y) {
    // The layer row collects the smoothed value first, then takes the difference.
    const int n = rect.Width();
    float* out = layer.Row(y - originY) + (rect.Left - originX);
    std::fill(out, out + n, 0.f);
    // Vertical taps outside the image are skipped, so near the top and bottom the weights used sum
    // to less than 1.
    for (int i = -radius; i <= radius; ++i) {
      const int yy = y + i * d;
      if (yy < 0 || yy >= height) continue;
      const float weight = g[i + kGaussHalf];
      const float* src = work.Row(yy) + rect.Left;
      for (int x = 0; x < n; ++x) out[x] += weight * src[x];
    }
    // Overwriting input here is allowed because the column pass reads only work, never input.
    float* in = input.Row(y) + rect.Left;
    for (int x = 0; x < n; ++x) {
      const float smooth = out[x];
      out[x] = in[x] - smooth;
      in[x] = smooth;
    }
  });
}

// After ComputeLayers, input holds the last smoothing. With every layer enabled at weight 1, this
// rebuilds the prepared input up to float rounding, and a disabled layer drops that scale's
// detail.
void RecombineLayers(const T2dArrays& input,
                     const std::array<const T2dArrays*, kLayerCount>& layers,
                     const std::array<double, kLayerCount>& weights, T2dArrays& result,
                     const PlaneRect& rect, int originX, int originY) {
  if (rect.Empty()) return;
  ForRows(rect.Top, rect.Bottom, rect.Width(), [&](int y) {
    const int count = rect.Width();
    float* out = result.Row(y - originY) + (rect.Left - originX);
    // The residual smoothing is the starting value that the weighted layers are added to.
    std::copy(input.Row(y) + rect.Left, input.Row(y) + rect.Right + 1, out);
    for (int n = 0; n < kLayerCount; ++n) {
      if (!layers[n]) continue;
      const float w = static_cast<float>(weights[n]);
      const float* src = layers[n]->Row(y - originY) + (rect.Left - originX);
      for (int x = 0; x < count; ++x) out[x] += w * src[x];
    }
  });
}

void PrepareWaveletInput(const std::array<T2dArrays, 3>& stack, const WaveletInputMode& mode,
                         std::array<T2dArrays*, 3> input, int width, int height,
                         const PlaneRect& rect) {
  if (rect.Empty()) return;
  // A shifted row outside the image adds nothing, and the cleared row then stays 0.
  auto addShifted = [&](T2dArrays& dst, const T2dArrays& src, float weight, int sx, int sy, int y) {
    const int ys = y + sy;
    if (ys < 0 || ys >= height) return;
    AddShiftedRow(dst.Row(y), src.Row(ys), weight, sx, rect.Left, rect.Right, width);
  };
  auto clearRow = [&](T2dArrays& plane, int y) {
    std::fill(plane.Row(y) + rect.Left, plane.Row(y) + rect.Right + 1, 0.f);
  };
  auto copyRow = [&](T2dArrays& dst, const T2dArrays& src, int y) {
    std::copy(src.Row(y) + rect.Left, src.Row(y) + rect.Right + 1, dst.Row(y) + rect.Left);
  };
  ForRows(rect.Top, rect.Bottom, rect.Width(), [&](int y) {
    T2dArrays& green = *input[1];
    // Mono mode fills only plane 1; planes 0 and 2 are left as they were.
    if (!mode.Colour) {
      copyRow(green, stack[1], y);
    } else if (!mode.Lrgb) {
      copyRow(green, stack[1], y);
      clearRow(*input[0], y);
      clearRow(*input[2], y);
      addShifted(*input[0], stack[0], 1.f, mode.RedShiftX, mode.RedShiftY, y);
      addShifted(*input[2], stack[2], 1.f, mode.BlueShiftX, mode.BlueShiftY, y);
    } else if (mode.Luminance) {
      copyRow(green, *mode.Luminance, y);
    } else {
      clearRow(green, y);
      addShifted(green, stack[1], mode.WeightG, 0, 0, y);
      addShifted(green, stack[0], mode.WeightR, mode.RedShiftX, mode.RedShiftY, y);
      addShifted(green, stack[2], mode.WeightB, mode.BlueShiftX, mode.BlueShiftY, y);
    }
  });
}

}  // namespace kalvinor
