// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrate/calibration.h"

#include <algorithm>
#include <cmath>

namespace kalvinor {

namespace {

// The channel a mix is made of alone, or -1 for a true mix.
int SingleChannel(const std::array<float, 3>& mix) {
  // A channel counts only when its weight is exactly 1 and the other two exactly 0: {0, 1, 0}
  // gives 1, while {1, 1, 0} or luminance weights give -1.
  for (int c = 0; c < 3; ++c)
    if (mix[c] == 1.f && mix[(c + 1) % 3] == 0.f && mix[(c + 2) % 3] == 0.f) return c;
  return -1;
}

}  // namespace

bool PlanesMatch(const ColourPlanes& planes, int width, int height) {
  // A zero width or height never matches, so empty planes are always refused.
  return width > 0 && height > 0 &&
         std::all_of(planes.begin(), planes.end(), [&](const T2dArrays& p) {
           return p.Columns() == width && p.Rows() == height;
         });
}

// Steps of 0 or less fall back to 257; the bias turns into value units, so a bias of 50 stays 50
// at 257 steps and becomes 12850 at 1 step.
Calibrator::Calibrator(const CalibrationFrames& frames, const CalibrationUse& use, int frameWidth,
                       int frameHeight)
    : width_(std::max(0, frameWidth)),
      height_(std::max(0, frameHeight)),
      blurbox_(use.blurbox),
      steps_(use.stepsPerUnit > 0 ? use.stepsPerUnit : kHiBitPerByte),
      bias_(static_cast<float>(std::nearbyint(use.bias) * kHiBitPerByte / steps_)) {
  const int single = SingleChannel(use.mix);
  // A dark of another size than the frame is left off, and DarkOn reports it.
  if (use.dark && PlanesMatch(frames.dark, width_, height_))
    dark_ = single >= 0 ? CalibrationPlane(frames.dark[single])
                        : CalibrationPlane(frames.dark, use.mix);
  if (use.flat && PlanesMatch(frames.flat, width_, height_)) {
    // A mixed value sees the flats in the same shares; negative weights have no meaning here.
    std::array<float, 3> share{std::fabs(use.mix[0]), std::fabs(use.mix[1]), std::fabs(use.mix[2])};
    const float total = share[0] + share[1] + share[2];
    // A single channel, or weights that sum to zero or not a number, use one flat plane, green for
    // the zero sum.
    if (single >= 0 || !(total > 0)) {
      flat_ = CalibrationPlane(frames.flat[single >= 0 ? single : 1]);
    } else {
      // Shares are scaled to sum to 1: {1, 1, 0} becomes {0.5, 0.5, 0}, so the mixed flat keeps
      // the scale of one plane.
      for (float& s : share) s /= total;
      flat_ = CalibrationPlane(frames.flat, share);
    }
  }
}

void Calibrator::ApplyRow(float* values, int count, int x0, int y) const {
  // Rows outside the frame keep their values.
  if (y < 0 || y >= height_) return;
  // Values are clipped to the frame: x0 = -3, count 10 and width 5 give first 3, last 5, so two
  // values at x 0 and 1 change.
  const int first = std::max(0, -x0);
  const int last = std::min(count, width_ - x0);  // one past
  if (first >= last) return;
  float* v = values + first;
  const int n = last - first;
  const int x = x0 + first;
  const float bias = bias_, steps = steps_;
  if (blurbox_)
    for (int k = 0; k < n; ++k) v[k] = v[k] > bias ? v[k] - bias : 0.f;
  const float* d = dark_.On() ? dark_.Plain(x, y) : nullptr;
  const float* f = flat_.On() ? flat_.Plain(x, y) : nullptr;
  // Only plain planes give row pointers; a mix returns null and goes through ForRow below.
  if (d && f) {  // the stack's case: one pass over the values
    for (int k = 0; k < n; ++k) v[k] = (v[k] - d[k] / steps) / f[k];
    return;
  }
  if (dark_.On()) dark_.ForRow(x, y, n, [v, steps](int k, float d) { v[k] -= d / steps; });
  if (flat_.On()) flat_.ForRow(x, y, n, [v](int k, float f) { v[k] /= f; });
}

namespace {

CalibrationUse ChannelUse(int c, bool dark, bool flat, float stepsPerUnit) {
  CalibrationUse use;
  use.dark = dark;
  use.flat = flat;
  // Each channel gets a mix of one weight 1, so its Calibrator reads that channel's own dark and
  // flat.
  use.mix = {c == 0 ? 1.f : 0.f, c == 1 ? 1.f : 0.f, c == 2 ? 1.f : 0.f};
  use.stepsPerUnit = stepsPerUnit;
  return use;
}

}  // namespace

ColourCalibrator::ColourCalibrator(const CalibrationFrames& frames, bool dark, bool flat,
                                   float stepsPerUnit, int frameWidth, int frameHeight)
    : channel_{{frames, ChannelUse(0, dark, flat, stepsPerUnit), frameWidth, frameHeight},
               {frames, ChannelUse(1, dark, flat, stepsPerUnit), frameWidth, frameHeight},
               {frames, ChannelUse(2, dark, flat, stepsPerUnit), frameWidth, frameHeight}} {}

}  // namespace kalvinor
