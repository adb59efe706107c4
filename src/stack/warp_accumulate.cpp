// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/warp_accumulate.h"

#include <algorithm>
#include <cmath>

#include "common/parallel.h"
#include "stack/plane_adder.h"
#include "stack/stack_selection.h"
#include "stack/subpixel_shift.h"

namespace kalvinor {

namespace {

// A pixel whose field weight is below this is skipped, so the frame adds nothing there.
constexpr float kTraceWeight = 0.02f;

}  // namespace

// Phases run from 0 to kPhases inclusive, so rounding a fraction near 1 up to index kPhases still
// stays in the table; e.g. a fraction of 0.999 gives 0.999 × 128 + 0.5 = 128.37, which truncates
// to entry 128.
WarpStacker::WarpStacker() : kernel_(kPhases + 1) {
  for (int i = 0; i <= kPhases; ++i) kernel_[i] = ShiftWeights(double(i) / kPhases);
}

bool WarpStacker::Add(const StackFrame& frame, FrameShift shift, FrameShift offset, float weight,
                      const WarpField& field, const AccumulateSettings& settings,
                      StackPlanes& planes) {
  int width = 0, height = 0;
  // Zero channels means the frame's samples could not be copied, so Add returns false before any
  // plane is touched.
  const int channels = CopyFramePixels(frame, settings, pixels_, width, height);
  FrameTargets targets;
  if (channels == 0 || !ResolveTargets(frame, settings, planes, targets)) return false;
  const AccumulateSettings& s = targets.settings;
  // The samples are already the value (real) or mixed to it (mono): they enter unmixed.
  const PlaneAdder adder(planes, targets.channel, s.colour, {0, 1, 0});
  const int e = std::max(0, s.edgeWidth) + std::max(0, s.inset) + (s.expand ? 1 : 0);
  const float left = float(e), right = float(width - 1 - e), top = float(e),
              bottom = float(height - 1 - e);
  // The integer and fractional parts of the frame shift are summed once here, so each pixel only
  // adds the field's local displacement.
  const double baseX = shift.x + shift.fx, baseY = shift.y + shift.fy;
  const size_t stride = size_t(width) * channels;
  // Each output pixel is read and added once per frame, so bands of rows write disjoint sums.
  ParallelFor(s.canvasHeight, BandGrain(s.canvasHeight), [&](int rowBegin, int rowEnd) {
    std::array<float, 3> value{};
    for (int ty = rowBegin; ty < rowEnd; ++ty) {
      // The offset moves the canvas into reference coordinates. The field is sampled there, and
      // the same coordinates start the source position.
      const int a = ty - offset.y;  // output row in reference coordinates
      for (int tx = 0; tx < s.canvasWidth; ++tx) {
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
        // The nearest tabulated phase stands in for the exact fraction, an error of at most 1/256
        // pixel per axis.
        const auto& kx = kernel_[static_cast<int>((sx - ix) * kPhases + 0.5)];
        const auto& ky = kernel_[static_cast<int>((sy - iy) * kPhases + 0.5)];
        // The taps span ix − 2 .. ix + 3 and iy − 2 .. iy + 3. When all lie inside the frame, the
        // fast paths can read without clamping.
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
          // Near the frame border each tap is clamped to the nearest edge pixel, the same rule
          // FrameResampler uses.
          value.fill(0);
          for (int v = 0; v < 6; ++v) {
            const float* src =
                pixels_.data() + size_t(std::clamp(iy + v - 2, 0, height - 1)) * stride;
            std::array<float, 3> across{};
            for (int u = 0; u < 6; ++u) {
              const float* px = src + std::clamp(ix + u - 2, 0, width - 1) * channels;
              for (int c = 0; c < channels; ++c) across[c] += kx[u] * px[c];
            }
            for (int c = 0; c < channels; ++c) value[c] += ky[v] * across[c];
          }
        }
        // A mono value is repeated into all three colour components before it is added.
        adder.Add(
            tx, ty,
            channels == 1 ? Rgb{value[0], value[0], value[0]} : Rgb{value[0], value[1], value[2]},
            w);
      }
    }
  });
  return true;
}

bool FramePointWarps(const FrameRecord& rec, std::span<const AlignPoint> points,
                     std::span<const int> entries, const StackOptions& options,
                     std::vector<PointWarp>& warps) {
  // Entry 0 holds the frame's global shift, and every point's shift is measured relative to it.
  const AlignEntry& global = rec.Entries[0];
  warps.assign(points.size(), {});
  bool kept = false;
  // Only the pairs present in both spans are filled. Any extra points keep the default PointWarp:
  // invalid, not included, weight 1.
  for (size_t i = 0; i < points.size() && i < entries.size(); ++i) {
    const int p = entries[i];
    const AlignEntry& e = rec.Entries[p];
    PointWarp& w = warps[i];
    w.dx = (e.X + e.XF) - (global.X + global.XF);
    w.dy = (e.Y + e.YF) - (global.Y + global.YF);
    w.valid = DifferenceMeasured(e.D);
    w.included = PointPassesCuts(e, options.Points[p], options.PointQualityCutOn);
    // Without quality weighting the weight stays at the default of 1.
    if (options.QualityWeighted_Checked) w.weight = QualityWeight(e.Q, points[i].PointBestQuality);
    kept = kept || w.included;
  }
  // Outlier rejection runs only when some point keeps the frame. Otherwise the function returns
  // false with the warps left as measured.
  if (kept) RejectOutlierWarps(points, warps, kOutlierShift);
  return kept;
}

}  // namespace kalvinor
