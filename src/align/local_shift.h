// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

namespace kalvinor {

// How far and how sharply one alignment point's window of the reference is found in a frame.
struct LocalShift {
  bool found = false;
  double dx = 0, dy = 0;  // beyond the guess
  double residual = 0;    // mean squared difference of the normalised windows (0 = identical)
                          // under the window's taper
  double sharpness = 0;   // gradient energy of the frame's window over its mean squared
};

// One point's window of the reference, prepared once and then found in many frames: a
// whole-pixel search of the neighbourhood, then Lucas-Kanade steps (inverse compositional,
// with gain and offset normalised away) to a fraction of a pixel. Images are floats, row after
// row, one value per pixel.
class LocalShiftTemplate {
 public:
  // False when the window and its margin leave the image or the window holds no texture.
  bool Prepare(const float* image, int width, int height, int cx, int cy, int size);
  // The window centred at (cx + gx, cy + gy) of `frame`, searched `radius` whole pixels around.
  LocalShift Measure(const float* frame, int width, int height, double gx, double gy,
                     int radius) const;

 private:
  int cx_ = 0, cy_ = 0, size_ = 0;
  std::vector<float> t_, tx_, ty_;  // normalised window and its gradients
  std::vector<float> weight_;       // the taper, summing to 1
  // Working rows kept from call to call, so measuring allocates nothing; a template measures
  // in one thread at a time.
  mutable std::vector<float> window_, across_, binned_;
  double h_[3] = {0, 0, 0};  // Gauss-Newton matrix: xx, xy, yy
};

}  // namespace kalvinor
