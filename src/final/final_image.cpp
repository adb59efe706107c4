// SPDX-License-Identifier: GPL-3.0-or-later
#include "final/final_image.h"

#include <algorithm>
#include <cmath>

#include "enhance/colour_hsv.h"
#include "final/final_geometry.h"

namespace kalvinor {

bool FinalAdjustments::ChangesColour() const {
  const auto flat = [](const std::array<float, HueTables::kEntries>& t) {
    return std::all_of(t.begin(), t.end(), [](float v) { return v == 0.f; });
  };
  return Hue != 0 || Saturation != 0 || Lightness != 0 || !flat(Tables.Hue) ||
         !flat(Tables.Saturation) || !flat(Tables.Lightness);
}

void TurnedSource(const FinalAdjustments& a, int w, int h, int x, int y, double& sx, double& sy) {
  // About the middle of the pixel grid, so a quarter turn of a square is a permutation.
  const double mx = (w - 1) * 0.5, my = (h - 1) * 0.5;
  const double cx = a.CentreSet ? a.CentreX : mx, cy = a.CentreSet ? a.CentreY : my;
  const double theta = -a.Angle * M_PI / 180.0;
  const double c = std::cos(theta), s = std::sin(theta);
  sx = (x - mx) * c - (y - my) * s + cx;
  sy = (x - mx) * s + (y - my) * c + cy;
}

namespace {

constexpr double kEdge = 1e-6;  // rounding of the turn may put an edge pixel this far outside

uint16_t ToSample(double v) {
  return static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
}

// Bilinear read at (sx, sy); false outside the picture. At the last column or row the weight of
// the missing neighbour is 0, so the edge sample itself is read.
bool Sample(const TTIFFBitMap& src, double sx, double sy, std::array<double, 3>& rgb) {
  const int w = src.Width(), h = src.Height();
  if (sx < -kEdge || sy < -kEdge || sx > w - 1 + kEdge || sy > h - 1 + kEdge) return false;
  sx = std::clamp(sx, 0.0, double(w - 1));
  sy = std::clamp(sy, 0.0, double(h - 1));
  const int x0 = std::min(static_cast<int>(sx), w - 1), y0 = std::min(static_cast<int>(sy), h - 1);
  const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
  const double fx = sx - x0, fy = sy - y0;
  const uint16_t *r0 = src.Row(y0), *r1 = src.Row(y1);
  for (int k = 0; k < 3; ++k)
    rgb[k] = (1 - fy) * ((1 - fx) * r0[3 * x0 + k] + fx * r0[3 * x1 + k]) +
             fy * ((1 - fx) * r1[3 * x0 + k] + fx * r1[3 * x1 + k]);
  return true;
}

// The colour step on the 8-bit scale: the sliders plus twice the curves' shift at the pixel's
// hue. Hue wraps round the circle; a grey pixel has no hue, so it gains no colour.
void AdjustColour(const FinalAdjustments& a, std::array<double, 3>& rgb, HueHistogram* histogram) {
  Hsv hsv = RgbToHsv(rgb[0] / kHiBitPerByte, rgb[1] / kHiBitPerByte, rgb[2] / kHiBitPerByte);
  const int k = std::clamp(static_cast<int>(std::lround(hsv.Hue * 10)), 0, HueTables::kEntries - 1);
  if (histogram && hsv.Value > 100) ++(*histogram)[size_t(std::lround(hsv.Hue)) % 361];
  double s = hsv.Saturation * 255;
  if (s > 0) {
    hsv.Hue = std::fmod(hsv.Hue + a.Hue + 2 * a.Tables.Hue[size_t(k)], 360.0);
    if (hsv.Hue < 0) hsv.Hue += 360;
    s = std::clamp(s + a.Saturation + 2 * a.Tables.Saturation[size_t(k)], 0.0, 255.0);
  }
  hsv.Saturation = s / 255;
  hsv.Value = std::clamp(hsv.Value + a.Lightness + 2 * a.Tables.Lightness[size_t(k)], 0.0, 255.0);
  const std::array<double, 3> out = HsvToRgb(hsv);
  for (int c = 0; c < 3; ++c) rgb[c] = out[c] * kHiBitPerByte;
}

}  // namespace

void MakeFinalImage(const TTIFFBitMap& source, const FinalAdjustments& a, TTIFFBitMap& out,
                    HueHistogram* histogram) {
  const int w = source.Width(), h = source.Height();
  out.Allocate(w, h);
  if (histogram) histogram->fill(0);
  if (w <= 0 || h <= 0) return;
  const bool turn = a.Angle != 0, colour = a.ChangesColour();
  for (int y = 0; y < h; ++y) {
    uint16_t* dst = out.Row(a.FlipY ? h - 1 - y : y);
    const uint16_t* straight = source.Row(y);
    for (int x = 0; x < w; ++x) {
      std::array<double, 3> rgb{};
      if (turn) {
        double sx = 0, sy = 0;
        TurnedSource(a, w, h, x, y, sx, sy);
        if (!Sample(source, sx, sy, rgb)) continue;  // black
      } else {
        rgb = {double(straight[3 * x]), double(straight[3 * x + 1]), double(straight[3 * x + 2])};
      }
      if (colour || histogram) {
        std::array<double, 3> adjusted = rgb;
        AdjustColour(a, adjusted, histogram);
        if (colour) rgb = adjusted;
      }
      uint16_t* p = dst + 3 * (a.FlipX ? w - 1 - x : x);
      for (int c = 0; c < 3; ++c) p[c] = ToSample(rgb[c]);
    }
  }
  RefreshView(out);
}

}  // namespace kalvinor
