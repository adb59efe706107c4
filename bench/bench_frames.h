// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <time.h>

#include <cstdint>
#include <string>

#include "common/bitmap24.h"
#include "common/ui_port.h"
#include "samples/scene.h"

namespace kalvinor {

// CPU seconds of this thread: the machine may be shared, wall time would measure the neighbours.
inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Wall seconds, for work spread over the worker threads.
inline double WallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Bytes with no structure: the accumulation's cost does not depend on the picture.
inline Bitmap24 NoiseFrame(int w, int h) {
  Bitmap24 frame(w, h);
  uint32_t seed = 7;
  for (int i = 0; i < w * h * 3; ++i) {
    seed = seed * 1664525u + 1013904223u;
    frame.Data()[i] = static_cast<uint8_t>(seed >> 24);
  }
  return frame;
}

// The lunar scene shifted by `shift`; blue at `blueShare` of the grey makes it a colour frame.
inline Bitmap24 LunarBitmap(int width, int height, samples::Shift shift, int blueShare = 1) {
  const samples::SampleFrame frame = samples::QuantizeScene(
      samples::RenderScene(samples::SceneKind::Lunar, width, height, 1, shift));
  Bitmap24 bitmap(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const auto v = static_cast<uint8_t>(frame.At(x, y) / 257);
      bitmap.SetPixel(x, y, v, v, static_cast<uint8_t>(v / blueShare));
    }
  return bitmap;
}

// Answers every question with Ignore and shows nothing.
class SilentUi : public UiPort {
 public:
  MessageAnswer Ask(const Message&) override { return {mrIgnore, false}; }
  void SetStatus(int, const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void SetProgress(int, int) override {}
  bool ProcessMessages() override { return false; }
};

}  // namespace kalvinor
