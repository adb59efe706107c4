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

// A plane of the dark or flat as a consumer reads it: one channel's plane, or the three mixed
// by weights at each read (luminance). Mixing as it reads keeps a calibrator free of planes of
// its own, so building one per frame or per window costs nothing.
class CalibrationPlane {
 public:
  CalibrationPlane() = default;
  explicit CalibrationPlane(const T2dArrays& plane) : planes_{&plane, nullptr, nullptr} {}
  CalibrationPlane(const ColourPlanes& planes, const std::array<float, 3>& weights)
      : planes_{&planes[0], &planes[1], &planes[2]}, weights_(weights), mixed_(true) {}

  bool On() const { return planes_[0] != nullptr; }
  // (x, y) inside the plane.
  float At(int x, int y) const {
    if (!mixed_) return planes_[0]->Row(y)[x];
    return planes_[0]->Row(y)[x] * weights_[0] + planes_[1]->Row(y)[x] * weights_[1] +
           planes_[2]->Row(y)[x] * weights_[2];
  }
  // One channel's row at (x, y), or null for a mix.
  const float* Plain(int x, int y) const { return mixed_ ? nullptr : planes_[0]->Row(y) + x; }
  // op(k, value at (x + k, y)) for k = 0 .. n - 1, all inside the plane; the row pointers are
  // taken once, so the loop runs along plain arrays.
  template <class Op>
  void ForRow(int x, int y, int n, Op&& op) const {
    const float* a = planes_[0]->Row(y) + x;
    if (!mixed_) {
      for (int k = 0; k < n; ++k) op(k, a[k]);
      return;
    }
    const float *b = planes_[1]->Row(y) + x, *c = planes_[2]->Row(y) + x;
    const auto [wa, wb, wc] = weights_;
    for (int k = 0; k < n; ++k) op(k, a[k] * wa + b[k] * wb + c[k] * wc);
  }

 private:
  std::array<const T2dArrays*, 3> planes_{};
  std::array<float, 3> weights_{};
  bool mixed_ = false;
};

// Applies the bias, then the dark, then the flat to values of one channel (or mix) at their
// frame positions. Values are not clamped after the dark: the sums keep what is below 0. Keeps
// pointers to the planes of `frames`, which must outlive it, and allocates nothing.
class Calibrator {
 public:
  // A dark or flat that is not frameWidth x frameHeight is left out (DarkOn / FlatOn say so).
  Calibrator(const CalibrationFrames& frames, const CalibrationUse& use, int frameWidth,
             int frameHeight);

  bool DarkOn() const { return dark_.On(); }
  bool FlatOn() const { return flat_.On(); }
  bool Active() const { return DarkOn() || FlatOn() || blurbox_; }

  // (x, y) inside the frame.
  float Apply(float v, int x, int y) const {
    if (blurbox_) v = v > bias_ ? v - bias_ : 0.f;
    if (dark_.On()) v -= dark_.At(x, y) / steps_;
    if (flat_.On()) v /= flat_.At(x, y);
    return v;
  }
  // values[k] lies at frame position (x0 + k, y), as a frame's row or a row of the alignment
  // box or an optimizer window does; those outside the frame keep their value.
  void ApplyRow(float* values, int count, int x0, int y) const;

 private:
  int width_, height_;
  bool blurbox_;
  float steps_;  // 16-bit steps per value unit
  float bias_;   // in value units
  CalibrationPlane dark_, flat_;
};

// The three channels of a frame, each corrected by its own planes: a colour stack, and a mono
// stack before it mixes the channels. Allocates nothing.
class ColourCalibrator {
 public:
  ColourCalibrator(const CalibrationFrames& frames, bool dark, bool flat, float stepsPerUnit,
                   int frameWidth, int frameHeight);

  bool Active() const { return channel_[1].Active(); }
  const Calibrator& Channel(int c) const { return channel_[c]; }
  // Rows of red, green and blue values at frame positions (x0 + k, y), as Calibrator::ApplyRow.
  void ApplyRow(float* red, float* green, float* blue, int count, int x0, int y) const {
    channel_[0].ApplyRow(red, count, x0, y);
    channel_[1].ApplyRow(green, count, x0, y);
    channel_[2].ApplyRow(blue, count, x0, y);
  }

 private:
  Calibrator channel_[3];
};

}  // namespace kalvinor
