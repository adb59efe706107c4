// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>

#include "tiff/tiff_codec.h"
#include "tiff/tiff_ifd.h"
#include "support/temp_dir.h"
#include "tiff_test_fixture.h"

namespace kalvinor {
namespace {

using namespace tifftest;

// The 3 x 2 grey image the cases damage: data at 8, directory at 14, entry i at 16 + 12 i
// (0 width, 1 height, 5 strip offsets, 8 strip byte counts), each value at entry + 8.
std::string Valid() {
  // With the nine entries BuildImage writes, the file is 14 + 2 + 9 × 12 + 4 = 128 bytes, and no
  // value is long enough to be stored after the directory.
  return BuildImage({.width = 3, .height = 2, .data = "abcdef"});
}

// Offset of the directory's 2-byte entry count, right after the six data bytes.
constexpr size_t kCountAt = 14;
// Offset of the 4-byte value field of directory entry number entry; entry 5 (strip offsets) gives
// 16 + 60 + 8 = 84.
size_t ValueAt(int entry) {
  return 16 + 12 * size_t(entry) + 8;
}

// Returns a copy with value stored low byte first at at, the byte order of Valid(); at + 3 must
// lie inside the file.
std::string With32(std::string file, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(value >> 8 * i);
  return file;
}

// Two-byte form of With32, low byte first.
std::string With16(std::string file, size_t at, uint16_t value) {
  file[at] = static_cast<char>(value);
  file[at + 1] = static_cast<char>(value >> 8);
  return file;
}

// Drops the last bytes of the file; bytes must not exceed its size.
std::string WithoutLast(const std::string& file, size_t bytes) {
  return file.substr(0, file.size() - bytes);
}

// Reads from memory, so each case feeds its bytes to the reader with no file involved.
Status Read(const std::string& file, TTIFFBitMap& bitmap, int& high) {
  return ReadTiffData(reinterpret_cast<const uint8_t*>(file.data()), file.size(), bitmap, high);
}

// True when reason begins with either message; rfind at position 0 only tests the prefix.
bool StartsWithAMessage(const std::string& reason) {
  for (const char* message : {kTiffReadProblem, kTiffBadHeader}) {
    if (reason.rfind(message, 0) == 0) return true;
  }
  return false;
}

TEST(TiffHostile, DamagedFilesAreRefusedWithAClearMessage) {
  // valid is 128 bytes, so "directory at the last byte" points at offset 127, where the 2-byte
  // count cannot fit, and "strip running past the end" starts the 6-byte strip at 126.
  const std::string valid = Valid();
  struct Case {
    const char* name;
    std::string file;
    const char* message;
  };
  // Each case damages one thing and names the message the reason must begin with. "strip byte
  // count wrapping" puts the strip at 9 with 0xFFFFFFFF bytes, so a 32-bit end of 9 + 0xFFFFFFFF
  // wraps to 8. "huge value count" writes 0x40000000 into the count field of entry 5 (ValueAt(5) -
  // 4), which at four bytes each is 2^32 bytes. "values past the end" cuts 3 of the 6
  // BitsPerSample bytes, which are stored last in the file.
  const std::vector<Case> cases = {
      {"zero length", "", kTiffBadHeader},
      {"truncated header", valid.substr(0, 5), kTiffBadHeader},
      {"wrong magic number", With32(valid, 0, 0x002B4949), kTiffBadHeader},
      {"neither byte order", "XX" + valid.substr(2), kTiffBadHeader},
      {"directory past the end", With32(valid, 4, 100000), kTiffBadHeader},
      {"directory at the last byte", With32(valid, 4, uint32_t(valid.size() - 1)), kTiffBadHeader},
      {"directory in the header", With32(valid, 4, 2), kTiffBadHeader},
      {"entry count past the end", With16(valid, kCountAt, 200), kTiffBadHeader},
      {"directory cut short", valid.substr(0, ValueAt(4)), kTiffBadHeader},
      {"strip offset past the end", With32(valid, ValueAt(5), 5000), kTiffReadProblem},
      {"strip running past the end", With32(valid, ValueAt(5), uint32_t(valid.size() - 2)),
       kTiffReadProblem},
      {"strip byte count larger than the file", With32(valid, ValueAt(8), 100000),
       kTiffReadProblem},
      {"strip byte count wrapping", With32(With32(valid, ValueAt(5), 9), ValueAt(8), 0xFFFFFFFF),
       kTiffReadProblem},
      {"width 0", With32(valid, ValueAt(0), 0), kTiffNoDimension},
      {"height 0", With32(valid, ValueAt(1), 0), kTiffNoDimension},
      {"100000 x 100000",
       BuildTiff(
           false,
           {{256, kLong, {100000}}, {257, kLong, {100000}}, {273, kLong, {8}}, {279, kLong, {6}}},
           "abcdef"),
       kTiffBadHeader},
      {"60000 x 2 in a tiny file", With32(valid, ValueAt(0), 60000), kTiffReadProblem},
      {"more strips needed than given",
       BuildImage({.width = 3, .height = 2, .data = "abcdef", .extra = {{278, kShort, {1}}}}),
       kTiffReadProblem},
      {"values past the end",
       WithoutLast(BuildImage({.width = 1, .samplesPerPixel = 3, .photometric = 2, .data = "abc"}),
                   3),
       kTiffBadHeader},
      {"huge value count", With32(valid, ValueAt(5) - 4, 0x40000000), kTiffBadHeader},
      {"unknown value type", With16(valid, ValueAt(0) - 6, 12), kTiffBadHeader},
      {"16-bit samples missing", BuildImage({.width = 4, .bitsPerSample = 16, .data = "abcd"}),
       kTiffReadProblem},
      {"LZW code after Clear",
       BuildImage({.width = 2, .data = PackCodes({256, 300, 257}), .compression = 5}),
       kTiffReadProblem},
      {"LZW code beyond the table",
       BuildImage({.width = 4, .data = PackCodes({256, 'A', 'B', 400}), .compression = 5}),
       kTiffReadProblem},
      {"LZW stream ends early",
       BuildImage({.width = 9, .data = PackCodes({256, 'A', 257}), .compression = 5}),
       kTiffReadProblem},
  };
  // Pre-sizing the bitmap to 5 x 5 and setting high to 1234 act as sentinels. The test requires
  // both to be unchanged after a refused read.
  for (const Case& c : cases) {
    TTIFFBitMap bitmap;
    bitmap.Allocate(5, 5);
    int high = 1234;
    const std::string error = Read(c.file, bitmap, high).reason();
    // rfind at position 0 only matches when the reason starts with the expected message.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.name << ": " << error;
    // The reason must stay on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
    EXPECT_EQ(bitmap.Width(), 5) << c.name;  // a failed read leaves the bitmap as it was
    EXPECT_EQ(high, 1234) << c.name;
  }
}

// Pins the whole text for the width-0 case, not just its prefix.
TEST(TiffHostile, ZeroWidthGivesExactlyTheNoDimensionMessage) {
  TTIFFBitMap bitmap;
  int high = 0;
  EXPECT_EQ(Read(With32(Valid(), ValueAt(0), 0), bitmap, high).reason(),
            "Invalid TIFF header: no dimension");
}

// A missing file and a directory path both fail to open and must give the same prefix.
TEST(TiffHostile, UnreadableFilesGiveTheReadingProblem) {
  TempDir dir;
  for (const std::string& path : {dir.File("absent.tif"), dir.Path()}) {
    TTIFFBitMap bitmap;
    int high = 0;
    const std::string error = ReadTiff(path, bitmap, high).reason();
    EXPECT_EQ(error.rfind("Problem reading TIFF-file, processing canceled", 0), 0u) << error;
  }
}

// Deterministic mutations of small valid files: every variant either reads into a consistent
// bitmap or fails with one of the reader's messages. Run under AddressSanitizer in CI.
TEST(TiffHostile, MutatedFilesNeverCrash) {
  // 48 colour map values, three for each of the 16 values of a 4-bit sample. The largest, 47 ×
  // 1361 = 63967, still fits the SHORT type the 320 entry uses.
  std::vector<uint32_t> map(48);
  for (size_t i = 0; i < map.size(); ++i) map[i] = uint32_t(i * 1361);
  // The three bases are LZW with tag 317 set to 2, big-endian 16-bit RGB, and a 4-bit palette
  // image. In the palette image, five 4-bit pixels round up to 3 bytes a row, so two rows fill the
  // 6 data bytes.
  const std::vector<std::string> bases = {
      BuildImage({.width = 6,
                  .height = 4,
                  .data = LzwEncode("0123456789abcdefghijklmnopqrstuvwxyz0123456789ab"),
                  .extra = {{317, kShort, {2}}},
                  .compression = 5}),
      BuildImage({.width = 2,
                  .height = 2,
                  .bitsPerSample = 16,
                  .samplesPerPixel = 3,
                  .photometric = 2,
                  .data = Samples16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, true)},
                 true),
      BuildImage({.width = 5,
                  .height = 2,
                  .bitsPerSample = 4,
                  .photometric = 3,
                  .data = "\x01\x23\x45\x67\x89\xAB",
                  .extra = {{320, kShort, map}}}),
  };
  // A fixed-seed xorshift makes the 600 variants identical on every run, so a failing variant
  // number can be replayed.
  uint32_t state = 2463534242u;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  int accepted = 0, refused = 0;
  // variant % 3 cycles through the bases, giving 200 variants each.
  for (int variant = 0; variant < 600; ++variant) {
    std::string file = bases[variant % bases.size()];
    // One to four edits per variant.
    const int edits = 1 + next() % 4;
    // Truncation can empty the file. The loop then stops, and the empty file is still read.
    for (int e = 0; e < edits && !file.empty(); ++e) {
      const size_t at = next() % file.size();
      // Four kinds of damage with equal weight: a random byte, one flipped bit, a byte forced to
      // 0xFF or 0x00, or truncation at at.
      switch (next() % 4) {
        case 0:
          file[at] = static_cast<char>(next());
          break;
        case 1:
          file[at] = static_cast<char>(file[at] ^ (1 << next() % 8));
          break;
        case 2:
          file[at] = static_cast<char>(next() % 2 ? 0xFF : 0x00);
          break;
        default:
          file.resize(at);
          break;
      }
    }
    TTIFFBitMap bitmap;
    int high = 0;
    const Status read = Read(file, bitmap, high);
    // An accepted file must yield a positive width and a view the size of the raster. A refused
    // file must carry one of the reader's messages.
    if (read.ok()) {
      ++accepted;
      EXPECT_GT(bitmap.Width(), 0);
      EXPECT_EQ(bitmap.view.Width(), bitmap.Width());
      EXPECT_EQ(bitmap.view.Height(), bitmap.Height());
    } else {
      ++refused;
      EXPECT_TRUE(StartsWithAMessage(read.reason())) << variant << ": " << read.reason();
    }
  }
  // Both outcomes must occur, so the edits must leave some files readable and make some
  // unreadable.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace kalvinor
