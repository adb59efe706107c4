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

// Rounds a pass's sum to the nearest sample, held to 0..top.
template <class Sample>
Sample Held(float v, float top) {
  if (v > top) return static_cast<Sample>(top);
  if (v < 0.f) return 0;
  return static_cast<Sample>(std::nearbyint(v));
}

// The two passes of the resize over a raster of three samples per pixel: columns first into a
// raster of the destination's width, then rows, each pass rounding to 0..top.
template <class Sample, class SourceRow, class DestinationRow>
void StretchRaster(int w, int h, int dw, int dh, const SourceRow& sourceRow,
                   const DestinationRow& destinationRow, float top, const ResampleFilter& filter) {
  const auto columns = BuildContributors(w, dw, filter);
  const auto rows = BuildContributors(h, dh, filter);
  const size_t stride = static_cast<size_t>(dw) * 3;
  std::vector<Sample> across(stride * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    const Sample* in = sourceRow(y);
    Sample* out = across.data() + stride * static_cast<size_t>(y);
    for (int i = 0; i < dw; ++i)
      for (int k = 0; k < 3; ++k) {
        float sum = 0;
        for (const Contributor& c : columns[static_cast<size_t>(i)])
          sum += in[3 * c.index + k] * c.weight;
        out[3 * i + k] = Held<Sample>(sum, top);
      }
  }
  // Rows are summed whole, so the inner loop runs along contiguous memory.
  std::vector<float> sum(stride);
  for (int a = 0; a < dh; ++a) {
    std::fill(sum.begin(), sum.end(), 0.f);
    for (const Contributor& c : rows[static_cast<size_t>(a)]) {
      const Sample* in = across.data() + stride * static_cast<size_t>(c.index);
      for (size_t x = 0; x < stride; ++x) sum[x] += in[x] * c.weight;
    }
    Sample* out = destinationRow(a);
    for (size_t x = 0; x < stride; ++x) out[x] = Held<Sample>(sum[x], top);
  }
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
  StretchRaster<uint8_t>(
      source.Width(), source.Height(), destination.Width(), destination.Height(),
      [&](int y) { return source.Row(y); }, [&](int y) { return destination.Row(y); }, 255.f,
      filter);
  return {};
}

Status StretchHiBit(const TTIFFBitMap& source, TTIFFBitMap& destination,
                    const ResampleFilter& filter) {
  if (source.Width() <= 0 || source.Height() <= 0) return "Source bitmap too small";
  if (destination.Width() <= 0 || destination.Height() <= 0) return {};
  StretchRaster<uint16_t>(
      source.Width(), source.Height(), destination.Width(), destination.Height(),
      [&](int y) { return source.Row(y); }, [&](int y) { return destination.Row(y); }, 65535.f,
      filter);
  return {};
}

}  // namespace kalvinor
