// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalvinor::samples {

// A synthetic frame with 16-bit samples (0..65535), `channels` interleaved per pixel (1 or 3,
// red, green, blue), rows from the top.
struct SampleFrame {
  int width = 0;
  int height = 0;
  int channels = 1;
  std::vector<uint16_t> samples;

  uint16_t At(int x, int y, int c = 0) const {
    return samples[(static_cast<size_t>(y) * width + x) * channels + c];
  }
};

// The same layout with real samples on the 0..65535 scale, before rounding; blur and noise are
// applied here so that they are not quantised twice.
struct SceneImage {
  int width = 0;
  int height = 0;
  int channels = 1;
  std::vector<float> values;

  float& At(int x, int y, int c = 0) {
    return values[(static_cast<size_t>(y) * width + x) * channels + c];
  }
};

// A whole-pixel displacement: a point p of the reference lies at p + (dx, dy) in a shifted frame.
struct Shift {
  int dx = 0;
  int dy = 0;
};

enum class SceneKind {
  Planet,  // a banded, limb-darkened disc with spots on a dark sky, centred in the frame
  Lunar,   // cratered surface with maria filling the whole field
};

// The scene drawn with the given shift: sample (x, y) shows the scene point (x - dx, y - dy).
// Depends only on its arguments, so any frame can be recomputed exactly.
SceneImage RenderScene(SceneKind kind, int width, int height, int channels, Shift shift);

// Rounds to the nearest integer and clamps to 0..65535.
SampleFrame QuantizeScene(const SceneImage& image);

// Frame n of the fixed planet sequence: shifted by SceneShift(n), no blur, no noise.
SampleFrame MakeSceneFrame(int n, int width, int height, int channels);
Shift SceneShift(int n);

}  // namespace kalvinor::samples
