// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalvinor::samples {

// A synthetic frame with 16-bit samples (0..65535), `channels` interleaved per pixel (1 or 3).
struct SampleFrame {
  int width = 0;
  int height = 0;
  int channels = 1;
  std::vector<uint16_t> samples;

  uint16_t At(int x, int y, int c = 0) const {
    return samples[(static_cast<size_t>(y) * width + x) * channels + c];
  }
};

// Frame n of a known sequence: a planet-like disc with surface detail, shifted by
// SceneShift(n). Deterministic, so tests can recompute any sample.
SampleFrame MakeSceneFrame(int n, int width, int height, int channels);

struct Shift {
  int dx = 0;
  int dy = 0;
};
Shift SceneShift(int n);

}  // namespace kalvinor::samples
