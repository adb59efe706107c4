// SPDX-License-Identifier: GPL-3.0-or-later
// BMP, JPEG, 16-bit PNG and 48-bit TIFF files read back by ImageMagick and PIL.
#include <gtest/gtest.h>

#include <cmath>

#include "output/bmp_writer.h"
#include "output/hibit_writers.h"
#include "output/jpeg_writer.h"
#include "support/temp_dir.h"
#include "writer_test_support.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

// PIL: size, mode, then R G B of every pixel row by row.
constexpr const char* kPilPixels = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1])
print(im.format, im.mode, im.size[0], im.size[1])
for y in range(im.size[1]):
    for x in range(im.size[0]):
        print(*im.getpixel((x, y)))
)";

// PIL reports R G B while each bitmap pixel holds blue, green, red, so values[i] is compared with
// p[2].
TEST(BitmapWriters, BmpReadsBackExactlyInPil) {
  if (!HavePython("PIL")) GTEST_SKIP() << "python3 PIL is not installed";
  TempDir dir;
  const Bitmap24 bitmap = DistinctBitmap();
  ASSERT_TRUE(Ok(WriteBmp(dir.File("a.bmp"), bitmap, true)));
  // 54 header bytes + 3 rows of 15 bytes padded to 16.
  EXPECT_EQ(ReadBytes(dir.File("a.bmp")).size(), 54u + 3 * 16);
  const std::string out = RunPython(dir, kPilPixels, dir.File("a.bmp"));
  ASSERT_EQ(out.substr(0, out.find('\n')), "BMP RGB 5 3");
  const std::vector<int64_t> values = Numbers(out.substr(out.find('\n')));
  ASSERT_EQ(values.size(), 45u);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const uint8_t* p = bitmap.Row(y) + 3 * x;
      const size_t i = (y * 5 + x) * 3;
      EXPECT_EQ(values[i], p[2]) << x << "," << y;
      EXPECT_EQ(values[i + 1], p[1]);
      EXPECT_EQ(values[i + 2], p[0]);
    }
  }
}

TEST(BitmapWriters, JpegDecodesToTheImageWithinQuality) {
  if (!HavePython("PIL")) GTEST_SKIP() << "python3 PIL is not installed";
  TempDir dir;
  // Flat 8 x 8 blocks survive JPEG almost unchanged; a frame of blocks in four colours.
  Bitmap24 bitmap(32, 16);
  // Each 8-pixel-wide column band takes colours[(x / 8) % 4], so the 32-pixel width shows all
  // four.
  const uint8_t colours[4][3] = {{200, 30, 60}, {10, 220, 90}, {40, 70, 250}, {128, 128, 128}};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      const uint8_t* c = colours[(x / 8) % 4];
      bitmap.SetPixel(x, y, c[0], c[1], c[2]);
    }
  }
  struct Case {
    int quality;
    int tolerance;
  };
  for (const Case& c : {Case{100, 3}, Case{kJpegDefaultQuality, 12}}) {
    const std::string file = dir.File("q" + std::to_string(c.quality) + ".jpg");
    ASSERT_TRUE(Ok(WriteJpeg(file, bitmap, true, c.quality)));
    const std::string out = RunPython(dir, kPilPixels, file);
    ASSERT_EQ(out.substr(0, out.find('\n')), "JPEG RGB 32 16");
    const std::vector<int64_t> values = Numbers(out.substr(out.find('\n')));
    ASSERT_EQ(values.size(), 32u * 16 * 3);
    for (int y = 0; y < 16; ++y) {
      // Checks columns 4, 12, 20 and 28, the middle of each band, where JPEG blurs the colour
      // least.
      for (int x = 2; x < 32; x += 8) {  // away from the colour edges
        for (int k = 0; k < 3; ++k) {
          EXPECT_NEAR(values[(y * 32 + x + 2) * 3 + k], colours[(x / 8) % 4][k], c.tolerance)
              << "quality " << c.quality << " at " << x + 2 << "," << y;
        }
      }
    }
  }
}

TEST(BitmapWriters, EmptyBitmapIsRefusedWithAReason) {
  TempDir dir;
  std::string error;
  // An empty bitmap is refused with a reason naming "no image", and no file is created.
  error = WriteBmp(dir.File("e.bmp"), Bitmap24(), true).reason();
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error.find("no image"), std::string::npos) << error;
  EXPECT_FALSE(Ok(WriteJpeg(dir.File("e.jpg"), Bitmap24(), true)));
  EXPECT_FALSE(std::filesystem::exists(dir.File("e.bmp")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("e.jpg")));
}

TEST(HiBitWriters, Png16HoldsEverySampleAndTheSoftwareText) {
  if (!HaveConvert() || !HavePython("PIL")) GTEST_SKIP() << "ImageMagick or PIL missing";
  TempDir dir;
  const TTIFFBitMap image = DistinctRaster();
  // Only the 5 x 3 area is written; identify must report a 16-bit sRGB image, and PIL the Software
  // text with the program version.
  ASSERT_TRUE(Ok(WritePng16(dir.File("a.png"), image, 5, 3, true)));
  EXPECT_EQ(MagickSamples16(dir, dir.File("a.png")), RasterSamples(image));
  std::string identify;
  ASSERT_EQ(
      RunCommand("identify -format '%w %h %z %[channels]' '" + dir.File("a.png") + "'", &identify),
      0);
  EXPECT_EQ(identify, "5 3 16 srgb");
  const std::string text = RunPython(
      dir, "import sys\nfrom PIL import Image\nprint(Image.open(sys.argv[1]).info['Software'])\n",
      dir.File("a.png"));
  EXPECT_EQ(text, std::string("Kalvinor ") + kProgramFileVersion + "\n");
}

