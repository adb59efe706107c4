// SPDX-License-Identifier: GPL-3.0-or-later
#include "still_test_support.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

// Each case describes one PNG layout. kind and channels describe the raw input handed to
// ImageMagick, depth is 8 or 16, arguments choose the PNG colour type, and colour is the
// Info().colour the reader must report.
struct PngCase {
  const char* name;
  const char* kind;  // ImageMagick raw layout
  int channels;
  int depth;
  const char* arguments;
  bool colour;
};

class StillPngRoundTrip : public ::testing::TestWithParam<PngCase> {};

TEST_P(StillPngRoundTrip, KeepsEverySample) {
  const PngCase& c = GetParam();
  constexpr int w = 5, h = 3;
  // A depth of 8 gives 1 byte per sample and a depth of 16 gives 2. The same value picks the
  // pattern range and the raw width.
  const int bytes = c.depth / 8;
  const std::vector<int> samples = Pattern(w * h * c.channels, bytes);
  TempDir dir;
  const std::string png = dir.File("frame.png");
  ConvertRaw(dir, RawBytes(samples, bytes), w, h, c.depth, c.kind, c.arguments, png);

  TestFrame frame;
  StillSeriesReader reader;
  ASSERT_TRUE(Ok(reader.Open({png})));
  EXPECT_EQ(reader.Info().format, "PNG");
  EXPECT_EQ(reader.Info().bitsPerSample, c.depth);
  EXPECT_EQ(reader.Info().colour, c.colour);
  ASSERT_TRUE(Ok(reader.Read(0, {}, frame.buffers, frame.result)));
  ASSERT_EQ(frame.result.width, w);
  ASSERT_EQ(frame.result.height, h);
  // The 16-bit side buffer is only filled for 16-bit files, and no PNG case produces float data.
  EXPECT_EQ(frame.result.hiBit, c.depth == 16);
  EXPECT_FALSE(frame.result.floatData);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int pixel = (y * w + x) * c.channels;
      for (int rgb = 0; rgb < 3; ++rgb) {
        // Grey (with or without alpha) repeats its one sample; alpha is dropped.
        const int sample = samples[pixel + (c.channels >= 3 ? rgb : 0)];
        // The 8-bit view of a 16-bit sample is its high byte, e.g. 0x1234 shows as 0x12.
        const int high = c.depth == 16 ? sample >> 8 : sample;
        ASSERT_EQ(frame.bitmap.Row(y)[x * 3 + 2 - rgb], high) << x << "," << y << " " << rgb;
        if (c.depth == 16) {
          // The 16-bit buffer is stored red, green, blue (x*3+rgb), the reverse of the bitmap. It
          // must equal HiBitSample rebuilt from the high and low bytes.
          ASSERT_EQ(frame.hi.Row(y)[x * 3 + rgb], HiBitSample(sample >> 8, sample & 0xFF));
        }
      }
    }
  }
}

// Palette and interlaced cases run separate decoding paths over the same 8-bit RGB data. The alpha
// cases check that alpha is dropped, and the final lambda names each instance after PngCase::name.
INSTANTIATE_TEST_SUITE_P(
    Formats, StillPngRoundTrip,
    ::testing::Values(
        PngCase{"Rgb8", "rgb", 3, 8, "-define png:color-type=2", true},
        PngCase{"Grey8", "gray", 1, 8, "-define png:color-type=0", false},
        PngCase{"Rgba8", "rgba", 4, 8, "-define png:color-type=6", true},
        PngCase{"Palette", "rgb", 3, 8, "-type Palette -define png:format=png8", true},
        PngCase{"Interlaced", "rgb", 3, 8, "-interlace PNG -define png:color-type=2", true},
        PngCase{"Rgb16", "rgb", 3, 16, "-define png:color-type=2", true},
        PngCase{"Grey16", "gray", 1, 16, "-define png:color-type=0", false},
        PngCase{"GreyAlpha16", "graya", 2, 16, "-define png:color-type=4", false},
        PngCase{"Rgba16", "rgba", 4, 16, "-define png:color-type=6", true}),
    [](const auto& info) { return std::string(info.param.name); });

