// SPDX-License-Identifier: GPL-3.0-or-later
#include "tiff/tiff_codec.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tiff/tiff_ifd.h"
#include "support/temp_dir.h"
#include "tiff_test_fixture.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

using namespace tifftest;

// Parses an in-memory file; high is read before the call and replaced by the reader (see
// Grey16MapsThroughTheHighValue).
Status Read(const std::string& file, TTIFFBitMap& bitmap, int& high) {
  return ReadTiffData(reinterpret_cast<const uint8_t*>(file.data()), file.size(), bitmap, high);
}

// Reads a file that must be valid; returns the bitmap.
TTIFFBitMap ReadOk(const std::string& file, int& high) {
  TTIFFBitMap bitmap;
  // A bad file fails the test here, but the bitmap is still returned, so callers go on comparing.
  EXPECT_TRUE(Ok(Read(file, bitmap, high)));
  return bitmap;
}

TTIFFBitMap ReadOk(const std::string& file) {
  int high = 0;
  return ReadOk(file, high);
}

// Copies Stride × Height bytes of the 8-bit view, so any row padding is included.
std::vector<uint8_t> ViewBytes(const TTIFFBitMap& b) {
  return {b.view.Data(), b.view.Data() + size_t(b.view.Stride()) * b.view.Height()};
}

// Three 16-bit samples per pixel, row by row, taking only Width × 3 from each row.
std::vector<uint16_t> RasterSamples(const TTIFFBitMap& b) {
  std::vector<uint16_t> out;
  for (int y = 0; y < b.Height(); ++y) out.insert(out.end(), b.Row(y), b.Row(y) + b.Width() * 3);
  return out;
}

TEST(TiffCodecWrite, TwoByOneFileHasTheFixedLayout) {
  TTIFFBitMap bitmap;
  bitmap.Allocate(2, 1);
  const uint16_t samples[6] = {0x0102, 0x0304, 0x0506, 0xA1A2, 0xB1B2, 0xFFFF};
  std::copy(samples, samples + 6, bitmap.Row(0));
  struct Case {
    int bitsPerPixel;
    uint32_t photometric;
    uint32_t samplesPerPixel;
    std::string pixels;  // little-endian samples after the directory
  };
  // The 16-bit case writes only each pixel's green sample, 0x0304 and 0xB1B2, low byte first.
  const Case cases[] = {
      {48, 2, 3, std::string("\x02\x01\x04\x03\x06\x05\xA2\xA1\xB2\xB1\xFF\xFF", 12)},
      {16, 1, 1, std::string("\x04\x03\xB2\xB1", 4)},  // green only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitsPerPixel);
    TempDir dir;
    ASSERT_TRUE(Ok(WriteTiff(dir.File("a.tif"), bitmap, c.bitsPerPixel)));
    const std::string file = ReadBytes(dir.File("a.tif"));

    // Little-endian header with the directory at offset 8, then 14 entries of 12 bytes and a zero
    // next-directory offset: 8 + 2 + 168 + 4 = 182 bytes before the pixels.
    std::string expected = "II";
    Put(expected, 42, 2, false);
    Put(expected, 8, 4, false);
    // Each entry is tag, type, a count of 1 and the value; a SHORT value fills two bytes and is
    // padded with two zero bytes to the 4-byte field.
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
      Put(expected, tag, 2, false);
      Put(expected, type, 2, false);
      Put(expected, 1, 4, false);
      Put(expected, value, type == kShort ? 2 : 4, false);
      if (type == kShort) Put(expected, 0, 2, false);
    };
    Put(expected, 14, 2, false);
    // Tags in ascending order: NewSubfileType, ImageWidth, ImageLength, BitsPerSample 16, no
    // compression, Photometric, FillOrder, StripOffsets 182, Orientation, SamplesPerPixel,
    // RowsPerStrip, StripByteCounts, PlanarConfiguration, Predictor.
    entry(254, kLong, 0);
    entry(256, kShort, 2);
    entry(257, kShort, 1);
    entry(258, kShort, 16);
    entry(259, kShort, 1);
    entry(262, kShort, c.photometric);
    entry(266, kShort, 1);
    entry(273, kLong, 182);
    entry(274, kShort, 1);
    entry(277, kShort, c.samplesPerPixel);
    entry(278, kShort, 1);
    entry(279, kLong, static_cast<uint32_t>(c.pixels.size()));
    entry(284, kShort, 1);
    entry(317, kShort, 1);
    Put(expected, 0, 4, false);
    ASSERT_EQ(expected.size(), 182u);
    EXPECT_EQ(file, expected + c.pixels);
  }
}

