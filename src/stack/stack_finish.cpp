// SPDX-License-Identifier: GPL-3.0-or-later
#include "stack/stack_finish.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvinor {

namespace {

// The smallest power of two 2^k (k >= 0) not below |v|, with the sign of v.
float SignedPowerOfTwo(float v) {
  // Doubles from 1 until |v| is reached or p passes 1e38. So -300 gives -512, 0.3 gives 1, and 0
  // gives 1.
  double p = 1;
  while (p < std::fabs(v) && p < 1e38) p *= 2;
  return static_cast<float>(v < 0 ? -p : p);
}

// The native range of unstretched integer samples: unsigned when nothing is negative, else
// signed, widened to hold the data at both ends.
ValueRange NativeRange(ValueRange data, double unsignedMax, double signedMin, double signedMax) {
  // Example with 16 bits: a minimum of 0 gives 0..65535. A minimum of -5 with a maximum of 40000
  // gives -32768..65535, and with a maximum of 30000 gives -32768..32767.
  if (data.min >= 0) return {0.f, static_cast<float>(unsignedMax)};
  return {static_cast<float>(signedMin),
          static_cast<float>(data.max > signedMax ? unsignedMax : signedMax)};
}

}  // namespace

ValueRange NormaliseStack(StackPlanes& planes, int width, int height, bool colour) {
  ValueRange data{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  const auto normalise = [&](T2dArrays& sumPlane, const T2dArrays& weightPlane, bool inRange) {
    for (int y = 0; y < height; ++y) {
      float* sum = sumPlane.Row(y);
      const float* wt = weightPlane.Row(y);
      for (int x = 0; x < width; ++x) {
        // Weights at or below 1e-10 count as 1, so a pixel no frame touched keeps its sum.
        sum[x] *= 1.0f / (wt[x] <= 1e-10f ? 1.0f : wt[x]);
        if (inRange) {
          data.min = std::min(data.min, sum[x]);
          data.max = std::max(data.max, sum[x]);
        }
      }
    }
  };
  // Colour divides channels 0..2; mono divides only channel 1.
  for (int c = colour ? 0 : 1; c <= (colour ? 2 : 1); ++c)
    normalise((*planes.sum)[c], *planes.weight[c], true);
  // FloatSum is divided only when slot 3 has a weight plane, and it never widens the returned
  // range.
  if (planes.floatSum && planes.weight[3]) normalise(*planes.floatSum, *planes.weight[3], false);
  // With no pixels the range would still be +inf..-inf, so it becomes 0..0.
  if (data.min > data.max) data = {0, 0};
  return data;
}

ValueRange StackRange(ValueRange data, const RangeSettings& s) {
  // A histogram stretch outside calibration mode keeps the data range itself. Every later case
  // uses a fixed or power-of-two range.
  if (s.histostretch && !s.calibrationMode) return data;
  if (!s.realSamples) return {0, 255};
  if (s.bitDepth <= 8) return {0, 255};
  if (s.stretched)
    return {data.min >= 0 ? 0.f : SignedPowerOfTwo(data.min), SignedPowerOfTwo(data.max)};
  if (s.bitDepth == 16) return NativeRange(data, 65535, -32768, 32767);
  // Any depth above 8 bits that is not 16 is treated as 32-bit.
  return NativeRange(data, 4294967295.0, -2147483648.0, 2147483647.0);
}

void MapStackToOutput(const StackPlanes& planes, int width, int height, bool colour,
                      ValueRange range, Bitmap24& image, TTIFFBitMap& hiBit, StackStatistics& stats,
                      std::array<float, 1001>& histogram) {
  image.Resize(width, height);
  // hiBit is reallocated only when it is missing or of another size.
  if (!hiBit.Allocated() || hiBit.Width() != width || hiBit.Height() != height)
    hiBit.Allocate(width, height);
  histogram.fill(0);
  // Maps the range onto 0..255; the 1e-6 keeps a zero-width range from dividing by zero.
  const float scale = 255.0f / (range.max - range.min + 1e-6f);
  double sumR = 0, sumG = 0, sumB = 0, sumL = 0, sumLog = 0;
  double minL = std::numeric_limits<double>::infinity(), maxL = 0;
  const auto& sums = *planes.sum;
  for (int y = 0; y < height; ++y) {
    // Mono reads channel 1 for all three outputs.
    const float* rows[3] = {sums[colour ? 0 : 1].Row(y), sums[1].Row(y),
                            sums[colour ? 2 : 1].Row(y)};
    uint8_t* bgr = image.Row(y);
    uint16_t* rgb = hiBit.Row(y);
    for (int x = 0; x < width; ++x) {
      float scaled[3];
      for (int c = 0; c < 3; ++c) {
        // Clamped before anything reads it: no value outside 0..255 reaches the histogram.
        scaled[c] = std::clamp((rows[c][x] - range.min) * scale, 0.0f, 255.0f);
        // hiBit is stored in RGB order while the bitmap is stored in BGR (index 2 - c).
        rgb[3 * x + c] = static_cast<uint16_t>(
            std::clamp(std::nearbyint(scaled[c] * kHiBitPerByte), 0.0f, 65535.0f));
        bgr[3 * x + 2 - c] = static_cast<uint8_t>(std::nearbyint(scaled[c]));
      }
      const double lum = 0.2126 * scaled[0] + 0.7152 * scaled[1] + 0.0722 * scaled[2];
      sumR += scaled[0];
      sumG += scaled[1];
      sumB += scaled[2];
      sumL += lum;
      // Only positive luminance enters the log sum and the minimum, but dark pixels still count in
      // the divisor below.
      if (lum > 0) {
        sumLog += std::log10(lum);
        minL = std::min(minL, lum);
        maxL = std::max(maxL, lum);
      }
      // 1001 bins over 0..255: a luminance of 255 goes to bin 1000 and 127.5 to bin 500.
      histogram[static_cast<int>(std::nearbyint(std::min(lum, 255.0) / 255.0 * 1000.0))] += 1;
    }
  }
  const double pixels = std::max(1.0, double(width) * height);
  stats.MeanRed = sumR / pixels / 255.0;
  stats.MeanGreen = sumG / pixels / 255.0;
  stats.MeanBlue = sumB / pixels / 255.0;
  stats.MeanLum = sumL / pixels / 255.0;
  // The log mean of the positive pixels, divided over all pixels, so dark pixels pull it toward 1.
  stats.LogMeanLum = std::pow(10.0, sumLog / pixels);
  stats.MinLum = std::isfinite(minL) ? minL : 0.0;
  stats.MaxLum = maxL;
}

std::array<float, 1001> EqualizeTable(const std::array<float, 1001>& histogram, double pixels) {
  std::array<double, 1001> bins;
  std::copy(histogram.begin(), histogram.end(), bins.begin());
  // Clipping stops once a round removes no more than 2.5% of the pixel count. The removed excess
  // is not redistributed.
  const double limit = 0.025 * pixels;
  // Each round that goes on removes more than `limit`, so the rounds end.
  for (;;) {
    double total = 0;
    for (double b : bins) total += b;
    // Each round clips at 1% of the total that remains after the previous round.
    const double clip = 0.01 * total;
    double excess = 0;
    for (double& b : bins)
      if (b > clip) {
        excess += b - clip;
        b = clip;
      }
    if (excess <= limit) break;
  }
  for (size_t k = 1; k < bins.size(); ++k) bins[k] += bins[k - 1];
  std::array<float, 1001> table{};
  const double last = bins.back();
  // An all-zero histogram gives an all-zero table.
  if (last <= 0) return table;
  // The cumulative counts are scaled so that the last bin maps to 255.
  for (size_t k = 0; k < bins.size(); ++k) table[k] = static_cast<float>(bins[k] / last * 255.0);
  return table;
}

}  // namespace kalvinor
