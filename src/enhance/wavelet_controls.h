// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

#include "enhance/wavelet_kernels.h"

namespace kalvinor {

// The rectangle the user drew for the RGB shift estimate ("Определить обл"), corners in stack
// pixels, -1 while none is drawn.
struct RgbShiftRectangle {
  int X0 = -1, Y0 = -1, X1 = -1, Y1 = -1;
  bool Defined() const { return X0 >= 0 && Y0 >= 0 && X1 >= 0 && Y1 >= 0; }
};

// The Wavelets page's control values that decomposition and render read, named as the controls.
// The window binds its widgets to one instance; a batch run keeps the defaults or a scheme.
struct WaveletControls {
  std::array<int, kLayerCount> Layerslider{10, 10, 10, 10, 10, 10};  // Layer1slider …, -50..1000
  std::array<bool, kLayerCount> Layercheckbox{true, true, true, true, true, true};
  int Waveletscheme = 1;    // 0 dyadic, 1 linear
  double LevelStep = 1;     // 1..32
  double Multiplicant = 0;  // 0..32
  int Convolvemethod = 0;   // 0 the 5 × 5 kernel, 1 Gaussian
  bool Autoprocessbox = false;
  bool Showprocessingarea = false;

  // The filter window.
  FilterGrid Filter = FilterGrid::Default();
  double Gauss = 0.1, Gaussstart = 1, Gaussstep = 0;
  std::array<double, kLayerCount> Gausslayer{0.1, 0.1, 0.1, 0.1, 0.1, 0.1};

  // Mapping.
  int ContrastSlider = 250;                            // 10..1000, c = value × 0.004
  int BrightnessSlider = 0;                            // -512..512, b = value × 0.25
  int RedSlider = 0, GreenSlider = 0, blueslider = 0;  // balance offsets -100..100
  bool Showred = true, Showgreen = true, Showblue = true;

  // Colour mode and the colour tools' inputs.
  bool Colourstack = false;
  bool LRGB2 = false;
  bool Lumichannel = false;  // luminance from FloatSum; only honoured when a FITS stack made it
  int RedShiftX = 0, RedShiftY = 0, BlueShiftX = 0, BlueShiftY = 0;
  RgbShiftRectangle RgbArea;  // replaces the square around the feature while defined

  double Weight(int layer) const { return Layerslider[layer] * 0.1; }
  bool AllChannels() const { return Colourstack && !LRGB2; }
};

// What the stack engine made: the size of the stacked planes and the intensity range it mapped
// to 0..255. The wavelet stage uses this size, never one derived again from live controls.
struct StackedImage {
  int Width = 0;
  int Height = 0;
  float RangeMin = 0;
  float RangeMax = 255;
  bool HasFloatLuminance = false;  // FloatSum holds a FITS luminance stack
  // The stack's largest value, which its own 16-bit file shows as 65535; 0 when unknown.
  float Peak = 0;
};

// Tone mapping operator applied after the balance; absent means tone mapping is off. Values are
// unrounded on the 0..255 scale, so a 16-bit result keeps the levels between bytes.
class ToneMap {
 public:
  virtual ~ToneMap() = default;
  virtual double Mono(double value) const = 0;
  // Colour: the three balanced values (R, G, B) replaced in place.
  virtual void Colour(double rgb[3]) const = 0;
};

inline constexpr int kGammaTableSize = 32001;
inline constexpr int kHistogramBins = 257;

// Display histograms filled by the render: red, green, blue, luminance.
struct RenderHistograms {
  std::array<std::array<long, kHistogramBins>, 4> Count{};
};

}  // namespace kalvinor