TEST(TiffCodecWrite, RoundTripsTheRasterExactly) {
  TTIFFBitMap bitmap;
  bitmap.Allocate(5, 3);
  for (int y = 0; y < 3; ++y) {
    // y·20011 + i·4099 wraps modulo 65536, giving samples spread over the whole range.
    for (int i = 0; i < 15; ++i) bitmap.Row(y)[i] = static_cast<uint16_t>(y * 20011 + i * 4099);
  }
  // Grey keeps the green samples, read back into every channel.
  std::vector<uint16_t> grey = RasterSamples(bitmap);
  int maxGreen = 0;
  for (size_t i = 0; i < grey.size(); ++i) {
    // i / 3 * 3 + 1 is the green index of sample i's pixel; sample 5, for example, takes sample 4.
    grey[i] = grey[i / 3 * 3 + 1];
    maxGreen = std::max<int>(maxGreen, grey[i]);
  }
  struct Case {
    int bitsPerPixel;
    std::vector<uint16_t> samples;
    int high;  // the largest grey sample the reader reports
    uint8_t redView;
  };
  // The 48-bit read leaves high at 0, while the grey read reports its largest sample. The red view
  // byte is red's high byte for colour, and for grey it is green rescaled by 255/65535 and
  // rounded.
  const Case cases[] = {
      {48, RasterSamples(bitmap), 0, static_cast<uint8_t>(bitmap.Row(2)[0] >> 8)},
      {16, grey, maxGreen, static_cast<uint8_t>(std::nearbyint(bitmap.Row(2)[1] * 255.0 / 65535))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitsPerPixel);
    TempDir dir;
    ASSERT_TRUE(Ok(WriteTiff(dir.File("r.tif"), bitmap, c.bitsPerPixel)));
    // 182 header bytes plus 15 pixels of 6 or 2 bytes: 272 for 48 bits, 212 for 16.
    EXPECT_EQ(std::filesystem::file_size(dir.File("r.tif")), 182u + c.bitsPerPixel / 8 * 15);
    TTIFFBitMap back;
    int high = 65535;  // the full scale maps to 255
    ASSERT_TRUE(Ok(ReadTiff(dir.File("r.tif"), back, high)));
    EXPECT_EQ(RasterSamples(back), c.samples);
    EXPECT_EQ(back.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(high, c.high);
    EXPECT_EQ(back.view.Row(2)[2], c.redView);  // in BGR order
  }
}

TEST(TiffCodecWrite, RoundTripsThe24BitView) {
  TTIFFBitMap bitmap;
  bitmap.view.Resize(3, 2);
  for (int i = 0; i < 18; ++i) bitmap.view.Data()[i] = static_cast<uint8_t>(i * 13 + 1);
  TempDir dir;
  ASSERT_TRUE(Ok(WriteTiff(dir.File("v.tif"), bitmap, 24)));
  const std::string file = ReadBytes(dir.File("v.tif"));
  ASSERT_EQ(file.size(), 182u + 18);
  // The view stores blue, green, red, so its byte 2 is the first pixel byte in the file, at 182.
  EXPECT_EQ(static_cast<uint8_t>(file[182]), bitmap.view.Data()[2]);  // red first in the file
  EXPECT_EQ(ViewBytes(ReadOk(file)), ViewBytes(bitmap));
}

TEST(TiffCodecWrite, SizesBeyondShortRangeAreWrittenAsLong) {
  TTIFFBitMap bitmap;
  bitmap.Allocate(70000, 1);
  // Red of the last pixel, which is read back correctly only if the full LONG width is used.
  bitmap.Row(0)[3 * 69999] = 4242;
  TempDir dir;
  ASSERT_TRUE(Ok(WriteTiff(dir.File("w.tif"), bitmap, 48)));
  const std::string file = ReadBytes(dir.File("w.tif"));
  // The 8-byte header, 2-byte count, 12-byte NewSubfileType entry and 2-byte ImageWidth tag put
  // the type at 24; in little-endian order its code is that first byte.
  EXPECT_EQ(static_cast<uint8_t>(file[8 + 2 + 12 + 2]), kLong);  // ImageWidth's type
  TTIFFBitMap back = ReadOk(file);
  ASSERT_EQ(back.Width(), 70000);
  EXPECT_EQ(back.Row(0)[3 * 69999], 4242);
}

TEST(TiffCodecWrite, FailedWriteLeavesTheExistingFileIntact) {
  TempDir dir;
  const std::string target = dir.File("keep.tif");
  WriteBytes(target, "old contents");
  TTIFFBitMap bitmap;
  bitmap.Allocate(2, 2);
  std::string error;
  // A folder in the way of the temporary file makes the write fail even for the superuser.
  const std::string blocker = target + ".tmp" + std::to_string(::getpid());
  // The blocker's name must match the writer's temporary file: the target plus ".tmp" and this
  // process's id.
  std::filesystem::create_directory(blocker);
  error = WriteTiff(target, bitmap, 48).reason();
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(error.empty());
  // The failed write must not have replaced the target.
  EXPECT_EQ(ReadBytes(target), "old contents");

  error.clear();
  error = WriteTiff(dir.File("missing/folder/x.tif"), bitmap, 48).reason();
  EXPECT_FALSE(error.empty());
  EXPECT_NE(error.find("missing/folder"), std::string::npos) << error;
  // An unallocated bitmap and 32 bits per pixel are both refused before any file appears.
  EXPECT_FALSE(Ok(WriteTiff(dir.File("x.tif"), TTIFFBitMap{}, 48)));
  EXPECT_FALSE(Ok(WriteTiff(dir.File("x.tif"), bitmap, 32)));
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.tif")));
}

TEST(TiffCodecRead, BigEndianGreyReadsLikeItsLittleEndianTwin) {
  // Two rows of three 8-bit grey pixels, built once in each byte order; one-byte samples read
  // alike either way.
  Image image{.width = 3, .height = 2, .data = std::string("\x00\x10\x80\xFF\x7F\x01", 6)};
  const TTIFFBitMap little = ReadOk(BuildImage(image, false));
  const TTIFFBitMap big = ReadOk(BuildImage(image, true));
  EXPECT_EQ(ViewBytes(little), ViewBytes(big));
  EXPECT_EQ(RasterSamples(little), RasterSamples(big));
  // View byte 3 is the first channel of pixel 1 of row 0 (0x10); byte 5 of row 1 is the last
  // channel of its pixel 1 (0x7F).
  EXPECT_EQ(little.view.Row(0)[3], 0x10);
  EXPECT_EQ(little.view.Row(1)[5], 0x7F);
  EXPECT_EQ(little.Row(0)[6], 0x8000);  // 8-bit samples enter the raster as byte x 256
}

TEST(TiffCodecRead, Grey16MapsThroughTheHighValue) {
  struct Case {
    int highIn;
    bool bigEndian;
    uint8_t view0;  // of the sample 32768
    uint8_t view1;  // of the sample 4095
  };
  for (const Case& c : {Case{65535, false, 128, 16}, Case{0, false, 128, 16},
                        Case{0, true, 128, 16}, Case{4095, false, 255, 255}}) {
    Image image{.width = 2, .bitsPerSample = 16, .data = Samples16({32768, 4095}, c.bigEndian)};
    // The reader reports 32768, the largest sample, in every case. An input of 0 gives the same
    // levels as 65535 (32768 → 128, and 4095 → 16 from 4095 × 255/65535 = 15.9), while 4095 puts
    // both samples at or above full scale, so both become 255.
    int high = c.highIn;
    const TTIFFBitMap b = ReadOk(BuildImage(image, c.bigEndian), high);
    EXPECT_EQ(high, 32768);
    EXPECT_EQ(b.bitsPerPixel, 16);
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_EQ(b.view.Row(0)[ch], c.view0) << c.highIn;
      EXPECT_EQ(b.view.Row(0)[3 + ch], c.view1) << c.highIn;
      EXPECT_EQ(b.Row(0)[ch], 32768);
      EXPECT_EQ(b.Row(0)[3 + ch], 4095);
    }
  }
}

