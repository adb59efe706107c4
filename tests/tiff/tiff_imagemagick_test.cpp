// SPDX-License-Identifier: GPL-3.0-or-later
// Files written by ImageMagick read with the values ImageMagick itself reads from them, and
// files this codec writes read back by ImageMagick.
#include <gtest/gtest.h>

#include <cmath>

#include "tiff/tiff_codec.h"
#include "tiff/tiff_ifd.h"
#include "support/temp_dir.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

// Red rises with the column (i/6 over 7 columns), green with the row (j/4 over 5 rows), and blue
// with both. The largest i + j is 6 + 4 = 10, so each channel spans 0 to 1.
constexpr const char* kColour =
    "-size 7x5 xc:black -channel R -fx 'i/6' -channel G -fx 'j/4' -channel B -fx '(i+j)/10' "
    "+channel";
// i + 7 j numbers the 35 pixels 0 to 34 in reading order, so the grey steps evenly from black to
// white.
constexpr const char* kGrey = "-size 7x5 xc:white -fx '(i+7*j)/34' -colorspace gray";
// The fixed seed makes the noise repeatable. The 48 rows at 16 rows per strip give three strips.
constexpr const char* kNoise = "-seed 3 -size 64x48 'xc:rgb(100,150,200)' +noise Random";

// Used to skip, rather than fail, the tests where convert cannot be run.
bool HaveConvert() {
  return RunCommand("convert -version") == 0;
}

// ImageMagick's own reading of a file as raw R, G, B samples of 8 or 16 bits.
std::string Reference(const TempDir& dir, const std::string& file, int depth) {
  // Raw output is written low byte first, the order Sample16 reads.
  const std::string out = dir.File("reference.raw");
  const std::string command =
      "convert '" + file + "' -depth " + std::to_string(depth) + " -endian LSB rgb:'" + out + "'";
  EXPECT_EQ(RunCommand(command), 0) << command;
  return ReadBytes(out);
}

// Sample i of a little-endian 16-bit stream; bytes 0x34, 0x12 give 0x1234.
uint16_t Sample16(const std::string& raw, size_t i) {
  return static_cast<uint16_t>(uint8_t(raw[2 * i + 1]) << 8 | uint8_t(raw[2 * i]));
}

