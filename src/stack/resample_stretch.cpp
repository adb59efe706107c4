// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/resample_stretch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kalvinor {

namespace {

// Reflects j into 0..n-1 the way the resize mirrors its edges (the left edge sample itself is
// not repeated, the right one is), again until it lands inside: a kernel may reach further
// than a narrow source is wide.
int Mirror(int j, int n) {
  while (j < 0 || j >= n) j = j < 0 ? -j : 2 * n - j - 1;
  return j;
}

uint8_t ToByte(float v) {
  if (v > 255.f) return 255;
  if (v < 0.f) return 0;
  return static_cast<uint8_t>(std::nearbyint(v));
}

}  // namespace

std::vector<std::vector<Contributor>> BuildContributors(int srcLength, int dstLength,
                                                        const ResampleFilter& filter) {
  std::vector<std::vector<Contributor>> lists(static_cast<size_t>(std::max(dstLength, 0)));
  if (srcLength < 1) return lists;
  const float scale = srcLength == 1 || dstLength == 1
                          ? static_cast<float>(dstLength) / static_cast<float>(srcLength)
                          : static_cast<float>(dstLength - 1) / static_cast<float>(srcLength - 1);
  const bool enlarging = scale >= 1.f;
  const float width = enlarging ? filter.support : filter.support / scale;
  for (int i = 0; i < dstLength; ++i) {
    const float centre = static_cast<float>(i) / scale;
    const int first = static_cast<int>(std::floor(centre - width));
    const int last = static_cast<int>(std::ceil(centre + width));
    std::vector<Contributor>& list = lists[static_cast<size_t>(i)];
    list.reserve(static_cast<size_t>(last - first + 1));
    for (int j = first; j <= last; ++j) {
      const float distance = centre - static_cast<float>(j);
      const float weight =
          enlarging ? filter.kernel(distance) : filter.kernel(distance * scale) * scale;
      if (weight != 0.f) list.push_back({Mirror(j, srcLength), weight});
    }
  }
  return lists;
}

Status Stretch(const Bitmap24& source, Bitmap24& destination, const ResampleFilter& filter) {
  if (source.Empty()) return "Source bitmap too small";
  if (destination.Empty()) return {};
  const int w = source.Width(), h = source.Height();
  const int dw = destination.Width(), dh = destination.Height();
  const auto columns = BuildContributors(w, dw, filter);
  const auto rows = BuildContributors(h, dh, filter);

  Bitmap24 across(dw, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = source.Row(y);
    uint8_t* out = across.Row(y);
    for (int i = 0; i < dw; ++i) {
      float b = 0, g = 0, r = 0;
      for (const Contributor& c : columns[static_cast<size_t>(i)]) {
        const uint8_t* p = in + 3 * c.index;
        b += p[0] * c.weight;
        g += p[1] * c.weight;
        r += p[2] * c.weight;
      }
      out[3 * i] = ToByte(b);
      out[3 * i + 1] = ToByte(g);
      out[3 * i + 2] = ToByte(r);
    }
  }
  // Rows are summed whole, so the inner loop runs along contiguous memory.
  std::vector<float> sum(static_cast<size_t>(across.Stride()));
  for (int a = 0; a < dh; ++a) {
    std::fill(sum.begin(), sum.end(), 0.f);
    for (const Contributor& c : rows[static_cast<size_t>(a)]) {
      const uint8_t* in = across.Row(c.index);
      for (size_t x = 0; x < sum.size(); ++x) sum[x] += in[x] * c.weight;
    }
    uint8_t* out = destination.Row(a);
    for (size_t x = 0; x < sum.size(); ++x) out[x] = ToByte(sum[x]);
  }
  return {};
}

}  // namespace kalvinor
