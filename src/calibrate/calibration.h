// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

#include "common/calibration_frames.h"
#include "common/t2d_arrays.h"
#include "common/tiff_bitmap.h"

namespace kalvinor {

// A flat pixel that sees less than this share of the flat's mean light is dead or blocked by
// dust: dividing by it would turn it into a hot pixel, so it is left uncorrected (1).
inline constexpr float kFlatFloor = 0.05f;

// All three planes are width x height.
bool PlanesMatch(const ColourPlanes& planes, int width, int height);

// What a consumer takes off its values.
struct CalibrationUse {
  bool dark = false;  // Usedarkframe (and not Rawdark: the mosaic lost it already)
  bool flat = false;  // UseFlatfield
  // The values' mix of red, green and blue: {0, 1, 0} the green channel, or luminance weights.
  std::array<float, 3> mix{0, 1, 0};
  // 16-bit steps per unit of the values: 257 for the 8-bit scale the stack and alignment read,
  // 1 for the samples of 16-bit sources.
  float stepsPerUnit = kHiBitPerByte;
  // Blurbox: round(Bias) 8-bit steps come off first, and the value stays at least 0.
  bool blurbox = false;
  double bias = 50;
};

// Applies the bias, then the dark, then the flat to values of one channel (or mix) at their
// frame positions. Values are not clamped after the dark: the sums keep what is below 0. Keeps
// pointers to the planes of `frames`, which must outlive it; a mix other than one channel
// builds its own mixed planes once here, so per-frame use allocates nothing.
class Calibrator {
 public:
  // A dark or flat that is not frameWidth x frameHeight is left out (DarkOn / FlatOn say so).
  Calibrator(const CalibrationFrames& frames, const CalibrationUse& use, int frameWidth,
             int frameHeight);
  Calibrator(const Calibrator&) = delete;
  Calibrator& operator=(const Calibrator&) = delete;

  bool DarkOn() const { return dark_ != nullptr; }
  bool FlatOn() const { return flat_ != nullptr; }
  bool Active() const { return DarkOn() || FlatOn() || blurbox_; }

  // (x, y) inside the frame.
  float Apply(float v, int x, int y) const {
    if (blurbox_) v = v > bias_ ? v - bias_ : 0.f;
    if (dark_) v -= dark_->Row(y)[x] / steps_;
    if (flat_) v /= flat_->Row(y)[x];
    return v;
  }
  // values[k] lies at frame position (x0 + k, y); those outside the frame keep their value.
  void ApplyRow(float* values, int count, int x0, int y) const;
  // region[i][j] lies at frame position (originX + i, originY + j), as the alignment box and
  // the optimizer's windows do; cells outside the frame keep their value.
  void ApplyRegion(T2dArrays& region, int originX, int originY) const;

 private:
  int width_, height_;
  bool blurbox_;
  float steps_;  // 16-bit steps per value unit
  float bias_;   // in value units
  const T2dArrays* dark_ = nullptr;
  const T2dArrays* flat_ = nullptr;
  T2dArrays mixedDark_, mixedFlat_;
};

// The three channels of a frame, each corrected by its own planes: a colour stack, and a mono
// stack before it mixes the channels. Built once per run; allocates nothing.
class ColourCalibrator {
 public:
  ColourCalibrator(const CalibrationFrames& frames, bool dark, bool flat, float stepsPerUnit,
                   int frameWidth, int frameHeight);

  bool Active() const { return channel_[1].Active(); }
  const Calibrator& Channel(int c) const { return channel_[c]; }
  // (x, y) inside the frame.
  void Apply(float& red, float& green, float& blue, int x, int y) const {
    red = channel_[0].Apply(red, x, y);
    green = channel_[1].Apply(green, x, y);
    blue = channel_[2].Apply(blue, x, y);
  }

 private:
  Calibrator channel_[3];
};

}  // namespace kalvinor
