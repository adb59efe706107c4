// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/render_chain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/parallel.h"

namespace kalvinor {

namespace {

// Round half to even for |value| < 2^51 without a library call: adding 1.5 × 2^52 leaves no
// fraction bits, so the default rounding mode does the rounding (IEEE arithmetic keeps the
// compiler from folding the pair). The chain rounds several times per sample.
inline double RoundSmall(double value) {
  constexpr double kShift = 6755399441055744.0;
  return (value + kShift) - kShift;
}

// Large values only need their side of the clamp, NaN none.
inline double RoundHeld(double value, double low, double high) {
  // A NaN fails value > low and returns low. In ByteOf the limits -1 and 256 lie just outside the
  // byte range, so anything held there still clamps to 0 or 255.
  if (!(value > low)) return low;
  if (value >= high) return high;
  return RoundSmall(value);
}

}  // namespace

uint8_t Clamp255(double rounded) {
  // Rounded inputs of 255 and 256 (the held top of ByteOf) both give 255.
  if (!(rounded > 0)) return 0;
  if (rounded > 254) return 255;
  return static_cast<uint8_t>(rounded);
}

uint8_t ByteOf(double value) {
  // 300 is held at 256 and gives 255; −5 is held at −1 and gives 0; 127.4 gives 127.
  return Clamp255(RoundHeld(value, -1.0, 256.0));
}

uint16_t SampleOf(double value) {
  // Holding the value to 0..65535 before the cast keeps out-of-range values from wrapping in
  // uint16_t.
  return static_cast<uint16_t>(RoundHeld(value * kHiBitPerByte, 0.0, 65535.0));
}

int HistogramIndex(double value) {
  // Values below 0 land in counter 0, and values past the last counter land in counter
  // kHistogramBins − 1.
  return static_cast<int>(RoundHeld(value, 0.0, kHistogramBins - 1.0));
}

// At contrast slider 250 (factor 250 × 0.004 = 1), scale_ maps the stack's range onto 0..30000 of
// the gamma table; the small added term keeps a stack whose RangeMax equals its RangeMin from
// dividing by zero.
MappingChain::MappingChain(const WaveletControls& controls, const RenderTools& tools,
                           const StackedImage& stack)
    : table_(tools.GammaTable.data()),
      rangeMin_(stack.RangeMin),
      scale_(30000.0 * controls.ContrastSlider * 0.004 /
             ((static_cast<double>(stack.RangeMax) - stack.RangeMin) + 0.000001)),
      brightness_(controls.BrightnessSlider * 0.25),
      low_(tools.Stretch.StretchLow),
      span_(tools.Stretch.StretchHigh - tools.Stretch.StretchLow) {
  // Each channel's offset is its balance slider, and every factor starts at 1.
  channels = {Channel{double(controls.RedSlider), 1}, Channel{double(controls.GreenSlider), 1},
              Channel{double(controls.blueslider), 1}};
  // The balanced value b stands for the stack value RangeMin + b / 255 x (RangeMax - RangeMin),
  // which the stack's file maps to value / Peak x 65535.
  if (stack.Peak > 0) {
    // With RangeMin 0 and RangeMax equal to Peak, the offset is 0 and the scale 1, so Sample is
    // SampleOf itself; a Peak of 0 keeps those defaults.
    sampleOffset_ = stack.RangeMin / double(stack.Peak) * 255.0;
    sampleScale_ = (double(stack.RangeMax) - stack.RangeMin) / stack.Peak;
  }
}

uint16_t MappingChain::Sample(double balanced) const {
  return SampleOf(sampleOffset_ + balanced * sampleScale_);
}

double MappingChain::Stretched(float value) const {
  const double f = (value - rangeMin_) * scale_;
  // The index is held inside the gamma table, so a contrast that reaches past the table's end
  // reads its last entry.
  const int index = static_cast<int>(RoundHeld(f, 0.0, kGammaTableSize - 1.0));
  const double u = table_[index] * 255.0 + brightness_;
  // span_ must not be zero; SeparateLimits ensures this before the chain is built.
  return (u - low_) / span_ * 255.0;
}

double MappingChain::Balanced(double stretched, const Channel& channel) {
  // The byte path rounds and clamps t before adding the offset, so with factor 1 the value q lies
  // in offset..offset + 255.
  return (channel.offset + ByteOf(stretched)) * channel.factor;
}

double MappingChain::BalancedFine(double stretched, const Channel& channel) {
  // NaN counts as 0 so the 16-bit path never carries it.
  const double t = std::isnan(stretched) ? 0.0 : std::clamp(stretched, 0.0, 255.0);
  return (channel.offset + t) * channel.factor;
}

namespace {

double Luminance(double r, double g, double b) {
  return 0.11 * b + 0.59 * g + 0.29 * r;
}

// A stack sample at a shifted position; 0 outside the image, negatives held at 0 so the
// chromaticities stay finite.
float ShiftedSample(const T2dArrays& plane, int x, int y, int width, int height) {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0.f;
  // Planes are indexed by row first, so the y coordinate picks the row.
  return std::max(plane.Row(y)[x], 0.f);
}

}  // namespace

void MapRect(const MappingChain& chain, RenderMode mode, const WaveletControls& controls,
             const ToneMap* tone, const std::array<const T2dArrays*, 3>& results,
             const std::array<T2dArrays, 3>& stack, int width, int height, const PlaneRect& rect,
             int originX, int originY, RenderTarget& target) {
  // An empty rect leaves the whole target untouched, histograms included.
  if (rect.Empty()) return;
  const bool visible[3] = {controls.Showred, controls.Showgreen, controls.Showblue};
  const auto mapRow = [&](int y, std::array<std::array<long, kHistogramBins>, 4>& hist) {
    uint8_t* bgr = target.preview.Row(y) + rect.Left * 3;
    uint16_t* rgb16 = target.hiBit.Row(y) + rect.Left * 3;
    // The row is cleared first, so in Colour mode without tone mapping a hidden channel stays 0 in
    // the preview.
    std::fill(bgr, bgr + rect.Width() * 3, uint8_t(0));
    std::array<const float*, 3> row{};
    for (int ch = 0; ch < 3; ++ch)
      if (results[ch]) row[ch] = results[ch]->Row(y - originY) + (rect.Left - originX);
    for (int i = 0; i < rect.Width(); ++i, bgr += 3, rgb16 += 3) {
      if (mode == RenderMode::Mono) {
        // The histogram counts the byte-path q, even when the tone operator sets the output.
        const double t = chain.Stretched(row[1][i]);
        const double q = MappingChain::Balanced(t, chain.channels[1]);
        const double fine = MappingChain::BalancedFine(t, chain.channels[1]);
        ++hist[1][HistogramIndex(q)];
        uint16_t g16;
        uint8_t byte;
        if (tone) {
          const double v = tone->Mono(fine);
          g16 = SampleOf(v);
          byte = ByteOf(v);
        } else {
          g16 = chain.Sample(fine);
          byte = ByteOf(q);
        }
        rgb16[0] = rgb16[1] = rgb16[2] = g16;
        bgr[0] = bgr[1] = bgr[2] = byte;
      } else if (mode == RenderMode::Colour) {
        double q[3], fine[3];
        for (int ch = 0; ch < 3; ++ch) {
          const double t = chain.Stretched(row[ch][i]);
          q[ch] = MappingChain::Balanced(t, chain.channels[ch]);
          fine[ch] = MappingChain::BalancedFine(t, chain.channels[ch]);
        }
        if (tone) {
          // Tone mapping rewrites fine in place, and q takes those values so the histograms count
          // the tone-mapped output; the channel visibility boxes do not apply here.
          tone->Colour(fine);
          for (int ch = 0; ch < 3; ++ch) {
            q[ch] = fine[ch];
            // The preview bytes are in B, G, R order, so channel ch goes to byte 2 − ch.
            bgr[2 - ch] = ByteOf(fine[ch]);
            rgb16[ch] = SampleOf(fine[ch]);
          }
        } else {
          for (int ch = 0; ch < 3; ++ch) {
            // A hidden channel still gets its 16-bit sample.
            if (visible[ch]) bgr[2 - ch] = ByteOf(q[ch]);
            rgb16[ch] = chain.Sample(fine[ch]);
          }
        }
        for (int ch = 0; ch < 3; ++ch) ++hist[ch][HistogramIndex(q[ch])];
        ++hist[3][HistogramIndex(Luminance(q[0], q[1], q[2]))];
      } else {
        const int x = rect.Left + i;
        // Luminance comes from the processed channel 1. Colour comes from the raw stack, with
        // green unshifted and red and blue read at their shifted positions.
        const double l = chain.Stretched(row[1][i]);
        const float r =
            ShiftedSample(stack[0], x + controls.RedShiftX, y + controls.RedShiftY, width, height);
        const float g = ShiftedSample(stack[1], x, y, width, height);
        const float b = ShiftedSample(stack[2], x + controls.BlueShiftX, y + controls.BlueShiftY,
                                      width, height);
        // The small term keeps a black pixel finite: all its chromaticities become 0, so q is
        // offset × factor.
        const double sum = double(r) + g + b + 0.0001;
        const double chroma[3] = {r / sum, g / sum, b / sum};
        for (int ch = 0; ch < 3; ++ch) {
          // A neutral pixel has a chromaticity of about 1/3 in each channel, so q is about (l +
          // offset) × factor.
          const double q =
              (chroma[ch] * 3 * l + chain.channels[ch].offset) * chain.channels[ch].factor;
          bgr[2 - ch] = ByteOf(q);
          rgb16[ch] = chain.Sample(q);
          ++hist[ch][HistogramIndex(q)];
        }
        // Unlike Colour mode, the luminance counter reads the written bytes, which are already
        // rounded and clamped.
        ++hist[3][HistogramIndex(Luminance(bgr[2], bgr[1], bgr[0]))];
      }
    }
  };
  // Bands of rows over the worker threads, each counting into histograms of its own, added in
  // band order; the bands do not depend on the number of threads.
  const int rows = rect.Height();
  // A rect under 32768 pixels is one band; otherwise each band is rows / 32 rows, at least 16. For
  // example, 1000 × 1000 gives grain 31 and 33 bands.
  const int grain = int64_t(rows) * rect.Width() < (1 << 15) ? rows : std::max(16, rows / 32);
  std::vector<RenderHistograms> bands(size_t((rows + grain - 1) / grain));
  ParallelFor(rows, grain, [&](int first, int end) {
    // The band is picked by first / grain, so each chunk counts into its own set.
    auto& hist = bands[size_t(first / grain)].Count;
    for (int y = rect.Top + first; y < rect.Top + end; ++y) mapRow(y, hist);
  });
  // The target's counters are added to, not cleared, so rendering several rects sums their counts.
  auto& hist = target.histograms.Count;
  for (const RenderHistograms& band : bands)
    for (size_t c = 0; c < hist.size(); ++c)
      for (int i = 0; i < kHistogramBins; ++i) hist[c][i] += band.Count[c][i];
  // Mono mode counts only channel 1, then copies it to red, blue and luminance.
  if (mode == RenderMode::Mono) hist[0] = hist[2] = hist[3] = hist[1];
}

}  // namespace kalvinor
