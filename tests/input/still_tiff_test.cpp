// SPDX-License-Identifier: GPL-3.0-or-later
#include "still_test_support.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

// An uncompressed 16-bit RGB TIFF must come back with every 16-bit sample unchanged in the side
// buffer.
TEST(StillTiff, SixteenBitColourKeepsItsOwnSampleValues) {
  constexpr int w = 5, h = 3;
  const std::vector<int> samples = Pattern(w * h * 3, 2);
  TempDir dir;
  const std::string tif = dir.File("frame.tif");
  ConvertRaw(dir, RawBytes(samples, 2), w, h, 16, "rgb", "-compress none", tif);
  StillSeriesReader reader;
  ASSERT_TRUE(Ok(reader.Open({tif})));
  EXPECT_EQ(reader.Info().format, "TIF");
  EXPECT_EQ(reader.Info().bitsPerSample, 16);
  EXPECT_TRUE(reader.Info().colour);
  TestFrame frame;
  ASSERT_TRUE(Ok(reader.Read(0, {}, frame.buffers, frame.result)));
  ASSERT_EQ(frame.result.width, w);
  ASSERT_EQ(frame.result.height, h);
  ASSERT_TRUE(frame.result.hiBit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int rgb = 0; rgb < 3; ++rgb)
        ASSERT_EQ(frame.hi.Row(y)[x * 3 + rgb], samples[(y * w + x) * 3 + rgb]) << x << "," << y;
}

// At 8 bits the bitmap must match every sample exactly, in blue-green-red order.
TEST(StillTiff, EightBitColourIsExact) {
  constexpr int w = 7, h = 2;
  const std::vector<int> samples = Pattern(w * h * 3, 1);
  TempDir dir;
  const std::string tif = dir.File("frame.tif");
  ConvertRaw(dir, RawBytes(samples, 1), w, h, 8, "rgb", "-compress none", tif);
  TestFrame frame;
  ASSERT_TRUE(Ok(ReadStill(tif, frame)));
  EXPECT_FALSE(frame.result.hiBit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int rgb = 0; rgb < 3; ++rgb)
        ASSERT_EQ(frame.bitmap.Row(y)[x * 3 + 2 - rgb], samples[(y * w + x) * 3 + rgb]);
}

// Grey samples topping out at 4095 show how the stretch option rescales the display only.
TEST(StillTiff, StretchMapsTheHighestGreySampleTo255) {
  TempDir dir;
  const std::string tif = dir.File("grey.tif");
  ConvertRaw(dir, RawBytes({0, 4095, 2000}, 2), 3, 1, 16, "gray", "-compress none", tif);
  StillSeriesReader reader;
  ASSERT_TRUE(Ok(reader.Open({tif})));
  // Open reports the largest sample found, which the stretch then scales up to 255.
  EXPECT_EQ(reader.Info().note, "highest sample 4095");
  TestFrame plain, stretched;
  ASSERT_TRUE(Ok(ReadStill(tif, plain)));
  ReadOptions stretch;
  stretch.tiffStretch = true;
  ASSERT_TRUE(Ok(ReadStill(tif, stretched, stretch)));
  // Unstretched, 4095 on the 16-bit scale is 4095 × 255 / 65535 ≈ 15.93, shown as 16. Stretched,
  // 4095 maps to 255 and 0 stays 0.
  EXPECT_EQ(plain.bitmap.Row(0)[3], 16);
  EXPECT_EQ(stretched.bitmap.Row(0)[3], 255);
  EXPECT_EQ(stretched.bitmap.Row(0)[0], 0);
  // Index 4 is the second pixel's green; grey is repeated into all three channels.
  EXPECT_EQ(plain.hi.Row(0)[4], 4095);  // samples keep their value whatever the display
  EXPECT_EQ(stretched.hi.Row(0)[4], 4095);
}

// ReadOptions allow 10000 columns, yet a 4100-wide TIFF is still cut to 4096 in both buffers.
TEST(StillTiff, WideFrameIsCutTo4096) {
  TempDir dir;
  const std::string tif = dir.File("wide.tif");
  ConvertRaw(dir, RawBytes(Pattern(4100 * 2, 2), 2), 4100, 2, 16, "gray", "-compress none", tif);
  StillSeriesReader reader;
  ASSERT_TRUE(Ok(reader.Open({tif})));
  EXPECT_EQ(reader.Info().width, 4100);
  TestFrame frame;
  ReadOptions options;
  options.maxWidth = 10000;  // the processing limit still holds
  ASSERT_TRUE(Ok(reader.Read(0, options, frame.buffers, frame.result)));
  EXPECT_EQ(frame.result.width, 4096);
  EXPECT_EQ(frame.bitmap.Width(), 4096);
  EXPECT_EQ(frame.hi.Width(), 4096);
  // Row 1, last kept pixel: the raw grey data has a row stride of 4100, so its sample is at 4100 +
  // 4095. This shows the cut drops columns without shifting rows.
  EXPECT_EQ(frame.hi.Row(1)[4095 * 3], Pattern(4100 * 2, 2)[4100 + 4095]);
}

TEST(StillTiff, HostileFilesFailWithOneLine) {
  TempDir dir;
  const std::string good = dir.File("good.tif");
  ConvertRaw(dir, RawBytes(Pattern(16 * 16 * 3, 2), 2), 16, 16, 16, "rgb", "-compress none", good);
  const std::string bytes = ReadBytes(good);
  // The cases are: an empty file; the 8-byte header only; half of a good file; and a little-endian
  // TIFF header whose first directory offset points far beyond its own 8 bytes.
  for (const std::string& c : {std::string(), bytes.substr(0, 8), bytes.substr(0, bytes.size() / 2),
                               std::string("II*\0\xFF\xFF\xFF\x7F", 8)}) {
    const std::string path = dir.File("hostile.tif");
    WriteBytes(path, c);
    TestFrame frame;
    const std::string error = ReadStill(path, frame).reason();
    // The case size is printed on failure to tell the four inputs apart.
    EXPECT_FALSE(error.empty()) << c.size();
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
  }
}

}  // namespace
}  // namespace kalvinor
