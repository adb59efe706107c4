// SPDX-License-Identifier: GPL-3.0-or-later
#include "samples/scene.h"

#include <algorithm>
#include <cmath>

namespace kalvinor::samples {

Shift SceneShift(int n) {
  // A small, repeatable wander of a few pixels.
  static const int kDx[] = {0, 3, -2, 5, -4, 1, -1, 4, -3, 2};
  static const int kDy[] = {0, -1, 2, 3, -2, -4, 1, 0, 4, -3};
  return {kDx[n % 10], kDy[n % 10]};
}

SampleFrame MakeSceneFrame(int n, int width, int height, int channels) {
  SampleFrame frame;
  frame.width = width;
  frame.height = height;
  frame.channels = channels;
  frame.samples.resize(static_cast<size_t>(width) * height * channels);
  const Shift shift = SceneShift(n);
  const double cx = width / 2.0 + shift.dx;
  const double cy = height / 2.0 + shift.dy;
  const double radius = std::min(width, height) * 0.35;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double dx = x - cx, dy = y - cy;
      const double r = std::sqrt(dx * dx + dy * dy);
      double value = 2000.0;  // sky background
      if (r < radius) {
        const double bands = 0.5 + 0.5 * std::sin(dy * 0.45) * std::cos(dx * 0.21);
        value = 18000.0 + 40000.0 * bands * (1.0 - 0.4 * r / radius);
      }
      for (int c = 0; c < channels; ++c) {
        const double tint = channels == 3 ? (1.0 - 0.15 * c) : 1.0;
        frame.samples[(static_cast<size_t>(y) * width + x) * channels + c] =
            static_cast<uint16_t>(std::clamp(value * tint, 0.0, 65535.0));
      }
    }
  }
  return frame;
}

}  // namespace kalvinor::samples