TEST(HiBitWriters, TopLeftAreaOfALargerRasterIsWritten) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  TempDir dir;
  TTIFFBitMap large;
  // A 7 x 4 raster holds the distinct 5 x 3 samples in its top-left area.
  large.Allocate(7, 4);  // a raster with a margin, as the render keeps one
  const TTIFFBitMap image = DistinctRaster();
  for (int y = 0; y < 3; ++y) std::copy_n(image.Row(y), 15, large.Row(y));
  ASSERT_TRUE(Ok(WritePng16(dir.File("a.png"), large, 5, 3, true)));
  ASSERT_TRUE(Ok(WriteHiBitTiff(dir.File("a.tif"), large, 5, 3, true)));
  EXPECT_EQ(MagickSamples16(dir, dir.File("a.png")), RasterSamples(image));
  EXPECT_EQ(MagickSamples16(dir, dir.File("a.tif")), RasterSamples(image));
  // An area beyond the raster is refused, nothing is read outside it.
  EXPECT_FALSE(Ok(WritePng16(dir.File("b.png"), large, 8, 3, true)));
  EXPECT_FALSE(Ok(WriteHiBitTiff(dir.File("b.tif"), large, 7, 5, true)));
  EXPECT_FALSE(std::filesystem::exists(dir.File("b.png")));
}

// Three planes where sample (x, y, c) is scale x ((y x width + x) x 3 + c), the same numbering as
// the raster.
std::array<T2dArrays, 3> Planes(int width, int height, float scale) {
  std::array<T2dArrays, 3> planes;
  for (int c = 0; c < 3; ++c) {
    planes[c].Create(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) planes[c][x][y] = scale * ((y * width + x) * 3 + c);
    }
  }
  return planes;
}

TEST(HiBitWriters, StackTiffScalesToTheLargestSum) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  TempDir dir;
  struct Case {
    const char* name;
    bool colour;
    // Sums are scaled so the largest written sum becomes 65535.
    float scale;  // sums are scale x (0..44); negative sums clamp to 0
  };
  for (const Case& c : {Case{"colour", true, 2.5f}, Case{"mono", false, 7.0f},
                        Case{"zero", true, 0.0f}, Case{"negative", true, -1.0f}}) {
    const std::array<T2dArrays, 3> planes = Planes(5, 3, c.scale);
    const std::string file = dir.File(std::string(c.name) + ".tif");
    ASSERT_TRUE(Ok(WriteStackTiff(file, planes, 5, 3, c.colour)));
    const std::vector<int64_t> samples = MagickSamples16(dir, file);
    ASSERT_EQ(samples.size(), 45u) << c.name;
    // A mono file takes its samples from green, whose largest sum is 43 x scale; a colour file's
    // largest is 44 x scale.
    const double maximum = c.colour ? 44 * c.scale : 43 * c.scale;  // green holds a mono stack
    for (int i = 0; i < 45; ++i) {
      // A mono TIFF is read back with three channels, each expected to equal the scaled green.
      const int pixel = i / 3, channel = c.colour ? i % 3 : 1;
      const double v = c.scale * (pixel * 3 + channel);
      // Colour scale 2.5: pixel 0's green is 2.5, giving 2.5 / 110 x 65535 = 1489.4, rounded to
      // 1489; zero or negative maxima give all-zero samples, with no division.
      const double expected = maximum > 0 ? std::lrint(std::max(0.0, v) / maximum * 65535) : 0;
      EXPECT_EQ(samples[i], expected) << c.name << " sample " << i;
    }
  }
}

TEST(HiBitWriters, FailedWriteLeavesTheExistingFileIntact) {
  TempDir dir;
  const std::string png = dir.File("kept.png"), tif = dir.File("kept.tif");
  WriteBytes(png, "old png");
  WriteBytes(tif, "old tif");
  // The files exist but writing them fails, so the writers must leave their old contents.
  BlockWrites(png);
  BlockWrites(tif);
  const TTIFFBitMap image = DistinctRaster();
  std::string error;
  error = WritePng16(png, image, 5, 3, true).reason();
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
  EXPECT_FALSE(Ok(WriteHiBitTiff(tif, image, 5, 3, true)));
  EXPECT_EQ(ReadBytes(png), "old png");
  EXPECT_EQ(ReadBytes(tif), "old tif");
  // A missing folder makes the BMP write fail with a reason that names the path.
  error = WriteBmp(dir.File("missing/a.bmp"), Bitmap24(2, 2), true).reason();
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error.find("missing/a.bmp"), std::string::npos) << error;
}

}  // namespace
}  // namespace kalvinor