TEST(TiffImageMagick, FilesReadWithImageMagicksValues) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  enum class Kind { kBytes, kGrey16, kRgb16 };
  struct Case {
    const char* name;
    std::string args;
    Kind kind;
    uint32_t bits;         // per pixel, as the file must have it
    uint32_t compression;  // as the file must have it
    bool bigEndian;
  };
  const std::string lzw = " -compress lzw", msb = " -define tiff:endian=msb";
  const std::string g = kGrey, c = kColour, n = kNoise;
  const std::vector<Case> cases = {
      {"grey 1", g + " -type bilevel -depth 1", Kind::kBytes, 1, 1, false},
      {"grey 4", g + " -depth 4", Kind::kBytes, 4, 1, false},
      {"grey 8", g + " -depth 8", Kind::kBytes, 8, 1, false},
      {"grey 8 lzw", g + " -depth 8" + lzw, Kind::kBytes, 8, 5, false},
      {"grey 16", g + " -depth 16", Kind::kGrey16, 16, 1, false},
      {"grey 16 lzw msb", g + " -depth 16" + lzw + msb, Kind::kGrey16, 16, 5, true},
      {"rgb 8", c + " -depth 8", Kind::kBytes, 24, 1, false},
      {"rgb 8 lzw msb", c + " -depth 8" + lzw + msb, Kind::kBytes, 24, 5, true},
      {"rgb 16", c + " -depth 16", Kind::kRgb16, 48, 1, false},
      {"rgb 16 msb", c + " -depth 16" + msb, Kind::kRgb16, 48, 1, true},
      {"rgb 16 lzw", c + " -depth 16" + lzw, Kind::kRgb16, 48, 5, false},
      {"noise 8 lzw strips", n + " -depth 8" + lzw + " -define tiff:rows-per-strip=16",
       Kind::kBytes, 24, 5, false},
      {"noise 16 lzw strips msb", n + " -depth 16" + lzw + msb + " -define tiff:rows-per-strip=16",
       Kind::kRgb16, 48, 5, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    const std::string file = dir.File("in.tif");
    ASSERT_EQ(RunCommand("convert " + k.args + " '" + file + "'"), 0);

    // Make sure the file has the layout the case is about.
    const std::string bytes = ReadBytes(file);
    // The layout is checked first, so if convert writes a different layout, the test stops here
    // rather than comparing pixels for the wrong kind of file.
    TIFD ifd;
    ASSERT_TRUE(Ok(ifd.Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
    ASSERT_EQ(ifd.BitsPerPixel(), k.bits);
    ASSERT_EQ(ifd.compression, k.compression);
    ASSERT_EQ(ifd.bigEndian, k.bigEndian);

    TTIFFBitMap b;
    int high = 0;
    ASSERT_TRUE(Ok(ReadTiff(file, b, high)));
    // kBytes cases are compared against an 8-bit reference, the others against 16 bits.
    const bool bytes8 = k.kind == Kind::kBytes;
    const std::string ref = Reference(dir, file, bytes8 ? 8 : 16);
    const size_t pixels = size_t(b.Width()) * b.Height();
    ASSERT_EQ(ref.size(), pixels * (bytes8 ? 3 : 6));
    int maxGrey = 0;
    // Raster and view are walked as one run of 3 samples per pixel from row 0. The view holds
    // samples as B, G, R, hence view[2 - ch].
    for (size_t p = 0; p < pixels; ++p) {
      const uint16_t* raster = b.Row(0) + 3 * p;
      const uint8_t* view = b.view.Data() + 3 * p;
      for (int ch = 0; ch < 3; ++ch) {
        const uint16_t expected = bytes8 ? uint8_t(ref[3 * p + ch]) : Sample16(ref, 3 * p + ch);
        switch (k.kind) {
          // 8-bit samples are widened by 256 in the raster, so 200 becomes 51200.
          case Kind::kBytes:
            ASSERT_EQ(view[2 - ch], expected) << p;
            ASSERT_EQ(raster[ch], expected * 256) << p;
            break;
          case Kind::kGrey16:
            ASSERT_EQ(raster[ch], expected) << p;
            // The view holds the rounded 8-bit scale of a 16-bit grey: 32768 × 255 / 65535 ≈
            // 127.502 gives 128.
            ASSERT_EQ(view[2 - ch], std::nearbyint(expected * 255.0 / 65535)) << p;
            maxGrey = std::max<int>(maxGrey, expected);
            break;
          case Kind::kRgb16:
            ASSERT_EQ(raster[ch], expected) << p;
            // For 16-bit colour the view keeps the high byte, so 0x1234 gives 0x12.
            ASSERT_EQ(view[2 - ch], expected >> 8) << p;
            break;
        }
      }
    }
    // high must equal the largest 16-bit grey sample. It must stay 0 for the other kinds, where
    // maxGrey is never raised.
    EXPECT_EQ(high, maxGrey);
  }
}

TEST(TiffImageMagick, WrittenFilesReadBackInImageMagick) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  TTIFFBitMap bitmap;
  bitmap.Allocate(6, 4);
  for (int y = 0; y < 4; ++y) {
    // The products wrap to 16 and 8 bits, which spreads the 18 samples of each 6-pixel row over
    // the whole range.
    for (int i = 0; i < 18; ++i) bitmap.Row(y)[i] = static_cast<uint16_t>(y * 16411 + i * 3637);
    for (int i = 0; i < 18; ++i) bitmap.view.Row(y)[i] = static_cast<uint8_t>(y * 61 + i * 13);
  }
  TempDir dir;
  // 48 bits per pixel writes the 16-bit raster and 24 writes the 8-bit view; the checks below
  // confirm which buffer each file holds.
  ASSERT_TRUE(Ok(WriteTiff(dir.File("deep.tif"), bitmap, 48)));
  ASSERT_TRUE(Ok(WriteTiff(dir.File("view.tif"), bitmap, 24)));
  const std::string deep = Reference(dir, dir.File("deep.tif"), 16);
  const std::string view = Reference(dir, dir.File("view.tif"), 8);
  // 24 pixels × 6 bytes = 144 and 24 × 3 bytes = 72.
  ASSERT_EQ(deep.size(), 6u * 4 * 6);
  ASSERT_EQ(view.size(), 6u * 4 * 3);
  for (size_t i = 0; i < 6 * 4 * 3; ++i) {
    EXPECT_EQ(Sample16(deep, i), bitmap.Row(0)[i]) << i;
    // i / 3 * 3 + 2 - i % 3 swaps R and B within each pixel, so reference byte 0 (R of pixel 0) is
    // compared with view byte 2.
    EXPECT_EQ(uint8_t(view[i]), bitmap.view.Data()[i / 3 * 3 + 2 - i % 3]) << i;
  }
}

}  // namespace
}  // namespace kalvinor
