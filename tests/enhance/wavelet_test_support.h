// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <functional>

#include "common/session.h"
#include "enhance/render_chain.h"
#include "enhance/wavelet_stage.h"

namespace kalvinor {

// A session holding a stacked image made from a formula, with the stack's 8-bit view, ready
// for the wavelet stage.
struct WaveletBench {
  Session session;
  WaveletStage stage;
  WaveletControls controls;

  using Formula = std::function<float(int channel, int x, int y)>;

  void MakeStack(int width, int height, const Formula& value) {
    session.SetupImageData(width, height);
    session.Stack.Stackimage.Resize(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        float v[3];
        for (int ch = 0; ch < 3; ++ch) session.Stack.StackSum[ch][x][y] = v[ch] = value(ch, x, y);
        session.Stack.Stackimage.SetPixel(x, y, ByteOf(v[0]), ByteOf(v[1]), ByteOf(v[2]));
      }
    stage.NewStack(StackedImage{width, height, 0.f, 255.f});
  }

  // Smooth structure at several scales plus deterministic fine texture, inside 20..235.
  static float Scene(int channel, int x, int y) {
    const double fine = std::sin(x * 2.1 + y * 1.3 + channel) * std::cos(x * 0.7 - y * 2.9);
    return static_cast<float>(128 + 40 * std::sin(x * 0.05) * std::cos(y * 0.04) +
                              25 * std::sin((x + 2 * y) * 0.3) + 20 * fine + 5 * channel);
  }
};

// Sum of squares of plane values over a w × h block from (0, 0).
inline double Energy(const T2dArrays& plane, int w, int h) {
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) sum += double(plane[x][y]) * plane[x][y];
  return sum;
}

}  // namespace kalvinor
