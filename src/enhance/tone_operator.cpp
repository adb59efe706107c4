// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/tone_operator.h"

#include <algorithm>
#include <cmath>

#include "enhance/colour_hsv.h"
#include "enhance/render_chain.h"
#include "enhance/wavelet_kernels.h"

namespace kalvinor {

namespace {

// Keeps (f × Ia)^m finite and the quotient defined for a black pixel in a black image.
constexpr double kLeastAdaptation = 1e-6;

// The explicit NaN test is needed because std::clamp passes a NaN through unchanged.
double Held255(double value) {
  return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 255.0);
}

// Maps 0..255 onto 0..last. With last 1000, a value of 127.5 gives 500. The clamp keeps the index
// inside the table even for values out of range.
int TableIndex(double value, int last) {
  return static_cast<int>(std::clamp(RoundEven(value / 255.0 * last), 0.0, double(last)));
}

}  // namespace

// Slider values 1..2000 give divisors 2001..2. For example, 1125 gives 877.
int HistogramDivisor(int RxSlider2) {
  return 2002 - RxSlider2;
}

void ToneControls::RxSlider1Changed() {
  // With the default slider 666, the spin becomes 666 × 0.0015 = 0.999.
  RxSpinEdit5 = RxSlider1 * 0.0015;
}

void ToneControls::RxSlider2Changed() {
  RxSpinEdit8 = HistogramDivisor(RxSlider2);
}

void ToneControls::RxSlider4Changed() {
  // Slider values 1..1000 would reach 100, so the result is capped at 10, the key's range. From
  // slider 100 upward the key stays 10.
  RxSpinEdit10 = std::min(RxSlider4 * 0.1, 10.0);
}

void ToneControls::ActiveTonemapClick() {
  // The reset to 1125 happens whether the box is now on or off.
  RxSlider2 = 1125;
  if (!ActiveTonemap) return;
  RxSlider1Changed();
  RxSlider2Changed();
}

ToneParameters PrepareToneParameters(const ToneControls& controls, const ToneMeans& means) {
  ToneParameters p;
  // The value is exp(−(s × 0.008 − 8)). Slider 1000 gives exp(0) = 1, slider 2000 gives exp(−8),
  // and slider 1 gives about exp(7.99).
  p.Intensity = std::exp(-std::clamp(controls.RxSlider2 * 0.0005 * 16 - 8, -8.0, 8.0));
  // Maps slider 1..2000 onto about 0.30..1.0. The default 666 gives about 0.533.
  p.Contrast = std::clamp(controls.RxSlider1 / 2001.0 * 0.7 + 0.3, 0.0, 1.0);
  p.LightAdaptation = std::clamp(controls.RxSlider3 / 1001.0, 0.0, 1.0);
  p.ColourAdaptation = std::clamp(controls.RxSlider4 / 1001.0, 0.0, 1.0);
  p.Key = std::max(controls.RxSpinEdit10, 0.0);
  p.LogHist = controls.LogHist;
  p.Tonegraph = controls.Tonegraph;
  p.Means = means;
  return p;
}

ToneOperator::ToneOperator(const ToneParameters& parameters, const AdjustTable& adjust,
                           const std::vector<double>& toneTable)
    : p_(parameters), adjust_(adjust), tone_(toneTable) {}

double ToneOperator::Curve(double v, bool toneTable) const {
  v = Held255(v);
  if (p_.LogHist) {
    // The result is x / (x + 1) × 512 with x = v × Key / 255. With Key 0.1 and v = 255, x = 0.1,
    // giving about 46.5. The output reaches 255 once x is near 1, and the final Held255 caps it
    // there.
    const double scaled = v * p_.Key / 255;
    v = scaled / (scaled + 1) * 512;
  } else {
    v = adjust_[TableIndex(v, kAdjustBins - 1)];
  }
  if (toneTable && !tone_.empty())
    v = tone_[TableIndex(Held255(v), static_cast<int>(tone_.size()) - 1)] * 255;
  return Held255(v);
}

double ToneOperator::Mono(double value) const {
  return Curve(value, p_.Tonegraph);
}

void ToneOperator::Colour(double rgb[3]) const {
  if (p_.Tonegraph) {
    Hsv hsv = RgbToHsv(Held255(rgb[0]), Held255(rgb[1]), Held255(rgb[2]));
    hsv.Value = Curve(hsv.Value, true);
    const auto out = HsvToRgb(hsv);
    std::copy(out.begin(), out.end(), rgb);
    return;
  }
  double c[3];
  // Channels are brought onto 0..1, the scale of the image means they are blended with.
  for (int ch = 0; ch < 3; ++ch) c[ch] = Held255(rgb[ch]) / 255;
  const double lum = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  const double mean[3] = {p_.Means.Red, p_.Means.Green, p_.Means.Blue};
  const double a = p_.LightAdaptation, k = p_.ColourAdaptation;
  for (int ch = 0; ch < 3; ++ch) {
    const double global = (1 - k) * p_.Means.Lum + k * mean[ch];
    const double local = (1 - k) * lum + k * c[ch];
    double adaptation = (1 - a) * global + a * local;
    // The negated test also catches a NaN adaptation, not only zero or below.
    if (!(adaptation > kLeastAdaptation)) adaptation = kLeastAdaptation;
    // Computes c / (c + (f × A)^m) × 255. For example, c = 0.5, f = 1, A = 0.5, m = 1 gives 0.5 /
    // 1.0 × 255 = 127.5.
    rgb[ch] = c[ch] / (c[ch] + std::pow(p_.Intensity * adaptation, p_.Contrast)) * 255;
  }
}

}  // namespace kalvinor