TEST(TiffCodecRead, ColourMapLevelsUseTheRootMapping) {
  // The map holds 256 red levels, then 256 green, then 256 blue; pixel 0 uses index 1 and pixel 1
  // uses index 2.
  std::vector<uint32_t> map(3 * 256, 0);
  map[1] = 65535;        // red of index 1
  map[256 + 1] = 32768;  // green of index 1
  map[512 + 1] = 0;      // blue of index 1
  map[512 + 2] = 32768;
  Image image{.width = 2,
              .photometric = 3,
              .data = std::string("\x01\x02", 2),
              .extra = {{320, kShort, map}}};
  const TTIFFBitMap b = ReadOk(BuildImage(image));
  // 32768 becomes 180 through the square root, since sqrt(32768/65535) × 255 = 180.3, while 65535
  // gives 255 and 0 gives 0.
  const std::vector<uint8_t> expected = {0, 180, 255, 180, 0, 0};  // blue, green, red per pixel
  EXPECT_EQ(ViewBytes(b), expected);
  // The raster keeps the mapped 8-bit red level times 256, not the map's 16-bit entry.
  EXPECT_EQ(b.Row(0)[0], 255 * 256);
}

TEST(TiffCodecRead, NarrowGreyUsesRampsPerPhotometric) {
  struct Case {
    uint32_t bits;
    uint32_t photometric;
    std::string data;
    std::vector<uint8_t> levels;
  };
  // \xA0 holds bits 1,0,1 for three 1-bit pixels; "\x0F\x80" holds nibbles 0, 15 and 8, scaled by
  // 17 to 0, 255 and 136. Photometric 0 inverts each level, so 255 − 136 = 119.
  for (const Case& c :
       {Case{1, 1, "\xA0", {255, 0, 255}}, Case{1, 0, "\xA0", {0, 255, 0}},
        Case{4, 1, "\x0F\x80", {0, 255, 136}}, Case{4, 0, "\x0F\x80", {255, 0, 119}}}) {
    Image image{.width = 3, .bitsPerSample = c.bits, .photometric = c.photometric, .data = c.data};
    const TTIFFBitMap b = ReadOk(BuildImage(image));
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b.view.Row(0)[3 * x + 1], c.levels[x]) << c.bits << x;
  }
}

