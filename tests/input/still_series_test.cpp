// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/open_source.h"
#include "still_test_support.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

// Info describes the first file (PNG, 10 × 8). Each Read must still report the size of the file it
// reads, even across PNG, BMP and JPEG.
TEST(StillSeries, EveryFrameReportsItsOwnSize) {
  TempDir dir;
  ConvertRaw(dir, RawBytes(Pattern(10 * 8 * 3, 1), 1), 10, 8, 8, "rgb", "", dir.File("a.png"));
  // "BMP3:" ends in a colon, so ConvertRaw joins it to the output name as a format prefix.
  ConvertRaw(dir, RawBytes(Pattern(6 * 4 * 3, 1), 1), 6, 4, 8, "rgb", "BMP3:", dir.File("b.bmp"));
  ConvertRaw(dir, RawBytes(Pattern(12 * 2 * 3, 1), 1), 12, 2, 8, "rgb", "", dir.File("c.jpg"));
  StillSeriesReader reader;
  ASSERT_TRUE(Ok(reader.Open({dir.File("a.png"), dir.File("b.bmp"), dir.File("c.jpg")})));
  const SourceInfo info = reader.Info();
  EXPECT_EQ(info.format, "PNG");
  EXPECT_EQ(info.frames, 3);
  EXPECT_EQ(info.width, 10);
  EXPECT_EQ(info.height, 8);
  EXPECT_EQ(info.bitsPerSample, 8);
  EXPECT_TRUE(info.colour);
  const int sizes[3][2] = {{10, 8}, {6, 4}, {12, 2}};
  TestFrame frame;
  // Frames are read out of order and into the same buffers, so each result must come from that
  // frame alone.
  for (int n : {1, 0, 2}) {
    ASSERT_TRUE(Ok(reader.Read(n, {}, frame.buffers, frame.result)));
    EXPECT_EQ(frame.result.width, sizes[n][0]);
    EXPECT_EQ(frame.result.height, sizes[n][1]);
    EXPECT_EQ(frame.bitmap.Width(), sizes[n][0]);
  }
  // Indexes -1 and 3 fall outside the three frames. They must fail and reset width to 0, even
  // though the previous read left 12 there.
  for (int n : {-1, 3}) {
    EXPECT_FALSE(Ok(reader.Read(n, {}, frame.buffers, frame.result)));
    EXPECT_EQ(frame.result.width, 0);
  }
}

// The same FrameResult is reused, so the 8-bit frame has to clear the hiBit flag the 16-bit frame
// set.
TEST(StillSeries, EightBitFrameAfterSixteenBitOneClearsHiBit) {
  TempDir dir;
  ConvertRaw(dir, RawBytes(Pattern(4 * 3, 2), 2), 4, 1, 16, "rgb", "", dir.File("16.png"));
  ConvertRaw(dir, RawBytes(Pattern(4 * 3, 1), 1), 4, 1, 8, "rgb", "", dir.File("8.png"));
  StillSeriesReader reader;
  ASSERT_TRUE(Ok(reader.Open({dir.File("16.png"), dir.File("8.png")})));
  // Series info follows the first file, even though the second is 8-bit.
  EXPECT_EQ(reader.Info().bitsPerSample, 16);
  TestFrame frame;
  ASSERT_TRUE(Ok(reader.Read(0, {}, frame.buffers, frame.result)));
  EXPECT_TRUE(frame.result.hiBit);
  ASSERT_TRUE(Ok(reader.Read(1, {}, frame.buffers, frame.result)));
  EXPECT_FALSE(frame.result.hiBit);
}

// With a 4 × 3 limit, a 6 × 5 frame must keep its top-left corner, both for non-interlaced and for
// Adam7-interlaced PNGs.
TEST(StillSeries, LargeFramesAreCutToTheTopLeft) {
  constexpr int w = 6, h = 5;
  const std::vector<int> samples = Pattern(w * h * 3, 1);
  TempDir dir;
  ReadOptions options;
  options.maxWidth = 4;
  options.maxHeight = 3;
  TestFrame frame;
  for (const char* layout : {"-interlace none", "-interlace PNG"}) {
    const std::string png = dir.File("big.png");
    ConvertRaw(dir, RawBytes(samples, 1), w, h, 8, "rgb", layout, png);
    ASSERT_TRUE(Ok(ReadStill(png, frame, options)));
    ASSERT_EQ(frame.result.width, 4);
    ASSERT_EQ(frame.result.height, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        ASSERT_EQ(frame.bitmap.Row(y)[x * 3 + 2], samples[(y * w + x) * 3]) << layout;
  }

  const std::string wide = dir.File("wide.png");
  ConvertRaw(dir, RawBytes(Pattern(4100 * 2, 1), 1), 4100, 2, 8, "gray", "", wide);
  StillSeriesReader reader;
  ASSERT_TRUE(Ok(reader.Open({wide})));
  EXPECT_EQ(reader.Info().width, 4100);
  // Even with limits far above the frame, width is cut to 4096, so a fixed ceiling applies besides
  // the options.
  options.maxWidth = options.maxHeight = 100000;
  ASSERT_TRUE(Ok(reader.Read(0, options, frame.buffers, frame.result)));
  EXPECT_EQ(frame.result.width, 4096);
  EXPECT_EQ(frame.result.height, 2);
}

TEST(StillSeries, OpenRefusesWhatItCannotRead) {
  TempDir dir;
  WriteBytes(dir.File("empty.png"), "");
  ConvertRaw(dir, RawBytes(Pattern(3, 1), 1), 1, 1, 8, "rgb", "", dir.File("ok.png"));
  // The cases cover: no names at all; a readable first file followed by a name with an unknown
  // extension; an empty first file; and a first file that does not exist.
  const struct {
    const char* name;
    std::vector<std::string> files;
  } cases[] = {
      {"no files", {}},
      {"unknown type", {dir.File("ok.png"), dir.File("notes.txt")}},
      {"broken first file", {dir.File("empty.png"), dir.File("ok.png")}},
      {"missing first file", {dir.File("missing.png")}},
  };
  for (const auto& c : cases) {
    StillSeriesReader reader;
    const std::string error = reader.Open(c.files).reason();
    EXPECT_FALSE(error.empty()) << c.name;
    // Every refusal must be a single non-empty line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
  }
}

// The extension is matched whatever its case: UPPER.PNG opens as PNG.
TEST(StillSeries, OpenFrameReaderPicksTheStillReaderByExtension) {
  TempDir dir;
  ConvertRaw(dir, RawBytes(Pattern(3, 1), 1), 1, 1, 8, "rgb", "PNG:", dir.File("UPPER.PNG"));
  std::unique_ptr<FrameReader> reader;
  ASSERT_TRUE(Ok(OpenFrameReader({dir.File("UPPER.PNG")}, reader)));
  EXPECT_EQ(reader->Info().format, "PNG");
  // An unknown extension is refused with the path and the extension quoted, and the output pointer
  // is left empty.
  EXPECT_EQ(OpenFrameReader({dir.File("frame.xyz")}, reader).reason(),
            dir.File("frame.xyz") + ": unknown file type '.xyz'");
  EXPECT_FALSE(reader);
  // All these extensions count as stills in either case, while ".avi" does not.
  for (const char* name :
       {"a.bmp", "a.JPG", "a.jpeg", "a.png", "a.tif", "a.TIFF", "a.fit", "a.fits", "a.fts"})
    EXPECT_TRUE(IsStillImageFile(name)) << name;
  EXPECT_FALSE(IsStillImageFile("a.avi"));
}

}  // namespace
}  // namespace kalvinor
