// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

#include "stack/accumulate.h"
#include "stack/frame_rows.h"

namespace kalvinor {

// Adds a value to the sums and its weight to the weights at one output pixel, by the channel
// rules of AccumulateFrame: one real channel into its own plane, mono mixed into green, colour
// into all three.
class PlaneAdder {
 public:
  PlaneAdder(StackPlanes& planes, int channel, bool colour, const std::array<float, 3>& lrgb)
      : planes_(planes), channel_(channel), colour_(colour), lrgb_(lrgb) {}

  void Add(int x, int y, const Rgb& v, float w) const {
    if (channel_ >= 0) {
      T2dArrays& sum = channel_ == 3 ? *planes_.floatSum : (*planes_.sum)[channel_];
      sum.Row(y)[x] += v.g * w;
      planes_.weight[channel_]->Row(y)[x] += w;
      return;
    }
    auto& sum = *planes_.sum;
    if (!colour_) {
      sum[1].Row(y)[x] += v.r * (lrgb_[0] * w) + v.g * (lrgb_[1] * w) + v.b * (lrgb_[2] * w);
    } else {
      sum[0].Row(y)[x] += v.r * w;
      sum[1].Row(y)[x] += v.g * w;
      sum[2].Row(y)[x] += v.b * w;
      // Red and blue keep weights of their own when a channel-split series shares the stack.
      for (int c : {0, 2})
        if (planes_.weight[c] != planes_.weight[1]) planes_.weight[c]->Row(y)[x] += w;
    }
    planes_.weight[1]->Row(y)[x] += w;
  }

 private:
  StackPlanes& planes_;
  int channel_;
  bool colour_;
  std::array<float, 3> lrgb_;
};

}  // namespace kalvinor
