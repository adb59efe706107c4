// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/quality_pixels.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "common/parallel.h"

namespace kalvinor {

// Bitmap24 rows hold blue, green and red bytes, so p[2] is red. The output is packed at w floats
// per row, whatever the bitmap's stride.
void WindowSamples(const Bitmap24& window, const WindowSampling& sampling,
                   std::vector<float>& out) {
  const int w = window.Width(), h = window.Height();
  out.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = window.Row(y);
    float* o = out.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x, p += 3) {
      o[x] = sampling.Colour
                 ? p[2] * sampling.WeightR + p[1] * sampling.WeightG + p[0] * sampling.WeightB
                 : static_cast<float>(p[1]);
    }
  }
}

namespace {

// Weights of the source cells that fall into each destination cell of a 1-D reduction from
// `from` to `to` cells: destination i covers source interval [i * from / to, (i + 1) * from / to).
struct Footprint {
  int first;
  int last;
  std::vector<double> weights;  // one per source cell first..last
};

// Each destination cell's weights sum to 1, so the reduction averages. For from 5 and to 2 (step
// 2.5), cell 0 takes sources 0..2 with 0.4, 0.4 and 0.2, and cell 1 takes sources 2..4 with 0.2,
// 0.4 and 0.4. The min with from − 1 keeps a rounded-up end from indexing past the source.
std::vector<Footprint> Footprints(int from, int to) {
  std::vector<Footprint> result(static_cast<size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double start = i * step, end = (i + 1) * step;
    Footprint& f = result[static_cast<size_t>(i)];
    f.first = static_cast<int>(start);
    f.last = std::min(from - 1, static_cast<int>(std::ceil(end)) - 1);
    for (int s = f.first; s <= f.last; ++s) {
      f.weights.push_back((std::min<double>(end, s + 1) - std::max<double>(start, s)) / step);
    }
  }
  return result;
}

// The footprints of a reduction, made once per pair of sizes and thread (every frame of a run
// shrinks the same window to the same sides).
const std::vector<Footprint>& CachedFootprints(int from, int to) {
  // Each thread has its own map, so the parallel reductions never share it. Entries are never
  // removed.
  thread_local std::map<std::pair<int, int>, std::vector<Footprint>> cache;
  auto& entry = cache[{from, to}];
  if (entry.empty()) entry = Footprints(from, to);
  return entry;
}

}  // namespace

// The reduction is separable. The horizontal pass reduces each of the h rows to side doubles, then
// the vertical pass adds weighted reduced rows into out.
void ShrinkPlane(const std::vector<float>& source, int w, int h, int side,
                 std::vector<float>& out) {
  const auto& across = CachedFootprints(w, side);
  const auto& down = CachedFootprints(h, side);
  // This per-thread scratch keeps its allocation between frames.
  thread_local std::vector<double> rows;
  rows.resize(static_cast<size_t>(side) * h);
  for (int y = 0; y < h; ++y) {
    const float* src = source.data() + static_cast<size_t>(y) * w;
    for (int i = 0; i < side; ++i) {
      const Footprint& f = across[static_cast<size_t>(i)];
      double sum = 0;
      for (int s = f.first; s <= f.last; ++s)
        sum += f.weights[static_cast<size_t>(s - f.first)] * src[s];
      rows[static_cast<size_t>(y) * side + i] = sum;
    }
  }
  // Zeroed because the vertical pass only accumulates.
  out.assign(static_cast<size_t>(side) * side, 0.f);
  for (int j = 0; j < side; ++j) {
    const Footprint& f = down[static_cast<size_t>(j)];
    for (int s = f.first; s <= f.last; ++s) {
      const double weight = f.weights[static_cast<size_t>(s - f.first)];
      for (int i = 0; i < side; ++i) {
        out[static_cast<size_t>(j) * side + i] +=
            static_cast<float>(weight * rows[static_cast<size_t>(s) * side + i]);
      }
    }
  }
}

