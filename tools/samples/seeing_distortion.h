// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace kalvinor::samples {

// A smooth random displacement field, as the atmosphere bends different parts of the field of
// view by different amounts: each component a Gaussian random field with the given RMS and
// correlation length (a sum of random plane waves), evaluated on a coarse grid and interpolated
// bilinearly. The field's mean over the frame is zero, so it adds no global shift.
class DistortionField {
 public:
  struct Area {
    int x0, y0, width, height;  // frame pixels the field must cover
    int frameWidth, frameHeight;
  };
  // rms 0 gives the zero field; the same arguments always give the same field.
  DistortionField(double rms, double scale, uint64_t seed, int frame, const Area& area);

  bool IsZero() const { return step_ == 0; }
  // Displacement (x, y) at a frame position inside the area.
  void At(double x, double y, double& dx, double& dy) const;

 private:
  double x0_ = 0, y0_ = 0, step_ = 0;
  int width_ = 0, height_ = 0;
  std::vector<float> u_, v_;
};

}  // namespace kalvinor::samples
