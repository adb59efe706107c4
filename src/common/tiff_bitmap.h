// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "common/bitmap24.h"

namespace kalvinor {

// The 16-bit rasters (a frame, the stack, the render) hold the source's own 16-bit values
// (0..65535) whatever the format, so a 16-bit file round-trips exactly; on the 8-bit scale a sample
// reads as s / 257, which puts 65535 at exactly 255.
inline constexpr float kHiBitPerByte = 257.0f;
inline float HiBitToByteScale(uint16_t sample) {
  return sample / kHiBitPerByte;
}

// A 24-bit bitmap (the 8-bit view) that also carries a 48-bit raster: three unsigned 16-bit
// samples per pixel in red, green, blue order. The TIFF codec reads into and writes from it.
class TTIFFBitMap {
 public:
  // Allocates the 48-bit raster zero-filled and sizes the 8-bit view alike.
  void Allocate(int width, int height) {
    view.Resize(width, height);
    width_ = view.Width();
    height_ = view.Height();
    raster_.assign(static_cast<size_t>(width_) * height_ * 3, 0);
    allocated_ = true;
  }
  void Release() {
    raster_.clear();
    raster_.shrink_to_fit();
    width_ = height_ = 0;
    allocated_ = false;
  }

  bool Allocated() const { return allocated_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  uint16_t* Row(int y) { return raster_.data() + static_cast<size_t>(y) * width_ * 3; }
  const uint16_t* Row(int y) const { return raster_.data() + static_cast<size_t>(y) * width_ * 3; }

  Bitmap24 view;
  int bitsPerPixel = 48;  // of the last read or write

 private:
  int width_ = 0;
  int height_ = 0;
  bool allocated_ = false;
  std::vector<uint16_t> raster_;
};

}  // namespace kalvinor
