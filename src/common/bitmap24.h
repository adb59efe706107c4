// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kalvinor {

// A 24-bit image with bytes in blue, green, red order, rows contiguous and unpadded.
// It is the working bitmap every frame reader draws into and the display images of the pages.
class Bitmap24 {
 public:
  Bitmap24() = default;
  Bitmap24(int width, int height) { Resize(width, height); }

  // Keeps the allocation when the size does not grow; contents are undefined after a resize.
  void Resize(int width, int height) {
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    data_.resize(static_cast<size_t>(width_) * height_ * 3);
  }
  void Fill(uint8_t value) { std::fill(data_.begin(), data_.end(), value); }

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return width_ * 3; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  uint8_t* Row(int y) { return data_.data() + static_cast<size_t>(y) * Stride(); }
  const uint8_t* Row(int y) const { return data_.data() + static_cast<size_t>(y) * Stride(); }
  uint8_t* Data() { return data_.data(); }
  const uint8_t* Data() const { return data_.data(); }

  void SetPixel(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = Row(y) + x * 3;
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> data_;
};

}  // namespace kalvinor
