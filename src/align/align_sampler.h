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
  // Whether Plain (and Conditioned) values are whole numbers (green bytes as they are): a sum of
  // them in double is then exact in any order, so it may be taken in integers.
  bool PlainWhole() const { return !colour_; }
  bool ConditionedWhole() const { return !colour_ && !calibrator_.Active(); }
  // Plain values of the n pixels from (x, y) along the row, all inside the bitmap.
  void PlainRow(const Bitmap24& bitmap, int x, int y, int n, float* out) const {
    const uint8_t* p = bitmap.Row(y) + 3 * x;
    if (colour_) {
      for (int k = 0; k < n; ++k, p += 3) out[k] = p[1] * wG_ + p[0] * wB_ + p[2] * wR_;
    } else {
      for (int k = 0; k < n; ++k, p += 3) out[k] = static_cast<float>(p[1]);
    }
  }
  // Conditioned values of the n pixels from (x, y) along the row of the working bitmap, all
  // inside it.
  void ConditionedRow(const Bitmap24& bitmap, int x, int y, int n, float* out) const {
    PlainRow(bitmap, x, y, n, out);
    if (calibrator_.Active()) calibrator_.ApplyRow(out, n, x, y);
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
