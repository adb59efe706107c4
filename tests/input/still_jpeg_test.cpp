// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdlib>

#include "still_test_support.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

// A smooth gradient survives JPEG at full quality within a few levels.
std::vector<int> Gradient(int w, int h, int channels) {
  std::vector<int> samples;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) samples.push_back(40 + x * 8 + y * 4 + c * 30);
  return samples;
}

// Each pass writes the gradient first in colour and then in grey, and reads it back. JPEG is
// lossy, so every sample only has to land within 4 levels of what was written.
TEST(StillJpeg, ColourAndGreyComeBackClose) {
  // Sample values rise 8 per column, 4 per row and 30 per channel from 40. At 16 × 8 the largest
  // is 40 + 15·8 + 7·4 + 60 = 248, so every value fits in one raw byte.
  constexpr int w = 16, h = 8;
  for (int channels : {3, 1}) {
    const std::vector<int> samples = Gradient(w, h, channels);
    TempDir dir;
    const std::string jpg = dir.File("frame.jpg");
    // "-sampling-factor 1x1" keeps colour at full resolution, so each pixel can be checked against
    // its own written sample.
    ConvertRaw(dir, RawBytes(samples, 1), w, h, 8, channels == 3 ? "rgb" : "gray",
               "-quality 100 -sampling-factor 1x1", jpg);
    StillSeriesReader reader;
    ASSERT_TRUE(Ok(reader.Open({jpg})));
    EXPECT_EQ(reader.Info().format, "JPG");
    EXPECT_EQ(reader.Info().colour, channels == 3);
    TestFrame frame;
    ASSERT_TRUE(Ok(reader.Read(0, {}, frame.buffers, frame.result)));
    ASSERT_EQ(frame.result.width, w);
    ASSERT_EQ(frame.result.height, h);
    // Bitmap rows hold blue, green, red, so channel rgb sits at byte x*3+2-rgb. A grey frame must
    // repeat its one sample in all three.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int rgb = 0; rgb < 3; ++rgb)
          ASSERT_LE(std::abs(frame.bitmap.Row(y)[x * 3 + 2 - rgb] -
                             samples[(y * w + x) * channels + (channels == 3 ? rgb : 0)]),
                    4)
              << x << "," << y;
  }
}

TEST(StillJpeg, HostileFilesFailWithOneLine) {
  TempDir dir;
  const std::string good = dir.File("good.jpg");
  ConvertRaw(dir, RawBytes(Gradient(32, 32, 3), 1), 32, 32, 8, "rgb", "-quality 90", good);
  const std::string bytes = ReadBytes(good);
  std::string huge = bytes;  // frame header claims 65000 × 65000 pixels
  // The JPEG frame header starts with this two-byte marker, then a two-byte length and a one-byte
  // precision. That puts the 16-bit height at offset 5, with the 16-bit width right after it.
  const size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  huge.replace(sof + 5, 4, "\xFD\xE8\xFD\xE8");
  const std::string cmyk = dir.File("cmyk.jpg");
  // "-colorspace CMYK" gives a four-component JPEG, which the reader is expected to refuse.
  ConvertRaw(dir, RawBytes(Gradient(8, 8, 3), 1), 8, 8, 8, "rgb", "-colorspace CMYK", cmyk);
  const std::vector<HostileFile> cases = {
      {"zero length", ""},
      {"start marker only", "\xFF\xD8"},
      {"not a JPEG", "GIF89a" + std::string(100, '\0')},
      {"truncated", bytes.substr(0, bytes.size() / 2)},
      {"absurd size", huge},
      {"CMYK", ReadBytes(cmyk)},
  };
  // Every case is written over the same file name, so each refusal must start with that one path.
  ExpectRefused(dir, "hostile.jpg", cases);
}

}  // namespace
}  // namespace kalvinor
