// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged and hostile AVI files, the packed 12-bit unpacking and the raw sample layouts.
#include <gtest/gtest.h>

#include <cstring>

#include "input/avi_raw.h"
#include "input/avi_reader.h"
#include "samples/avi_writer.h"
#include "support/status_assert.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Writes v little-endian over the four bytes that already sit at pos, lowest byte first, so
// 0x7FFFFFF0 becomes F0 FF FF 7F. The string never grows, so pos + 3 must already lie inside it.
void Put32(std::string& bytes, size_t pos, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[pos + i] = static_cast<char>(v >> (8 * i));
}

// Gives the offset of the first occurrence of tag and fails the current test, naming the tag, when
// there is none. Callers add 8 to this offset to step over the chunk id and its 32-bit size and
// reach the chunk's data.
size_t Find(const std::string& bytes, const char* tag) {
  const size_t pos = bytes.find(tag);
  EXPECT_NE(pos, std::string::npos) << tag;
  return pos;
}

// Writes an 8 x 4 sample of four frames and returns the file's bytes. With openDml there are two
// frames per RIFF; the cases that damage indx or ix00 ask for this form, and the idx1 cases ask
// for the plain one.
std::string SampleBytes(const TempDir& dir, bool openDml) {
  samples::AviSampleSpec spec;
  spec.width = 8;
  spec.height = 4;
  spec.frames = 4;
  spec.framesPerRiff = openDml ? 2 : 0;
  std::string error;
  const std::string path = dir.File(openDml ? "odml.avi" : "plain.avi");
  EXPECT_TRUE(samples::WriteAviSample(path, spec, error)) << error;
  return ReadBytes(path);
}

// damage edits the bytes in place before they are written out. message only has to appear
// somewhere inside the reason, not match it whole.
struct HostileCase {
  const char* name;
  bool openDml;
  std::function<void(std::string&)> damage;
  const char* message;  // part of the expected error
};

// Offsets follow the chunk layouts. movi - 4 is the size of the LIST that holds movi. In strf,
// data + 0 is the bitmap header size, + 4 the width, + 8 the height, + 14 the bit count and + 16
// the compression. In idx1, data + 8 and + 12 are the first entry's offset and size. In indx, data
// + 4 is the entries-in-use count and + 24 the first entry's offset. In ix00, data + 16 is the
// high half of the base offset.
TEST(AviHostile, DamagedFilesGiveAClearErrorAndNoCrash) {
  TempDir dir;
  const std::vector<HostileCase> cases = {
      {"zero length", false, [](std::string& b) { b.clear(); }, "empty"},
      {"truncated header", false, [](std::string& b) { b.resize(20); }, "truncated"},
      {"cut in the frames", false, [](std::string& b) { b.resize(b.size() / 2); }, "truncated"},
      {"not RIFF", false, [](std::string& b) { b[0] = 'X'; }, "not an AVI file"},
      {"movi past end", false, [](std::string& b) { Put32(b, Find(b, "movi") - 4, 0x7FFFFFF0u); },
       "runs past"},
      {"idx1 entry past end", false,
       [](std::string& b) { Put32(b, Find(b, "idx1") + 8 + 12, 0x7FFFFFF0u); }, "past the end"},
      {"idx1 offset wrong", false,
       [](std::string& b) { Put32(b, Find(b, "idx1") + 8 + 8, 0x10000000u); }, "idx1"},
      {"absurd width", false, [](std::string& b) { Put32(b, Find(b, "strf") + 8 + 4, 1000000u); },
       "not supported"},
      {"zero height", false, [](std::string& b) { Put32(b, Find(b, "strf") + 8 + 8, 0u); },
       "not supported"},
      {"header size past chunk", false,
       [](std::string& b) { Put32(b, Find(b, "strf") + 8, 5000u); }, "bitmap header size"},
      {"unknown codec", false,
       [](std::string& b) {
         // The bit count is set to 24 and the compression to a FourCC that nothing decodes. The
         // headers still pass their checks, so the failure has to come from starting
         // decompression.
         const size_t strf = Find(b, "strf") + 8;
         b[strf + 14] = 24;
         std::memcpy(&b[strf + 16], "ZZ9Q", 4);
       },
       "Failed to start AVI decompression"},
      {"no video stream", false,
       [](std::string& b) { std::memcpy(&b[Find(b, "vids")], "auds", 4); }, "no video stream"},
      {"super index count", true,
       [](std::string& b) { Put32(b, Find(b, "indx") + 8 + 4, 0x0FFFFFFFu); }, "indx"},
      {"super index offset", true,
       [](std::string& b) { Put32(b, Find(b, "indx") + 8 + 24, 0xFFFFFFF0u); }, "past the end"},
      {"standard index entries", true,
       [](std::string& b) { Put32(b, Find(b, "ix00") + 8 + 4, 0x00FFFFFFu); }, "standard index"},
      {"standard index base", true,
       [](std::string& b) { Put32(b, Find(b, "ix00") + 8 + 16, 0x7FFFFFFFu); }, "past the end"},
  };
  for (const HostileCase& c : cases) {
    // Every case starts again from freshly written bytes, so one case's damage never carries into
    // the next, even though hostile.avi is reused.
    std::string bytes = SampleBytes(dir, c.openDml);
    c.damage(bytes);
    const std::string path = dir.File("hostile.avi");
    WriteBytes(path, bytes);
    AviReader reader;
    const std::string error = reader.Open({path}).reason();
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    // Each error must fit on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
  }
}

