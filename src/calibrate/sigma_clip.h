// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <vector>

#include "common/t2d_arrays.h"

namespace kalvinor {

// Statisticspin (k), Sigmalo, sigmahi, RejectMax.
struct SigmaLimits {
  double k = 2;
  bool low = true;         // reject values at or below mean − kσ
  bool high = true;        // reject values at or above the upper limit
  bool rejectMax = false;  // the upper limit is the largest value seen, not mean + kσ
};

// The event box in output pixels: inside means strictly between the edges.
struct EventBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool exclude = false;  // INCLEXCLbox "Exclude": events outside the box count
  bool Counts(int x, int y) const {
    const bool inside = left < x && x < right && top < y && y < bottom;
    return inside != exclude;
  }
};

// Recordsigma and the event window's settings.
struct EventRules {
  bool record = false;
  double lowLevel = 100;  // round(Lowpixdetect): an event is brighter than this
  EventBox box;
};

// A value of a frame at or above the upper limit: a flash, a meteor, a cosmic-ray hit.
struct SigmaEvent {
  int x = 0, y = 0;  // output pixel
  float value = 0;   // the frame's value there
  float limit = 0;   // the upper limit it reached
  float sigmas = 0;  // how far above the mean, in standard deviations
};

struct FrameEvents {
  int frame = 0;
  std::vector<SigmaEvent> events;
};

// A frame flooded with events (a flash over the whole disc) keeps this many.
inline constexpr int kMaxEventsPerFrame = 1000;

// Where the clipping pass adds what it accepts: value x weight into sum[c] (green alone, sum[1],
// for mono) and the weight into `weight`, as the plain stack would. Cleared by the caller.
struct ClipTargets {
  std::array<T2dArrays*, 3> sum{};
  T2dArrays* weight = nullptr;
};

// The two-pass sigma-clipped stack over frames delivered one at a time, already placed on the
// output canvas. Pass 0 keeps, per output pixel, the weighted running mean and spread of the
// deciding values (green, or the mono value) and their maximum (West's weighted form of Welford's
// update: with all weights 1 it is Welford's). Pass 1 takes the same frames again and keeps a
// value only strictly inside the limits; red and blue follow green's decision, so a pixel keeps
// its colour. A pixel where every value was rejected (possible only with k ≤ 1) gets the plain
// mean instead of going black.
class SigmaClipStack {
 public:
  // Clears the statistics of width x height output pixels; pass 0 begins.
  void Start(int width, int height, bool colour, const SigmaLimits& limits);
  int Pass() const { return pass_; }

  // Ends pass 0: the spread of every pixel is fixed and pass 1 begins, adding into `targets`.
  // False (staying in pass 0) when a target plane is missing or smaller than the canvas.
  bool BeginClipping(const ClipTargets& targets, const EventRules& rules = {});

  // `count` values of one frame at output columns x0.. of row y, with the frame's weight; parts
  // off the canvas are ignored. red and blue are read only in colour (and may be null in mono).
  void AddRow(int y, int x0, int count, const float* red, const float* green, const float* blue,
              float weight);

  // Closes a frame of pass 1: its events go to Events().
  void EndFrame(int frame);

  // Ends pass 1: pixels that some frame reached but that accepted nothing take the plain mean.
  void Finish();

  // The plain weighted mean of pass 0 (mono: green in all three), width x height each.
  void PlainMean(std::array<T2dArrays, 3>& out) const;

  // Frames with events, in the order they were closed.
  const std::vector<FrameEvents>& Events() const { return events_; }

  // The acceptance interval (lo, hi) of a pixel once pass 0 has ended.
  struct Interval {
    float mean, sigma, lo, hi;
  };
  Interval LimitsAt(int x, int y) const;

 private:
  int width_ = 0, height_ = 0;
  bool colour_ = false;
  SigmaLimits limits_;
  int pass_ = 0;
  EventRules rules_;
  ClipTargets targets_;
  // Pass 0: weight, mean, M2 (the spread once pass 0 ends), maximum of the deciding values;
  // plain means of red and blue for pixels that accept nothing.
  T2dArrays weight_, mean_, spread_, max_, meanRed_, meanBlue_;
  std::vector<SigmaEvent> current_;
  std::vector<FrameEvents> events_;
};

}  // namespace kalvinor
