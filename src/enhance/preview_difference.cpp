// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/preview_difference.h"

#include <algorithm>
#include <cstdlib>

namespace kalvinor {

Bitmap24 PreviewDifference(const Bitmap24& preview, const Bitmap24& copy) {
  // Drawing on a copy leaves the pixels outside the overlap as the preview shows them.
  Bitmap24 painted = preview;
  const int width = std::min(preview.Width(), copy.Width());
  const int height = std::min(preview.Height(), copy.Height());
  for (int y = 0; y < height; ++y) {
    const uint8_t* b = copy.Row(y);
    for (int x = 0; x < width; ++x) {
      // Only the byte at offset 1 of each pixel is compared; the other two bytes are ignored.
      const int shown = painted.Row(y)[3 * x + 1], copied = b[3 * x + 1];
      if (shown == copied) continue;
      // Shown 100 against copied 90 gives 100; any difference of 26 or more saturates at 255.
      const auto intensity = static_cast<uint8_t>(std::min(10 * std::abs(shown - copied), 255));
      if (copied < shown)
        painted.SetPixel(x, y, 0, intensity, 0);
      else
        painted.SetPixel(x, y, intensity, 0, 0);
    }
  }
  return painted;
}

}  // namespace kalvinor
