// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "enhance/preview_difference.h"

namespace kalvinor {
namespace {

struct Rgb {
  int r, g, b;
};

// Pixels are stored as three bytes in blue, green, red order, so the bytes are read back reversed.
Rgb At(const Bitmap24& bitmap, int x, int y) {
  const uint8_t* p = bitmap.Row(y) + 3 * x;
  return {p[2], p[1], p[0]};
}

TEST(PreviewDifference, PaintsBrighterGreenAndDarkerRedTenfold) {
  Bitmap24 copy(4, 1), preview(4, 1);
  // Greens of the copy and the preview, with red and blue that only the unchanged pixel keeps.
  const int copied[] = {100, 100, 100, 0}, shown[] = {103, 95, 100, 200};
  for (int x = 0; x < 4; ++x) {
    copy.SetPixel(x, 0, 7, copied[x], 9);
    preview.SetPixel(x, 0, 50, shown[x], 60);
  }
  // Green 103 against 100 paints green 3 × 10 = 30, and 95 against 100 paints red 5 × 10 = 50.
  // Equal greens keep the preview pixel (50, 100, 60), and 200 against 0 saturates green at 255.
  const Bitmap24 painted = PreviewDifference(preview, copy);
  const Rgb expected[] = {{0, 30, 0}, {50, 0, 0}, {50, 100, 60}, {0, 255, 0}};
  for (int x = 0; x < 4; ++x) {
    const Rgb p = At(painted, x, 0);
    EXPECT_EQ(p.r, expected[x].r) << x;
    EXPECT_EQ(p.g, expected[x].g) << x;
    EXPECT_EQ(p.b, expected[x].b) << x;
  }
}

TEST(PreviewDifference, ComparesOnlyWhatBothCover) {
  Bitmap24 preview(3, 3), copy(2, 5);
  preview.Fill(80);
  copy.Fill(40);
  // Where both bitmaps cover a pixel, the green gap of 40 × 10 = 400 is clamped to 255. The result
  // takes the preview's size, and column 2 keeps the preview's grey, 3 × 80 = 240.
  const Bitmap24 painted = PreviewDifference(preview, copy);
  ASSERT_EQ(painted.Width(), 3);
  ASSERT_EQ(painted.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      const Rgb p = At(painted, x, y);
      if (x < 2)
        EXPECT_EQ(p.g, 255);
      else
        EXPECT_EQ(p.r + p.g + p.b, 240);  // beyond the copy: unchanged
    }
  // With an empty copy the result still has the preview's width.
  EXPECT_EQ(PreviewDifference(preview, Bitmap24()).Width(), 3);
}

}  // namespace
}  // namespace kalvinor
