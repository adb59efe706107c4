// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "align/align_state.h"
#include "calibrate/calibration.h"
#include "common/bitmap24.h"

namespace kalvinor {

struct Session;
struct FormSettings;

// The value alignment sees at a pixel: luminance with colour processing, else the green byte.
// Conditioned() also removes the bias and the dark frame (mixed as the value is), as the
// alignment box reads it; a dark of another size than the frame is left out.
class AlignSampler {
 public:
  AlignSampler(const Session& session, const FormSettings& settings, const AlignControls& controls);

  float Plain(const Bitmap24& bitmap, int x, int y) const {
    const uint8_t* p = bitmap.Row(y) + 3 * x;
    return colour_ ? p[1] * wG_ + p[0] * wB_ + p[2] * wR_ : static_cast<float>(p[1]);
  }
  // (x, y) must lie inside the working bitmap.
  float Conditioned(const Bitmap24& bitmap, int x, int y) const {
    return Conditioned(bitmap, x, y, x, y);
  }
  // The pixel (rx, ry) of a copy of part of the frame whose frame position is (x, y): the dark
  // frame is read where the pixel lies in the frame.
  float Conditioned(const Bitmap24& region, int rx, int ry, int x, int y) const {
    return calibrator_.Apply(Plain(region, rx, ry), x, y);
  }

 private:
  bool colour_;
  float wR_, wG_, wB_;
  Calibrator calibrator_;
};

}  // namespace kalvinor