// Both the frame chunk and the index are made short so that they agree. Open still succeeds, frame
// 0 still reads, and only the read of frame 1 fails.
TEST(AviHostile, ShortFrameChunkFailsTheReadOnly) {
  TempDir dir;
  std::string bytes = SampleBytes(dir, false);
  // Frame 1 claims fewer bytes than 8 x 4 pixels need, in both its chunk and the index.
  const size_t second = bytes.find("00db", Find(bytes, "movi") + 4 + 8 + 32);
  // The search starts where frame 0's 8-byte header and 32 bytes of data end, so it finds frame
  // 1's chunk. Its size field is set to 30, two bytes short of 8 x 4.
  Put32(bytes, second + 4, 30);
  // idx1 data + 16 is the second 16-byte entry, and + 12 is that entry's size field.
  Put32(bytes, Find(bytes, "idx1") + 8 + 16 + 12, 30);
  const std::string path = dir.File("short.avi");
  WriteBytes(path, bytes);
  AviReader reader;
  ASSERT_TRUE(Ok(reader.Open({path})));
  Bitmap24 bitmap;
  TTIFFBitMap hiBit;
  T2dArrays real;
  FrameBuffers out{bitmap, hiBit, real};
  FrameResult result;
  EXPECT_TRUE(Ok(reader.Read(0, {}, out, result)));
  EXPECT_EQ(reader.Read(1, {}, out, result).reason(),
            path + ": Failed to read AVI frame: chunk of 30 bytes is too short for 8 x 4");
}

TEST(AviRaw, Unpack12SpreadsTheMiddleByte) {
  const uint8_t packed[] = {0xAB, 0xCD, 0xEF, 0x34, 0x12};
  uint16_t samples[3] = {};
  // The first pair of samples comes from AB CD EF: the high nibble of CD joins AB to give 0xABC0,
  // and the low nibble joins EF to give 0xEFD0. The lone third sample takes two bytes, so three
  // samples need 3 + 2 = 5 bytes.
  Unpack12(packed, 3, samples);
  EXPECT_EQ(samples[0], 0xABC0);
  EXPECT_EQ(samples[1], 0xEFD0);
  EXPECT_EQ(samples[2], 0x1230);  // odd width: the little-endian word AND 0xFFF0
  EXPECT_EQ(Packed12Bytes(3), 5u);
}

TEST(AviRaw, FortyEightBitPixelsKeepRedAndBlueApartInBothViews) {
  AviVideoFormat stream;
  stream.handler = FourCC('K', '3', 'C', 'C');
  stream.width = 1;
  stream.height = 1;
  stream.bitCount = 48;
  const AviRawFormat format = ClassifyAviRawFormat(stream);
  ASSERT_EQ(format.layout, AviRawLayout::Rgb48);
  // Blue 0x1020, green 0x3040, red 0x5060, stored blue first like every bitmap.
  const uint8_t pixel[8] = {0x20, 0x10, 0x40, 0x30, 0x60, 0x50, 0, 0};
  Bitmap24 bitmap;
  TTIFFBitMap hiBit;
  ASSERT_TRUE(Ok(DecodeAviRawFrame(format, stream, pixel, sizeof pixel, 1, 1, bitmap, hiBit)));
  // The 8-bit bitmap keeps the high byte of each sample in stored order, blue first. The 16-bit
  // view keeps the whole samples in red-first order.
  EXPECT_EQ(bitmap.Row(0)[0], 0x10);   // blue byte
  EXPECT_EQ(bitmap.Row(0)[2], 0x50);   // red byte
  EXPECT_EQ(hiBit.Row(0)[0], 0x5060);  // red sample
  EXPECT_EQ(hiBit.Row(0)[1], 0x3040);
  EXPECT_EQ(hiBit.Row(0)[2], 0x1020);  // blue sample
}

TEST(AviRaw, FormatsAreSortedIntoRawAndCodecPaths) {
  struct Case {
    uint32_t handler, compression;
    int bits;
    AviRawLayout layout;
    bool topDown;
  };
  const uint32_t k3cc = FourCC('K', '3', 'C', 'C'), y800 = FourCC('Y', '8', '0', '0');
  // Y800 is grey and top-down. K3CC is Packed12 at 12 bits and Packed36 at 36 bits. An
  // uncompressed 8-bit stream is Palette8. A 16-bit uncompressed stream and an MJPG stream fall to
  // None, the codec path.
  for (const Case& c :
       {Case{y800, y800, 8, AviRawLayout::Grey8, true},
        Case{k3cc, k3cc, 12, AviRawLayout::Packed12, false},
        Case{k3cc, 0, 36, AviRawLayout::Packed36, false},
        Case{0, 0, 8, AviRawLayout::Palette8, false}, Case{0, 0, 16, AviRawLayout::None, false},
        Case{0, FourCC('M', 'J', 'P', 'G'), 24, AviRawLayout::None, false}}) {
    AviVideoFormat stream;
    stream.handler = c.handler;
    stream.compression = c.compression;
    stream.bitCount = static_cast<uint16_t>(c.bits);
    stream.width = 3;
    stream.height = 2;
    const AviRawFormat format = ClassifyAviRawFormat(stream);
    EXPECT_EQ(format.layout, c.layout) << c.bits;
    // topDown is checked only for raw layouts.
    if (c.layout != AviRawLayout::None) {
      EXPECT_EQ(format.topDown, c.topDown) << c.bits;
    }
  }
}

}  // namespace
}  // namespace kalvinor