TEST(TiffCodecRead, ColourLayoutsFillViewAndRaster) {
  struct Case {
    const char* name;
    Image image;
    std::vector<uint8_t> view;
    std::vector<uint16_t> raster;
  };
  // Views are BGR copies of each sample's top byte, and rasters hold the samples on a 16-bit
  // scale. An 8-bit 0x10 becomes 0x1000, the fourth RGBA sample is dropped, and the 16-bit 0x1234
  // shows as 0x12 in the view.
  const std::vector<Case> cases = {
      {"rgb24",
       {.samplesPerPixel = 3, .photometric = 2, .data = "\x10\x20\x30"},
       {0x30, 0x20, 0x10},
       {0x1000, 0x2000, 0x3000}},
      {"rgba32",
       {.samplesPerPixel = 4, .photometric = 2, .data = "\x10\x20\x30\x99"},
       {0x30, 0x20, 0x10},
       {0x1000, 0x2000, 0x3000}},
      {"rgb48",
       {.bitsPerSample = 16,
        .samplesPerPixel = 3,
        .photometric = 2,
        .data = Samples16({0x1234, 0xFFFF, 0x00FF})},
       {0x00, 0xFF, 0x12},
       {0x1234, 0xFFFF, 0x00FF}},
      // c = 0, m = 255, y = 128, k = 0: 255, round(0 + 51 + 0) = 51, round(38.1 + 51 + 63.5) = 153
      {"cmyk",
       {.samplesPerPixel = 4, .photometric = 5, .data = std::string("\x00\xFF\x80\x00", 4)},
       {153, 51, 255},
       {255 * 256, 51 * 256, 153 * 256}},
  };
  for (const Case& c : cases) {
    const TTIFFBitMap b = ReadOk(BuildImage(c.image));
    EXPECT_EQ(ViewBytes(b), c.view) << c.name;
    EXPECT_EQ(RasterSamples(b), c.raster) << c.name;
  }
}

TEST(TiffCodecRead, StripsAndInlineArraysAreFollowed) {
  // Three rows in two strips of two rows: the offsets (two SHORTs) sit inside the entry.
  const std::string data = "\x05\x06\x01\x02\x03\x04";
  // The second strip lies before the first in the file (offset 8 for row 2, offset 10 for rows
  // 0–1), so pixels 1 to 6 come out in order only if each strip is read at its own offset.
  const std::string file = BuildTiff(true,
                                     {{256, kShort, {2}},
                                      {257, kShort, {3}},
                                      {258, kShort, {8}},
                                      {262, kShort, {1}},
                                      {273, kShort, {10, 8}},
                                      {278, kLong, {2}},
                                      {279, kShort, {4, 2}}},
                                     data);
  const TTIFFBitMap b = ReadOk(file);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.view.Data()[3 * i], i + 1);
}

