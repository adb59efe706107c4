// SPDX-License-Identifier: GPL-3.0-or-later
#include "still_test_support.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

// Low byte first, the order of every BMP field; Le(40, 4) gives the bytes 28 00 00 00.
std::string Le(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

// A 54-byte file and info header; the data follow at offset 54 unless a palette is appended.
std::string BmpHeader(int32_t width, int32_t height, int bpp, uint32_t compression = 0,
                      uint32_t dataOffset = 54) {
  // A 14-byte file header (magic, size 0, reserved 0, data offset) and a 40-byte info header
  // (size, width, height, one plane, bit count, compression), with the last 20 bytes zero: image
  // size, resolutions and colour counts. Negative sizes pass through as two's complement.
  return "BM" + Le(0, 4) + Le(0, 4) + Le(dataOffset, 4) + Le(40, 4) +
         Le(static_cast<uint32_t>(width), 4) + Le(static_cast<uint32_t>(height), 4) + Le(1, 2) +
         Le(bpp, 2) + Le(compression, 4) + std::string(20, '\0');
}

struct BmpCase {
  const char* name;
  const char* kind;
  int channels;
  const char* arguments;
};

class StillBmpRoundTrip : public ::testing::TestWithParam<BmpCase> {};

TEST_P(StillBmpRoundTrip, KeepsEveryPixel) {
  const BmpCase& c = GetParam();
  constexpr int w = 9, h = 7;  // odd width: rows carry padding
  const std::vector<int> samples = Pattern(w * h * c.channels, 1);
  TempDir dir;
  const std::string bmp = dir.File("frame.bmp");
  // The raw samples, one byte each, are converted to BMP by ConvertRaw with the case's arguments
  // and then read back.
  ConvertRaw(dir, RawBytes(samples, 1), w, h, 8, c.kind, c.arguments, bmp);
  TestFrame frame;
  ASSERT_TRUE(Ok(ReadStill(bmp, frame)));
  ASSERT_EQ(frame.result.width, w);
  ASSERT_EQ(frame.result.height, h);
  EXPECT_FALSE(frame.result.hiBit);
  // The bitmap stores blue, green, red, so RGB channel rgb sits at byte 2 − rgb; the alpha sample
  // of the 32-bit case is not compared.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int rgb = 0; rgb < 3; ++rgb)
        ASSERT_EQ(frame.bitmap.Row(y)[x * 3 + 2 - rgb], samples[(y * w + x) * c.channels + rgb])
            << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, StillBmpRoundTrip,
    ::testing::Values(BmpCase{"Rgb24", "rgb", 3, "BMP3:"},
                      BmpCase{"Palette8", "rgb", 3, "-type Palette -compress none BMP3:"},
                      BmpCase{"RunLength8", "rgb", 3, "-type Palette -compress RLE BMP3:"},
                      BmpCase{"Argb32", "rgba", 4, "-type TrueColorAlpha BMP:"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StillBmp, ReadsTopDownAndBottomUpRowsAlike) {
  TempDir dir;
  // 2 × 2, 24 bits: rows of 6 bytes padded to 8; file row 0 is the top row when stored top-down.
  const std::string rows = std::string("\x01\x02\x03\x04\x05\x06\0\0", 8) +
                           std::string("\x07\x08\x09\x0a\x0b\x0c\0\0", 8);
  // A negative height marks top-down storage, so the same bytes put file row 0 at the top of
  // top.bmp and at the bottom of bottom.bmp.
  WriteBytes(dir.File("top.bmp"), BmpHeader(2, -2, 24) + rows);
  WriteBytes(dir.File("bottom.bmp"), BmpHeader(2, 2, 24) + rows);
  TestFrame top, bottom;
  ASSERT_TRUE(Ok(ReadStill(dir.File("top.bmp"), top)));
  ASSERT_TRUE(Ok(ReadStill(dir.File("bottom.bmp"), bottom)));
  // Bytes are copied in file order, blue first: byte 0 of the top row is 1 in top.bmp and 7 in
  // bottom.bmp.
  EXPECT_EQ(top.bitmap.Row(0)[0], 1);
  EXPECT_EQ(top.bitmap.Row(1)[5], 12);
  EXPECT_EQ(bottom.bitmap.Row(0)[0], 7);
  EXPECT_EQ(bottom.bitmap.Row(1)[5], 6);
}

// Each entry is blue, green, red and a reserved zero, all three colours i × step, so the grey
// level can be read from any of the three bytes.
std::string GreyPalette(int entries, int step) {
  std::string palette;
  for (int i = 0; i < entries; ++i) palette += std::string(3, static_cast<char>(i * step)) + '\0';
  return palette;
}

TEST(StillBmp, FourBitPaletteRawAndRunLength) {
  TempDir dir;
  // 4 × 2: raw rows bottom-up, four bits per index, rows padded to 4 bytes.
  WriteBytes(dir.File("raw.bmp"), BmpHeader(4, 2, 4, 0, 54 + 64) + GreyPalette(16, 16) +
                                      std::string("\x12\x12\0\0\xFE\xD0\0\0", 8));
  // The same picture run-length encoded: a run of alternating 1 and 2, end of line, three
  // literal indices (the fourth pixel is skipped and keeps index 0), end of bitmap.
  WriteBytes(dir.File("rle.bmp"), BmpHeader(4, 2, 4, 2, 54 + 64) + GreyPalette(16, 16) +
                                      std::string("\x04\x12\0\0\0\x03\xFE\xD0\0\x01", 10));
  for (const char* name : {"raw.bmp", "rle.bmp"}) {
    TestFrame frame;
    ASSERT_TRUE(Ok(ReadStill(dir.File(name), frame)));
    // Both files must give the same picture: index n shows as grey 16 × n, and row 0 is the top,
    // which is the second row stored in the file.
    const int top[4] = {0xF0, 0xE0, 0xD0, 0x00}, bottom[4] = {0x10, 0x20, 0x10, 0x20};
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(frame.bitmap.Row(0)[x * 3], top[x]) << name << " " << x;
      EXPECT_EQ(frame.bitmap.Row(1)[x * 3 + 2], bottom[x]) << name << " " << x;
    }
  }
}

TEST(StillBmp, GreyPaletteIsNotColour) {
  TempDir dir;
  // 256 entries take 1024 bytes, so the pixel data start at 54 + 1024; the single index 0x80 is
  // padded to a 4-byte row.
  WriteBytes(dir.File("grey.bmp"),
             BmpHeader(1, 1, 8, 0, 54 + 1024) + GreyPalette(256, 1) + std::string("\x80\0\0\0", 4));
  StillSeriesReader reader;
  ASSERT_TRUE(Ok(reader.Open({dir.File("grey.bmp")})));
  // Every entry here has equal blue, green and red, and such a palette is expected to read as not
  // colour.
  EXPECT_FALSE(reader.Info().colour);
  TestFrame frame;
  ASSERT_TRUE(Ok(reader.Read(0, {}, frame.buffers, frame.result)));
  // Byte 1 is green; index 0x80 maps to grey 0x80.
  EXPECT_EQ(frame.bitmap.Row(0)[1], 0x80);
}

TEST(StillBmp, HostileFilesFailWithOneLine) {
  const std::string rows(64, '\x55');
  // Among the cases: a width of 2^31 − 1 at 32 bits needs 8,589,934,588 bytes per row, more than
  // 32 bits hold; INT32_MIN as height has no positive counterpart in 32 bits; the 8-bit case
  // ending at byte 54 leaves no room for its palette; and the bad header size puts 999999 where 40
  // belongs.
  const std::vector<HostileFile> cases = {
      {"zero length", ""},
      {"not a bitmap", "PK" + std::string(60, '\0')},
      {"header only", BmpHeader(4, 4, 24).substr(0, 20)},
      {"huge width", BmpHeader(1 << 30, 1, 24) + rows},
      {"width over the row limit", BmpHeader(0x7FFFFFFF, 1, 32) + rows},
      {"most negative height", BmpHeader(1, INT32_MIN, 24) + rows},
      {"zero width", BmpHeader(0, 4, 24) + rows},
      {"truncated pixels", BmpHeader(16, 16, 24) + rows},
      {"data offset past the end", BmpHeader(1, 1, 24, 0, 0xFFFFFFF0u) + rows},
      {"run-length data cut short",
       BmpHeader(4, 4, 8, 1, 54 + 1024) + GreyPalette(256, 1) + "\x02\x05\x00\x00\x03"},
      {"run-length stored top-down", BmpHeader(4, -4, 8, 1, 54 + 1024) + GreyPalette(256, 1)},
      {"unknown compression", BmpHeader(4, 4, 24, 4) + rows},
      {"palette past the end", BmpHeader(4, 4, 8).substr(0, 54)},
      {"odd bit count", BmpHeader(4, 4, 7) + rows},
      {"bad header size", "BM" + std::string(12, '\0') + Le(999999, 4) + std::string(40, '\0')},
  };
  TempDir dir;
  // Every case is written to hostile.bmp in turn and handed to ExpectRefused.
  ExpectRefused(dir, "hostile.bmp", cases);
}

}  // namespace
}  // namespace kalvinor
