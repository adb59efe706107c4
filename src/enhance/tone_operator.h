// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "enhance/tone_tables.h"
#include "enhance/wavelet_controls.h"

namespace kalvinor {

// The tone window's controls, named as the controls. The handlers keep the coupled controls in
// step; whoever owns the window rebuilds the tables they mention and renders.
struct ToneControls {
  bool ActiveTonemap = false;
  int RxSlider1 = 666;        // contrast, 1..2000
  int RxSlider2 = 1;          // intensity, 1..2000
  int RxSlider3 = 1000;       // light adaptation, 1..1000
  int RxSlider4 = 1;          // colour adaptation, 1..1000
  double RxSpinEdit5 = 2.25;  // 0..20; its change rebuilds the histogram adjustment
  int RxSpinEdit8 = 230;      // ceiling divisor of the histogram adjustment, 0..2000
  double RxSpinEdit10 = 0.1;  // key of the logarithmic curve, 0..10
  bool LogHist = false;
  bool Tonegraph = false;  // "UseGraph": the tone curve follows

  void RxSlider1Changed();  // RxSpinEdit5 follows the contrast
  void RxSlider2Changed();  // RxSpinEdit8 follows the intensity
  void RxSlider4Changed();  // the key follows the colour adaptation
  // Runs after the box changed: the intensity restarts at 1125 and, when tone mapping is now
  // on, the coupled spins follow. When it is now off the caller puts the power-law gamma table
  // of Gamma1spin back.
  void ActiveTonemapClick();
  // The tone graph's double click: the tone curve resets too.
  void TonemapgraphDblClick() { RxSpinEdit5 = 2.25; }
};

// The ceiling divisor the histogram adjustment uses for an intensity slider value.
int HistogramDivisor(int RxSlider2);

// The last stack's averages on 0..1 of its scaled red, green, blue and luminance.
struct ToneMeans {
  double Red = 0, Green = 0, Blue = 0, Lum = 0;
};

// What one render's tone mapping uses.
struct ToneParameters {
  double Intensity = 1;         // f
  double Contrast = 1;          // m, 0.3..1
  double LightAdaptation = 1;   // a, 0..1: 0 adapts to the whole image, 1 to the pixel
  double ColourAdaptation = 0;  // c, 0..1: 0 adapts to luminance, 1 to the channel itself
  double Key = 0.1;
  bool LogHist = false;
  bool Tonegraph = false;
  ToneMeans Means;
};

ToneParameters PrepareToneParameters(const ToneControls& controls, const ToneMeans& means);

// The tone operator the render applies after the balance (the render's ToneMap hook). It reads
// the histogram adjustment table and the tone table (kToneTableSize entries) in place, so both
// must outlive it. All values are on the 0..255 scale; inputs outside it are held to it first.
class ToneOperator final : public ToneMap {
 public:
  ToneOperator(const ToneParameters& parameters, const AdjustTable& adjust,
               const std::vector<double>& toneTable);

  // Mono: the logarithmic curve or the histogram adjustment, then the tone curve when it is
  // on.
  double Mono(double value) const override;
  // Colour: with the tone curve, the curve on the hexcone value (hue and saturation kept);
  // otherwise the photoreceptor operator (Reinhard and Devlin), each channel against a blend
  // of the pixel's and the image's adaptation levels.
  void Colour(double rgb[3]) const override;

 private:
  double Curve(double value, bool toneTable) const;

  ToneParameters p_;
  const AdjustTable& adjust_;
  const std::vector<double>& tone_;
};

}  // namespace kalvinor
