// SPDX-License-Identifier: GPL-3.0-or-later
// A header may declare any frame size; one above the program's cap is refused by its reader, with
// its reason, before anything of that size is allocated (the file holds nothing like the data).
#include <gtest/gtest.h>

#include <string>

#include "common/limits.h"
#include "still_test_support.h"
#include "tiff/tiff_codec.h"

namespace kalvinor {
namespace {

// 16384 x 8193: one row above the cap.
constexpr int kWide = 16384, kTall = 8193;
static_assert(int64_t{kWide} * kTall == kMaxStoredPixels + kWide);

void Put16(std::string& b, size_t at, int v, bool bigEndian = false) {
  b[at + (bigEndian ? 1 : 0)] = static_cast<char>(v & 0xFF);
  b[at + (bigEndian ? 0 : 1)] = static_cast<char>(v >> 8);
}
void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

std::string FitsHeader(int width, int height) {
  std::string h;
  for (const std::string card :
       {std::string("SIMPLE  =                    T"),
        std::string("BITPIX  =                    8"),
        std::string("NAXIS   =                    2"),
        "NAXIS1  = " + std::string(20 - std::to_string(width).size(), ' ') + std::to_string(width),
        "NAXIS2  = " + std::string(20 - std::to_string(height).size(), ' ') +
            std::to_string(height),
        std::string("END")})
    h += card + std::string(80 - card.size(), ' ');
  return h + std::string(2880 - h.size(), ' ');
}

// An 8-bit run-length BMP whose runs end at once: its size is not bounded by the file's.
std::string RunLengthBmp(int width, int height) {
  std::string b(54 + 1024, '\0');
  b[0] = 'B', b[1] = 'M';
  Put32(b, 10, 54 + 1024);
  Put32(b, 14, 40);
  Put32(b, 18, width);
  Put32(b, 22, height);
  Put16(b, 26, 1);
  Put16(b, 28, 8);
  Put32(b, 30, 1);  // BI_RLE8
  Put32(b, 46, 256);
  return b + std::string("\0\1", 2);  // end of bitmap
}

struct CapCase {
  const char* name;
  std::string fileName;
  std::string bytes;
  const char* reason;
};

TEST(FrameCap, HugeDeclaredFramesAreRefused) {
  TempDir dir;
  std::vector<CapCase> cases;
  cases.push_back({"FITS", "huge.fit", FitsHeader(kWide, kTall), "is not usable"});
  cases.push_back({"run-length BMP", "huge.bmp", RunLengthBmp(kWide, kTall), "is not usable"});

  ConvertRaw(dir, RawBytes(Pattern(8 * 8 * 3, 1), 1), 8, 8, 8, "rgb", "-quality 90",
             dir.File("small.jpg"));
  std::string jpeg = ReadBytes(dir.File("small.jpg"));
  const size_t frame = jpeg.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  Put16(jpeg, frame + 5, kTall, true);
  Put16(jpeg, frame + 7, kWide, true);
  cases.push_back({"JPEG", "huge.jpg", jpeg, "too large"});

  TTIFFBitMap small;
  small.Allocate(2, 2);
  ASSERT_TRUE(Ok(WriteTiff(dir.File("small.tif"), small, 48)));
  std::string tiff = ReadBytes(dir.File("small.tif"));
  Put16(tiff, 8 + 2 + 12 + 8, kWide);  // ImageWidth (a short), after NewSubfileType
  Put16(tiff, 8 + 2 + 24 + 8, kTall);  // ImageLength
  cases.push_back({"TIFF", "huge.tif", tiff, "too large"});

  for (const CapCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.fileName);
    WriteBytes(path, c.bytes);
    TestFrame read;
    const std::string error = ReadStill(path, read).reason();
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(FrameCap, TheLargestFrameAllowedIsStillRead) {
  // The same FITS header at the cap is read as far as its (missing) data.
  TempDir dir;
  const std::string path = dir.File("cap.fit");
  WriteBytes(path, FitsHeader(kWide, kTall - 1));
  TestFrame read;
  EXPECT_NE(ReadStill(path, read).reason().find("truncated"), std::string::npos);
}

}  // namespace
}  // namespace kalvinor