TEST(TiffCodecRead, LzwWithPredictorMatchesTheUncompressedImage) {
  struct Case {
    uint32_t spp, bps, photometric;
  };
  for (const Case& c :
       {Case{1, 8, 1}, Case{3, 8, 2}, Case{4, 8, 5}, Case{1, 16, 1}, Case{3, 16, 2}}) {
    const uint32_t width = 9, height = 4;
    const size_t rowBytes = width * c.spp * c.bps / 8;
    std::string plain;
    // A byte pattern that changes unevenly from sample to sample, so the differences and LZW codes
    // are not trivial.
    for (size_t i = 0; i < rowBytes * height; ++i) plain += static_cast<char>((i * 7919) >> 3);
    const size_t sampleBytes = c.bps / 8;
    const size_t rowSamples = rowBytes / sampleBytes;
    for (bool bigEndian : {false, true}) {
      // Each sample is stored as its difference to the sample one pixel to its left.
      const auto get = [&](const std::string& s, size_t at) -> uint32_t {
        if (sampleBytes == 1) return uint8_t(s[at]);
        const uint8_t first = s[2 * at], second = s[2 * at + 1];
        return bigEndian ? first << 8 | second : second << 8 | first;
      };
      std::string differenced;
      for (size_t y = 0; y < height; ++y) {
        for (size_t i = 0; i < rowSamples; ++i) {
          const size_t at = y * rowSamples + i;
          // The row's first pixel (i < spp) has no left neighbour and is stored as is; a negative
          // difference wraps, so 3 − 5 becomes 0xFFFE before Put writes its bytes.
          const uint32_t left = i < c.spp ? 0 : get(plain, at - c.spp);
          Put(differenced, (get(plain, at) - left) & 0xFFFF, static_cast<int>(sampleBytes),
              bigEndian);
        }
      }
      Image image{.width = width,
                  .height = height,
                  .bitsPerSample = c.bps,
                  .samplesPerPixel = c.spp,
                  .photometric = c.photometric,
                  .data = plain};
      // The uncompressed read of the same image is the reference, so the comparison checks that
      // decoding LZW and undoing predictor 2 recover the plain samples.
      const TTIFFBitMap expected = ReadOk(BuildImage(image, bigEndian));
      image.data = LzwEncode(differenced);
      image.compression = 5;
      image.extra = {{317, kShort, {2}}};
      const TTIFFBitMap b = ReadOk(BuildImage(image, bigEndian));
      EXPECT_EQ(ViewBytes(b), ViewBytes(expected)) << c.spp << "x" << c.bps << bigEndian;
      EXPECT_EQ(RasterSamples(b), RasterSamples(expected)) << c.spp << "x" << c.bps << bigEndian;
    }
  }
}

TEST(TiffCodecRead, UnsupportedLayoutsAreRefused) {
  struct Case {
    const char* name;
    Image image;
  };
  const std::vector<Case> cases = {
      {"planar",
       {.samplesPerPixel = 3, .photometric = 2, .data = "abc", .extra = {{284, kShort, {2}}}}},
      {"tiles", {.data = "a", .extra = {{322, kShort, {16}}}}},
      {"deflate", {.data = "a", .compression = 8}},
      {"fill order", {.data = "a", .extra = {{266, kShort, {2}}}}},
      {"ycbcr", {.samplesPerPixel = 3, .photometric = 6, .data = "abc"}},
      {"12 bits", {.bitsPerSample = 12, .data = "ab"}},
      {"float predictor", {.data = "a", .extra = {{317, kShort, {3}}}}},
      {"palette without map", {.photometric = 3, .data = "a"}},
      {"mixed sample widths",
       {.samplesPerPixel = 3,
        .photometric = 2,
        .data = "abcd",
        .extra = {{258, kShort, {8, 16, 8}}}}},
  };
  for (const Case& c : cases) {
    TTIFFBitMap b;
    int high = 0;
    // Each case adds one layout the reader refuses: planar configuration 2, tiles, Deflate,
    // reversed fill order, YCbCr, 12-bit samples, the floating-point predictor, a palette without
    // ColorMap, and unequal BitsPerSample.
    const std::string error = Read(BuildImage(c.image), b, high).reason();
    // rfind(..., 0) returns 0 only when the reason starts with the common read-problem prefix.
    EXPECT_EQ(error.rfind(kTiffReadProblem, 0), 0u) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace kalvinor
