// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/preview.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "common/session.h"

namespace kalvinor {

namespace {

// E.g. Fixed(0.123456, 5) gives "0.12346".
std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// 0 when the source has no frames, never negative.
int LastIndex(const Session& s) {
  return std::max(0, s.Source.FrameCount - 1);
}

}  // namespace

// Out-of-range positions map to frame 0; in the ranked view, position p shows the frame ranked p.
int PreviewFrameAt(const Session& s, int position) {
  if (position < 0 || position >= kMaxFrames) return 0;
  return s.Tables.RankedView ? s.Tables.Ranks[position].Frame : position;
}

// The bound is clamped to the last frame, so e.g. last = 4 in the ranked view counts the
// non-excluded frames among the five best ranks.
int CountIncluded(const Session& s, int last) {
  int count = 0;
  for (int q = 0; q <= std::min(last, LastIndex(s)); ++q)
    if (!s.Tables.Frames[PreviewFrameAt(s, q)].Ex) ++count;
  return count;
}

PreviewTexts PreviewSliderTexts(const Session& s, int p) {
  const int f = PreviewFrameAt(s, p);
  const std::string frame = "Frame (" + std::to_string(f + 1) + ")";
  PreviewTexts texts;
  texts.chartTitle =
      "Frame " + std::to_string(f + 1) + " Quality =" + Fixed(s.Tables.Ranks[p].Value, 5);
  if (s.Progress.Step == WorkflowStep::FeatureSet) {
    // Quality at p as a percentage of the best rank; the 0.01 keeps the divisor above zero, e.g.
    // 0.5 / (0.99 + 0.01) × 100 = 50.0.
    const double low = s.Tables.Ranks[p].Value / (s.Tables.Ranks[0].Value + 0.01) * 100;
    texts.framesLabel = frame + " : (stacksize " + std::to_string(CountIncluded(s, p)) + " / " +
                        std::to_string(s.Source.FrameCount) + ") [Low quality " + Fixed(low, 1) +
                        " %]";
  } else {
    texts.framesLabel =
        frame + ": " + std::to_string(p + 1) + "/" + std::to_string(s.Source.FrameCount);
  }
  return texts;
}

std::string ToggleFrameExclusion(Session& s, int i) {
  if (i < 0 || i > LastIndex(s)) return {};
  // The frame the user sees at this position, also in the ranked view.
  FrameRecord& shown = s.Tables.Frames[PreviewFrameAt(s, i)];
  if (shown.Dropped) return {};
  shown.Ex = !shown.Ex;
  // During FeatureSet the stack is the ranks up to i, so only those are counted; otherwise the
  // whole source is.
  s.Tables.IncludedCount =
      CountIncluded(s, s.Progress.Step == WorkflowStep::FeatureSet ? i : LastIndex(s));
  std::string label = "Frame (" + std::to_string(PreviewFrameAt(s, i) + 1) +
                      "): " + std::to_string(i + 1) + "/" + std::to_string(s.Source.FrameCount);
  if (s.Progress.Step == WorkflowStep::FeatureSet)
    label += " (stacksize " + std::to_string(s.Tables.IncludedCount) + ")";
  return label;
}

void ApplyNegative(Bitmap24& bitmap) {
  uint8_t* data = bitmap.Data();
  const size_t size = static_cast<size_t>(bitmap.Stride()) * bitmap.Height();
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(255 - data[i]);
}

void ApplyDisplayGamma(Bitmap24& bitmap, double previewGamma) {
  // The display curve T[i] = (i/30000 + 1e-6)^(1/gamma), sampled at the 256 byte values.
  std::array<uint8_t, 256> map{};
  const double exponent = 1.0 / previewGamma;
  for (int v = 0; v < 256; ++v) {
    // E.g. gamma 2, v = 64: index 7529, t ≈ 0.50097, byte 128.
    const double index = std::nearbyint(v / 255.0 * 30000.0);
    const double t = std::pow(index / 30000.0 + 1e-6, exponent);
    map[v] = static_cast<uint8_t>(std::clamp(std::nearbyint(255.0 * t), 0.0, 255.0));
  }
  uint8_t* data = bitmap.Data();
  const size_t size = static_cast<size_t>(bitmap.Stride()) * bitmap.Height();
  for (size_t i = 0; i < size; ++i) data[i] = map[data[i]];
}

bool colourimage(const Bitmap24& bitmap) {
  if (bitmap.Empty()) return false;
  const int w = bitmap.Width() - 1;
  const int h = bitmap.Height() - 1;
  // Samples every w/100-th pixel: a width of 641 gives step 6 and 101 columns, x = 0 … 600; an
  // image under 101 pixels wide gives step 0 and samples column 0 only.
  const int sx = w / 100, sy = h / 100;
  auto steps = [](int extent, int step) {
    if (step == 0) return 0;
    // An extent that is a multiple of 100 stops short of its end, e.g. w = 1000 samples x = 0 …
    // 990.
    return extent % 100 == 0 ? (extent - 10) / step : 100;
  };
  const int nx = steps(w, sx), ny = steps(h, sy);
  for (int r = 0; r <= ny; ++r) {
    const int y = std::min(std::max(r * sy, 0), std::max(h, 0));
    const uint8_t* row = bitmap.Row(y);
    for (int i = 0; i <= nx; ++i) {
      const int x = std::min(std::max(i * sx, 0), std::max(w, 0));
      const uint8_t* p = row + x * 3;
      // A pixel counts as coloured when either of its first two bytes differs from the third; the
      // first such sample ends the scan.
      if (p[1] != p[2] || p[0] != p[2]) return true;
    }
  }
  return false;
}

}  // namespace kalvinor