double LocalContrastQuality(const float* centred, int n, float mean) {
  constexpr int kBlock = 8;
  double deviation = 0;
  // Only whole 8 × 8 blocks are visited. Since n is a multiple of 8 they cover every cell, and the
  // divisor is always n × n.
  for (int by = 0; by + kBlock <= n; by += kBlock) {
    for (int bx = 0; bx + kBlock <= n; bx += kBlock) {
      double sum = 0;
      for (int y = by; y < by + kBlock; ++y) {
        for (int x = bx; x < bx + kBlock; ++x) sum += centred[static_cast<size_t>(y) * n + x];
      }
      const double blockMean = sum / (kBlock * kBlock);
      for (int y = by; y < by + kBlock; ++y) {
        for (int x = bx; x < bx + kBlock; ++x)
          deviation += std::fabs(centred[static_cast<size_t>(y) * n + x] - blockMean);
      }
    }
  }
  const double cells = static_cast<double>(n) * n;
  // A mean of 0.5 still divides by 1, and n = 0 gives 0.
  return cells > 0 ? deviation / cells / std::max(1.0, static_cast<double>(mean)) : 0.0;
}

double DeviationQuality(const float* centred, int n) {
  const size_t cells = static_cast<size_t>(n) * n;
  if (cells < 2) return 0.0;
  double sum = 0;
  for (size_t i = 0; i < cells; ++i) sum += centred[i];
  // The average is recomputed because the plane's mean need not be exactly zero after the float
  // subtraction.
  const double average = sum / static_cast<double>(cells);
  double squares = 0;
  for (size_t i = 0; i < cells; ++i) squares += (centred[i] - average) * (centred[i] - average);
  // Divides by cells − 1; fewer than two cells returned 0 above.
  return std::sqrt(squares / static_cast<double>(cells - 1));
}

double GradientWeight(int order, const std::array<double, 3>& weights) {
  double w = 0;
  // With Pix {0, 1, 1}, order 1 gives 0, order 2 gives 1, and orders 3 to 5 give 2.
  for (int i = 0; i < std::min(order, 3); ++i) w += weights[static_cast<size_t>(i)];
  return w;
}

double GradientSum(const float* plane, int stride, int n, int order, double weight) {
  const int half = n / 2;
  // 65025 is 255². With weight 1, a cell whose right neighbour differs by 255 and whose lower
  // neighbour is equal adds exactly 1.
  const double scale = weight * weight / 65025.0;
  const auto inRange = [&](int v) {
    // A cell counts only when it and its neighbour lie in the same half of the axis. For n = 64
    // and order 2, the indices used are 0..29 and 32..61.
    return (v >= 0 && v < half - order) || (v >= half && v < n - order);
  };
  double sum = 0;
  for (int y = 0; y < n - order; ++y) {
    if (!inRange(y)) continue;
    const float* row = plane + static_cast<size_t>(y) * stride;
    const float* below = row + static_cast<size_t>(order) * stride;
    for (int x = 0; x < n - order; ++x) {
      if (!inRange(x)) continue;
      const double dx = row[x] - row[x + order];
      const double dy = row[x] - below[x];
      sum += dx * dx + dy * dy;
    }
  }
  return sum * scale;
}

double GradientQuality(const float* centred, int n, const Bitmap24& window,
                       const WindowSampling& sampling, int order, double weight,
                       std::vector<float>& samples, std::array<std::vector<float>, 3>& shrunk) {
  // Differences do not see the subtracted mean, so the centred window serves as it is.
  double q = GradientSum(centred, n, n, order, weight);
  // Without a window bitmap only the full-resolution term is returned.
  if (window.Empty()) return q;
  WindowSamples(window, sampling, samples);
  // The three reductions are independent; their terms are added in order, as one thread would.
  std::array<double, 3> terms{};
  ParallelFor(3, 1, [&](int begin, int end) {
    // The chunk [begin, end) maps to k = begin + 1..end, so the range [0, 3) covers k 1..3. Each k
    // writes only its own plane and term slot.
    for (int k = begin + 1; k <= end; ++k) {
      // For n = 64 the sides are 32, 21 and 16.
      const int side = n / (k + 1);
      std::vector<float>& plane = shrunk[static_cast<size_t>(k - 1)];
      ShrinkPlane(samples, window.Width(), window.Height(), side, plane);
      // The shrunk plane is packed, so its stride equals its side.
      terms[static_cast<size_t>(k - 1)] = GradientSum(plane.data(), side, side, order, weight);
    }
  });
  // The terms are added in a fixed order after the parallel part, so the result does not depend on
  // thread scheduling.
  for (const double term : terms) q += term;
  return q;
}

}  // namespace kalvinor
