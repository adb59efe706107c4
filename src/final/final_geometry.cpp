// SPDX-License-Identifier: GPL-3.0-or-later
#include "final/final_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "stack/resample_stretch.h"

namespace kalvinor {

// Orders each pair of corners with min and max, then clips to 0..width-1 and 0..height-1. For
// corners (5,8) and (2,3) on a 4 x 10 picture this gives left 2, right 3, top 3, bottom 8, so the
// result is {2, 3, 2, 6}; corners both beyond one edge give right < left and so an empty crop.
CropRect CropBetween(int x0, int y0, int x1, int y1, int width, int height) {
  const int left = std::max(std::min(x0, x1), 0), right = std::min(std::max(x0, x1), width - 1);
  const int top = std::max(std::min(y0, y1), 0), bottom = std::min(std::max(y0, y1), height - 1);
  return {left, top, right - left + 1, bottom - top + 1};
}

void CropImage(const TTIFFBitMap& source, CropRect crop, TTIFFBitMap& out) {
  const int w = source.Width(), h = source.Height();
  // A non-empty crop is turned back into its two corners so it is clipped to this source.
  crop = crop.Empty()
             ? CropRect{0, 0, w, h}
             : CropBetween(crop.x, crop.y, crop.x + crop.width - 1, crop.y + crop.height - 1, w, h);
  // A crop lying wholly outside the picture leaves `out` as a 0 x 0 picture.
  if (crop.Empty()) {
    out.Allocate(0, 0);
    return;
  }
  out.Allocate(crop.width, crop.height);
  // Each pixel holds three 16-bit samples, so a row starts 3 * crop.x samples in.
  for (int y = 0; y < crop.height; ++y)
    std::memcpy(out.Row(y), source.Row(crop.y + y) + 3 * crop.x,
                sizeof(uint16_t) * 3 * static_cast<size_t>(crop.width));
  RefreshView(out);
}

int ResizedSide(int side, float factor) {
  return std::max(1, static_cast<int>(std::nearbyint(side * static_cast<double>(factor))));
}

// The screen limit is applied last, so it wins over the minimum: a 400 x 300 picture on a 1920 x
// 1080 screen gets max(520, 670) = 670 by max(360, 390) = 390.
WindowSize ResizeWindowSize(int width, int height, int screenWidth, int screenHeight) {
  return {std::min(std::max(width + 120, 670), screenWidth - 100),
          std::min(std::max(height + 60, 390), screenHeight - 100)};
}

Status ResizeImage(const TTIFFBitMap& source, float factor, const ResampleFilter& filter,
                   TTIFFBitMap& out) {
  out.Allocate(ResizedSide(source.Width(), factor), ResizedSide(source.Height(), factor));
  // On failure `out` is already allocated at the new size, but its view is not refreshed.
  if (Status stretched = StretchHiBit(source, out, filter); !stretched.ok()) return stretched;
  RefreshView(out);
  return {};
}

void RefreshView(TTIFFBitMap& image) {
  for (int y = 0; y < image.Height(); ++y) {
    const uint16_t* in = image.Row(y);
    for (int x = 0; x < image.Width(); ++x, in += 3)
      image.view.SetPixel(x, y, static_cast<uint8_t>(std::lround(in[0] / kHiBitPerByte)),
                          static_cast<uint8_t>(std::lround(in[1] / kHiBitPerByte)),
                          static_cast<uint8_t>(std::lround(in[2] / kHiBitPerByte)));
  }
}

}  // namespace kalvinor