// One pixel with samples 0x1234, 0xFFFF and 0x0001 pins down both buffers exactly.
TEST(StillPng, SixteenBitSamplesKeepTheirOwnValue) {
  TempDir dir;
  const std::string png = dir.File("one.png");
  ConvertRaw(dir, RawBytes({0x1234, 0xFFFF, 0x0001}, 2), 1, 1, 16, "rgb",
             "-define png:color-type=2", png);
  TestFrame frame;
  ASSERT_TRUE(Ok(ReadStill(png, frame)));
  ASSERT_TRUE(frame.result.hiBit);
  EXPECT_EQ(frame.hi.Row(0)[0], 0x1234);
  // 0x1234 is 4660, and 4660 × 255 / 65535 ≈ 18.13.
  EXPECT_NEAR(HiBitToByteScale(frame.hi.Row(0)[0]), 18.13, 0.01);  // on the 8-bit scale
  EXPECT_EQ(frame.hi.Row(0)[1], 65535);
  EXPECT_EQ(HiBitToByteScale(frame.hi.Row(0)[1]), 255.0f);
  EXPECT_EQ(frame.hi.Row(0)[2], 1);
  // Bitmap byte 2 is red, 1 is green and 0 is blue. Blue 0x0001 has a high byte of 0.
  EXPECT_EQ(frame.bitmap.Row(0)[2], 0x12);  // the 8-bit view shows the high byte
  EXPECT_EQ(frame.bitmap.Row(0)[1], 0xFF);
  EXPECT_EQ(frame.bitmap.Row(0)[0], 0x00);
}

// The CRC-32 used by PNG chunks, processed bit by bit with the reflected polynomial, starting from
// all ones and inverted at the end.
uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Four bytes, most significant first, as PNG stores widths, heights and checksums.
std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// The file with its header rewritten to claim width × height (and a matching checksum).
std::string WithSize(std::string png, uint32_t width, uint32_t height) {
  // After the 8-byte signature and the 4-byte chunk length, "IHDR" sits at 12 with width at 16 and
  // height at 20. The five bytes from 24 (depth, colour type, compression, filter, interlace) are
  // kept.
  std::string body = "IHDR" + Be32(width) + Be32(height) + png.substr(24, 5);
  // These 17 bytes are the chunk type plus its 13 data bytes, which is exactly what the checksum
  // covers.
  png.replace(12, 17, body);
  // The checksum follows the data at offset 29. Recomputing it means the size alone is what a
  // reader can object to.
  png.replace(29, 4, Be32(Crc32(body)));
  return png;
}

TEST(StillPng, HostileFilesFailWithOneLine) {
  TempDir dir;
  const std::string good = dir.File("good.png");
  ConvertRaw(dir, RawBytes(Pattern(32 * 32 * 3, 1), 1), 32, 32, 8, "rgb",
             "-define png:color-type=2", good);
  const std::string bytes = ReadBytes(good);
  // Cutting the file 20 bytes past the IDAT type ends it inside the compressed image data rather
  // than in the header.
  const size_t idat = bytes.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  std::string badCrc = bytes;
  // Byte 20 is the high byte of the height. Flipping one bit there without updating the checksum
  // leaves a header whose CRC no longer matches.
  badCrc[20] ^= 1;
  // The WithSize cases carry valid checksums, so their refusal has to come from the size checks.
  const std::vector<HostileFile> cases = {
      {"zero length", ""},
      {"signature only", bytes.substr(0, 8)},
      {"truncated in the header", bytes.substr(0, 20)},
      {"truncated in IDAT", bytes.substr(0, idat + 20)},
      {"absurd size", WithSize(bytes, 1000000, 1000000)},
      {"size over the limit", WithSize(bytes, 0x7FFFFFFF, 0x7FFFFFFF)},
      {"zero size", WithSize(bytes, 0, 0)},
      {"wrong header checksum", badCrc},
  };
  ExpectRefused(dir, "hostile.png", cases);
}

}  // namespace
}  // namespace kalvinor
