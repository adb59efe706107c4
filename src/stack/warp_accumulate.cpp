// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/warp_accumulate.h"

#include <algorithm>
#include <cmath>

#include "stack/stack_selection.h"
#include "stack/subpixel_shift.h"

namespace kalvinor {

namespace {

constexpr float kTraceWeight = 0.02f;

}  // namespace

WarpStacker::WarpStacker() : kernel_(kPhases + 1) {
  for (int i = 0; i <= kPhases; ++i) kernel_[i] = ShiftWeights(double(i) / kPhases);
}

bool WarpStacker::Add(const StackFrame& frame, FrameShift shift, FrameShift offset, float weight,
                      const WarpField& field, const AccumulateSettings& s, StackPlanes& planes) {
  int width = 0, height = 0;
  const int channels = CopyFramePixels(frame, s, pixels_, width, height);
  if (channels == 0 || !planes.sum) return false;
  const int channel = frame.kind == SampleKind::Real && s.colour ? frame.channel : -1;
  if (channel > 3 || (channel == 3 && !planes.floatSum)) return false;
  // Where each value goes: one plane (a channel of a split series, or the mono stack) or three.
  std::array<T2dArrays*, 3> sums{};
  std::array<T2dArrays*, 3> weights{};
  int targets = 1;
  if (channel >= 0) {
    sums[0] = channel == 3 ? planes.floatSum : &(*planes.sum)[channel];
    weights[0] = planes.weight[channel];
  } else if (!s.colour) {
    sums[0] = &(*planes.sum)[1];
    weights[0] = planes.weight[1];
  } else {
    targets = 3;
    for (int c = 0; c < 3; ++c) {
      sums[c] = &(*planes.sum)[c];
      weights[c] = planes.weight[c];
    }
  }
  int canvasWidth = s.canvasWidth, canvasHeight = s.canvasHeight;
  for (int t = 0; t < targets; ++t) {
    if (!sums[t] || !weights[t]) return false;
    canvasWidth = std::min({canvasWidth, sums[t]->Columns(), weights[t]->Columns()});
    canvasHeight = std::min({canvasHeight, sums[t]->Rows(), weights[t]->Rows()});
  }
  // Weight planes shared by several channels are counted once.
  std::array<bool, 3> ownWeight{true, weights[1] != weights[0], weights[2] != weights[0] && weights[2] != weights[1]};
  const int e = std::max(0, s.edgeWidth) + std::max(0, s.inset) + (s.expand ? 1 : 0);
  const float left = float(e), right = float(width - 1 - e), top = float(e), bottom = float(height - 1 - e);
  const double baseX = shift.x + shift.fx, baseY = shift.y + shift.fy;
  const size_t stride = size_t(width) * channels;
  std::array<float, 3> value{};
  for (int ty = 0; ty < canvasHeight; ++ty) {
    const int a = ty - offset.y;  // output row in reference coordinates
    for (int tx = 0; tx < canvasWidth; ++tx) {
      const int i = tx - offset.x;
      const WarpField::Sample d = field.At(float(i), float(a));
      // Where the points that keep this frame are far away its share is a trace: leaving it
      // out costs nothing measurable and spares most of the work for frames few points keep.
      if (d.weight < kTraceWeight) continue;
      const float w = weight * d.weight;
      if (w <= 0) continue;
      const double sx = i + baseX + d.dx, sy = a + baseY + d.dy;
      if (sx < left || sx > right || sy < top || sy > bottom) continue;
      const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
      const auto& kx = kernel_[static_cast<int>((sx - ix) * kPhases + 0.5)];
      const auto& ky = kernel_[static_cast<int>((sy - iy) * kPhases + 0.5)];
      const bool inside = ix >= 2 && ix + 3 < width && iy >= 2 && iy + 3 < height;
      if (inside && channels == 1) {
        // The common cases: all 36 taps inside the frame.
        const float* src = pixels_.data() + size_t(iy - 2) * stride + (ix - 2);
        float sum = 0;
        for (int v = 0; v < 6; ++v, src += stride)
          sum += ky[v] * (kx[0] * src[0] + kx[1] * src[1] + kx[2] * src[2] + kx[3] * src[3] +
                          kx[4] * src[4] + kx[5] * src[5]);
        value[0] = sum;
      } else if (inside && channels == 3) {
        const float* src = pixels_.data() + size_t(iy - 2) * stride + 3 * (ix - 2);
        value.fill(0);
        for (int v = 0; v < 6; ++v, src += stride) {
          float r = 0, g = 0, b = 0;
          for (int u = 0; u < 6; ++u) {
            r += kx[u] * src[3 * u];
            g += kx[u] * src[3 * u + 1];
            b += kx[u] * src[3 * u + 2];
          }
          value[0] += ky[v] * r;
          value[1] += ky[v] * g;
          value[2] += ky[v] * b;
        }
      } else {
        value.fill(0);
        for (int v = 0; v < 6; ++v) {
          const float* src = pixels_.data() + size_t(std::clamp(iy + v - 2, 0, height - 1)) * stride;
          std::array<float, 3> across{};
          for (int u = 0; u < 6; ++u) {
            const float* px = src + std::clamp(ix + u - 2, 0, width - 1) * channels;
            for (int c = 0; c < channels; ++c) across[c] += kx[u] * px[c];
          }
          for (int c = 0; c < channels; ++c) value[c] += ky[v] * across[c];
        }
      }
      for (int t = 0; t < targets; ++t) {
        sums[t]->Row(ty)[tx] += value[channels == 1 ? 0 : t] * w;
        if (ownWeight[t]) weights[t]->Row(ty)[tx] += w;
      }
    }
  }
  return true;
}

bool FramePointWarps(const FrameRecord& rec, std::span<const AlignPoint> points,
                     std::span<const int> entries, const StackOptions& options,
                     std::vector<PointWarp>& warps) {
  const AlignEntry& global = rec.Entries[0];
  warps.assign(points.size(), {});
  bool kept = false;
  for (size_t i = 0; i < points.size() && i < entries.size(); ++i) {
    const int p = entries[i];
    const AlignEntry& e = rec.Entries[p];
    PointWarp& w = warps[i];
    w.dx = (e.X + e.XF) - (global.X + global.XF);
    w.dy = (e.Y + e.YF) - (global.Y + global.YF);
    w.valid = DifferenceMeasured(e.D);
    w.included = PointPassesCuts(e, options.Points[p], options.PointQualityCutOn);
    kept = kept || w.included;
  }
  if (kept) RejectOutlierWarps(points, warps, kOutlierShift);
  return kept;
}

}  // namespace kalvinor
