// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/fine_grid.h"

#include <algorithm>
#include <cmath>

#include "common/limits.h"
#include "common/parallel.h"
#include "stack/frame_rows.h"

namespace kalvinor {

// Rounds side × factor to the nearest whole pixel and clamps it to 1..kMaxFrameSize. For example,
// side 641 and factor 1.5 give 961.5, which rounds to 962; a zero side still gives 1.
int FineGridSide(int side, double factor) {
  return std::clamp(static_cast<int>(std::lround(side * factor)), 1, kMaxFrameSize);
}

// The axis is reset first, so a frame that reaches no output pixel leaves count 0 and start {0}.
// Otherwise, for each covered output pixel, taps are appended and start gets one more entry, so
// start always holds count + 1 offsets.
void FillAxisTaps(const FineGrid& grid, int sourceFirst, int sourceLast, double shift,
                  double offset, int outSize, AxisTaps& axis) {
  axis.first = 0;
  axis.count = 0;
  axis.start.assign(1, 0);
  axis.taps.clear();
  axis.total.clear();
  // An empty readable range, or no canvas, leaves the axis empty; Add then adds nothing for this
  // frame.
  if (sourceFirst > sourceLast || outSize <= 0) return;
  const double f = grid.factor;
  // Output pixel o spans [o, o + 1) in output coordinates.
  const auto toOutput = [&](double q) { return (q - shift + offset + 0.5) * f; };
  const auto toFrame = [&](double u) { return u / f - 0.5 - offset + shift; };
  int first = 0, last = -1;
  if (grid.kind == FineGrid::Kind::Drizzle) {
    // A drop of sample j spans [j − half, j + half]. With factor 2, pixfrac 0.8 and samples 0..9,
    // the drops span output 0.2..19.8, so output pixels 0..19 are reached.
    const double half = 0.5 * grid.pixfrac;
    first = static_cast<int>(std::floor(toOutput(sourceFirst - half)));
    last = static_cast<int>(std::ceil(toOutput(sourceLast + half))) - 1;
  } else {
    // Covered where the output centre falls on a readable sample, as the whole-pixel stack.
    first = static_cast<int>(std::ceil(toOutput(sourceFirst - 0.5) - 0.5));
    last = static_cast<int>(std::ceil(toOutput(sourceLast + 0.5) - 0.5)) - 1;
  }
  // The range is clipped to the canvas; if nothing remains, count stays 0.
  first = std::max(first, 0);
  last = std::min(last, outSize - 1);
  if (first > last) return;
  axis.first = first;
  axis.count = last - first + 1;
  // The kernel is used only on the resampling path.
  const ResampleFilter& filter = ResampleFilters()[size_t(grid.filter)];
  for (int o = first; o <= last; ++o) {
    float total = 0;
    const size_t begin = axis.taps.size();
    if (grid.kind == FineGrid::Kind::Drizzle) {
      // Output pixel o spans frame [lo, hi]. Each drop that overlaps it gives a share equal to the
      // overlap length, measured in output pixel lengths. With factor 2, a drop covering the whole
      // output pixel gives 0.5 × 2 = 1.
      const double lo = toFrame(o), hi = toFrame(o + 1), half = 0.5 * grid.pixfrac;
      const int j0 = std::max(sourceFirst, static_cast<int>(std::floor(lo - half)));
      const int j1 = std::min(sourceLast, static_cast<int>(std::ceil(hi + half)));
      for (int j = j0; j <= j1; ++j) {
        const double overlap = std::min(hi, j + half) - std::max(lo, j - half);
        if (overlap <= 0) continue;
        const float share = static_cast<float>(overlap * f);  // in output pixel lengths
        axis.taps.push_back({j, share});
        total += share;
      }
    } else {
      // q is the frame coordinate of this output pixel's centre, and taps run over the kernel's
      // support around it.
      const double q = toFrame(o + 0.5);
      const int j0 = static_cast<int>(std::ceil(q - filter.support));
      const int j1 = static_cast<int>(std::floor(q + filter.support));
      for (int j = j0; j <= j1; ++j) {
        const float w = filter.kernel(static_cast<float>(q - j));
        if (w == 0.f) continue;
        // Positions beyond the readable range repeat the edge sample, so one source can appear in
        // several taps.
        axis.taps.push_back({std::clamp(j, sourceFirst, sourceLast), w});
        total += w;
      }
      // The weights are normalised to sum to 1 unless they total zero. total is then set to 1, so
      // a resampled pixel always counts fully towards its weight.
      if (total != 0.f)
        for (size_t t = begin; t < axis.taps.size(); ++t) axis.taps[t].weight /= total;
      total = 1;
    }
    axis.start.push_back(static_cast<int>(axis.taps.size()));
    axis.total.push_back(total);
  }
}

namespace {

// The frame samples a frame may give up: all but its edge width (and, on an expanded canvas,
// its outermost pixel), as the whole-pixel stack.
void ReadableSpan(int size, const AccumulateSettings& s, int& first, int& last) {
  // Negative settings count as 0. For example, size 640 with edgeWidth 4 and an expanded canvas
  // gives e = 5, so samples 5..634 are readable. A size of 2e or less gives first > last, an empty
  // range.
  const int e = std::max(0, s.edgeWidth) + std::max(0, s.inset) + (s.expand ? 1 : 0);
  first = e;
  last = size - 1 - e;
}

}  // namespace

// The frame is added in two separable passes. First, each frame row that some output row needs is
// gathered along x into across_. Then each output row combines those gathered rows along y and
// adds value × weight and coverage × weight to the planes.
bool FineGridStacker::Add(const StackFrame& frame, FrameShift shift, FrameShift offset,
                          float weight, const AccumulateSettings& settings, StackPlanes& planes) {
  int width = 0, height = 0;
  if (!FrameSize(frame, width, height)) return false;
  FrameTargets targets;
  if (!ResolveTargets(frame, settings, planes, targets)) return false;
  const AccumulateSettings& s = targets.settings;
  const int channel = targets.channel;
  int x0, x1, y0, y1;
  ReadableSpan(width, s, x0, x1);
  ReadableSpan(height, s, y0, y1);
  // The whole and fractional shifts are summed. The canvas offset enters toOutput, so the taps
  // already sit on canvas columns and rows.
  FillAxisTaps(grid_, x0, x1, shift.x + double(shift.fx), offset.x, s.canvasWidth, columns_);
  FillAxisTaps(grid_, y0, y1, shift.y + double(shift.fy), offset.y, s.canvasHeight, rows_);
  if (columns_.count == 0 || rows_.count == 0) return true;

  // Three channels only for a colour run that targets no single channel; otherwise one value per
  // pixel.
  const int c = channel < 0 && s.colour ? 3 : 1;
  const int nx = columns_.count;
  // The frame rows the output rows read.
  const auto [lowest, highest] = std::minmax_element(
      rows_.taps.begin(), rows_.taps.end(),
      [](const AxisTaps::Tap& a, const AxisTaps::Tap& b) { return a.source < b.source; });
  const int r0 = lowest->source, r1 = highest->source;
  across_.resize(size_t(r1 - r0 + 1) * nx * c);
  // Plain names: clang 14 lets no lambda capture a structured binding.
  const float mr = s.lrgb[0], mg = s.lrgb[1], mb = s.lrgb[2];
  // Both passes go in bands of rows, each band with its own frame row, calibrated row and
  // output row; the output rows need every frame row gathered first.
  const int readGrain = FrameBandRows(r1 - r0 + 1, width);
  const int readBands = (r1 - r0 + readGrain) / readGrain;
  const size_t frameRow = size_t(width) * c, calibratedRow = FrameRowFloats(frame, s);
  // The buffers only grow, so later frames of the same size allocate nothing.
  if (row_.size() < frameRow * readBands) row_.resize(frameRow * readBands);
  std::vector<float> own;
  std::vector<float>& calibrated = s.calibratedRow ? *s.calibratedRow : own;
  if (calibrated.size() < calibratedRow * readBands) calibrated.resize(calibratedRow * readBands);
  WithFrameRowReaders(frame, s, [&](const auto& readerFor) {
    ParallelFor(r1 - r0 + 1, readGrain, [&](int first, int end) {
      const int band = first / readGrain;
      const auto rowOf = readerFor(calibrated.data() + calibratedRow * band);
      float* row = row_.data() + frameRow * band;
      for (int y = r0 + first; y < r0 + end; ++y) {
        const auto src = rowOf(y);
        // Only columns x0..x1 are filled, and the column taps reference only those columns.
        for (int x = x0; x <= x1; ++x) {
          const Rgb v = src(x);
          if (c == 3) {
            row[3 * x] = v.r;
            row[3 * x + 1] = v.g;
            row[3 * x + 2] = v.b;
          } else {
            // Mono mixes the three channels by the LRGB weights.
            row[x] = channel >= 0 ? v.g : v.r * mr + v.g * mg + v.b * mb;
          }
        }
        float* out = across_.data() + size_t(y - r0) * nx * c;
        for (int k = 0; k < nx; ++k)
          for (int ch = 0; ch < c; ++ch) {
            float sum = 0;
            for (int t = columns_.start[k]; t < columns_.start[k + 1]; ++t)
              sum += columns_.taps[t].weight * row[columns_.taps[t].source * c + ch];
            out[k * c + ch] = sum;
          }
      }
    });
  });

  const int addGrain = FrameBandRows(rows_.count, nx);
  const size_t outRow = size_t(nx) * c;
  if (out_.size() < outRow * ((rows_.count + addGrain - 1) / addGrain))
    out_.resize(outRow * ((rows_.count + addGrain - 1) / addGrain));
  // tx is the first covered canvas column.
  const int tx = columns_.first;  // the canvas offset is in the taps already
  ParallelFor(rows_.count, addGrain, [&](int first, int end) {
    float* const out = out_.data() + outRow * (first / addGrain);
    for (int k = first; k < end; ++k) {
      // The band's output row is cleared before each output row is summed into it.
      std::fill(out, out + outRow, 0.f);
      for (int t = rows_.start[k]; t < rows_.start[k + 1]; ++t) {
        const float w = rows_.taps[t].weight;
        const float* in = across_.data() + size_t(rows_.taps[t].source - r0) * nx * c;
        for (size_t i = 0; i < outRow; ++i) out[i] += w * in[i];
      }
      const int ty = rows_.first + k;
      // Coverage is separable: column total × row total × frame weight. A drizzle pixel half
      // covered along each axis counts 0.25 × weight.
      const float rowCover = rows_.total[k] * weight;
      const auto addWeight = [&](T2dArrays& plane) {
        float* wt = plane.Row(ty) + tx;
        for (int i = 0; i < nx; ++i) wt[i] += columns_.total[i] * rowCover;
      };
      if (c == 1) {
        // Channel 3 goes to floatSum, channels 0..2 to their own sum plane, and mono to the green
        // sum.
        T2dArrays& sum = channel == 3   ? *planes.floatSum
                         : channel >= 0 ? (*planes.sum)[channel]
                                        : (*planes.sum)[1];
        float* dst = sum.Row(ty) + tx;
        for (int i = 0; i < nx; ++i) dst[i] += out[i] * weight;
        addWeight(*planes.weight[channel >= 0 ? channel : 1]);
        continue;
      }
      for (int ch = 0; ch < 3; ++ch) {
        float* dst = (*planes.sum)[ch].Row(ty) + tx;
        for (int i = 0; i < nx; ++i) dst[i] += out[3 * i + ch] * weight;
      }
      // Colour coverage goes to the green weight plane, and to red or blue only when those are
      // distinct planes, so a shared plane is not counted three times.
      addWeight(*planes.weight[1]);
      // Red and blue keep weights of their own when a channel-split series shares the stack.
      for (int ch : {0, 2})
        if (planes.weight[ch] != planes.weight[1]) addWeight(*planes.weight[ch]);
    }
  });
  return true;
}

}  // namespace kalvinor
