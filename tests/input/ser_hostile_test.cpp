// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged and hostile SER files: each gives a one-line error (or, for a header that claims more
// frames than the file holds, the frames present), never a crash.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "input/ser_reader.h"
#include "ser_test_support.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

using samples::SerLayout;
using samples::SerWriteOptions;

// The sound file is 8 × 6 mono at 8 bits, so one frame is 48 data bytes and its two frames make 96
// bytes after the header; the damage cases below are sized against these numbers.
constexpr int kWidth = 8, kHeight = 6, kFrames = 2;

// A sound two-frame 8-bit mono file to be damaged.
std::string SoundFile(const TempDir& dir) {
  // Every case starts from this one well-formed image, written by the sample writer and then read
  // back as raw bytes.
  const std::string path = sertest::WriteSer(
      dir, "sound.ser", samples::SerSceneSource(kFrames, kWidth, kHeight, SerLayout::Mono),
      SerWriteOptions{});
  return ReadBytes(path);
}

// One damage case: apply edits the byte image in place, and errorPart need only appear somewhere
// in the error text, not match it whole.
struct Damage {
  const char* name;
  std::function<void(std::string&)> apply;
  const char* errorPart;  // expected in the error text
};

TEST(SerHostileTest, DamagedFilesGiveAClearError) {
  using sertest::PatchInt32;
  // Header fields are patched at fixed offsets: 18 colour identifier, 26 width, 30 height, 34
  // pixel depth, 38 frame count. The half-frame case keeps 24 of the 48 bytes. The 16-bit case
  // doubles the width as well as the depth because 16 bits at width 8 need 96 bytes per frame,
  // exactly what the file holds, so it would open; at width 16 a frame needs 192. The "frame size"
  // cases are refused on size alone, while kSerMaxSide × 2048 passes that check and fails only on
  // the missing data.
  const Damage cases[] = {
      {"empty file", [](std::string& b) { b.clear(); }, "header cut short"},
      {"short header", [](std::string& b) { b.resize(100); }, "header cut short"},
      {"header only", [](std::string& b) { b.resize(kSerHeaderSize); }, "no complete frame"},
      {"half a frame", [](std::string& b) { b.resize(kSerHeaderSize + 24); }, "no complete frame"},
      {"width 0", [](std::string& b) { PatchInt32(b, 26, 0); }, "frame size"},
      {"width -1", [](std::string& b) { PatchInt32(b, 26, -1); }, "frame size"},
      {"width huge", [](std::string& b) { PatchInt32(b, 26, INT_MAX); }, "frame size"},
      {"height huge", [](std::string& b) { PatchInt32(b, 30, 70000); }, "frame size"},
      {"largest frame, tiny file",
       [](std::string& b) { PatchInt32(b, 26, kSerMaxSide), PatchInt32(b, 30, 2048); },
       "no complete frame"},
      {"frame above the cap",
       [](std::string& b) { PatchInt32(b, 26, 16384), PatchInt32(b, 30, 8193); }, "frame size"},
      {"frame count 0", [](std::string& b) { PatchInt32(b, 38, 0); }, "names 0 frames"},
      {"frame count negative", [](std::string& b) { PatchInt32(b, 38, -5); }, "names -5 frames"},
      {"colour 12", [](std::string& b) { PatchInt32(b, 18, 12); }, "colour identifier 12"},
      {"colour 16 (CMY)", [](std::string& b) { PatchInt32(b, 18, 16); }, "colour identifier 16"},
      {"colour 102", [](std::string& b) { PatchInt32(b, 18, 102); }, "colour identifier 102"},
      {"colour -1", [](std::string& b) { PatchInt32(b, 18, -1); }, "colour identifier -1"},
      {"depth 0", [](std::string& b) { PatchInt32(b, 34, 0); }, "pixel depth 0"},
      {"depth 33", [](std::string& b) { PatchInt32(b, 34, 33); }, "pixel depth 33"},
      {"depth 17", [](std::string& b) { PatchInt32(b, 34, 17); }, "pixel depth 17"},
      {"depth -8", [](std::string& b) { PatchInt32(b, 34, -8); }, "pixel depth -8"},
      {"16-bit depth on 8-bit data",  // twice the bytes per frame: not even one frame fits
       [](std::string& b) { PatchInt32(b, 34, 16), PatchInt32(b, 26, kWidth * 2); },
       "no complete frame"},
  };
  TempDir dir;
  const std::string sound = SoundFile(dir);
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy, so edits never accumulate from one case to the next.
    std::string bytes = sound;
    c.apply(bytes);
    // The same path is overwritten for every case, and a new reader opens it each time, so nothing
    // carries over between cases.
    const std::string path = dir.File("damaged.ser");
    WriteBytes(path, bytes);
    SerReader reader;
    // Only the failure text matters here; reason() of the failed status gives the whole message.
    const std::string error = reader.Open({path}).reason();
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // rfind from position 0 can match only at the start, so this checks that the message begins
    // with the path.
    EXPECT_EQ(error.rfind(path, 0), 0u) << error;  // names the file

    // A reader whose Open failed refuses to read.
    sertest::Buffers b;
    FrameResult result;
    // The expected text has no file name in it, unlike the Open errors above.
    EXPECT_EQ(reader.Read(0, ReadOptions{}, b.view, result).reason(), "no SER file is open");
  }
}

TEST(SerHostileTest, AbsurdFrameCountIsCutToTheFramesPresent) {
  TempDir dir;
  std::string bytes = SoundFile(dir);
  // INT_MAX frames of 48 bytes could never fit; Open still succeeds, counting the frames the file
  // size allows and leaving a note instead of an error.
  sertest::PatchInt32(bytes, 38, INT_MAX);
  WriteBytes(dir.File("count.ser"), bytes);
  SerReader reader;
  ASSERT_TRUE(Ok(reader.Open({dir.File("count.ser")})));
  EXPECT_EQ(reader.Info().frames, kFrames);
  EXPECT_EQ(reader.Info().note, "SER: header names 2147483647 frames, file holds 2");
}

TEST(SerHostileTest, MissingFilesFoldersAndWrongFileCountsAreErrors) {
  TempDir dir;
  SerReader reader;
  // The system's error text follows the path in parentheses, here for a file that does not exist.
  EXPECT_EQ(reader.Open({dir.File("absent.ser")}).reason(),
            dir.File("absent.ser") + ": cannot open (No such file or directory)");
  // A directory is refused as not a file rather than with a read error.
  EXPECT_EQ(reader.Open({dir.Path()}).reason(), dir.Path() + ": not a file");
  // Open takes a list of paths; a SER source must be exactly one, and the count given appears in
  // the message for both zero and two.
  EXPECT_EQ(reader.Open({}).reason(), "a SER source is one file, 0 given");
  EXPECT_EQ(reader.Open({dir.File("a.ser"), dir.File("b.ser")}).reason(),
            "a SER source is one file, 2 given");
}

TEST(SerHostileTest, NonPositiveSizeLimitIsRefused) {
  TempDir dir;
  WriteBytes(dir.File("ok.ser"), SoundFile(dir));
  SerReader reader;
  ASSERT_TRUE(Ok(reader.Open({dir.File("ok.ser")})));
  ReadOptions limits;
  // The limit is checked at Read, not Open, so a file that opened fine still refuses a zero width
  // limit.
  limits.maxWidth = 0;
  sertest::Buffers b;
  FrameResult result;
  EXPECT_EQ(reader.Read(0, limits, b.view, result).reason(), "frame size limit must be positive");
}

// Colour identifiers 1..7 are unassigned but read as mono.
TEST(SerHostileTest, UnassignedMonoIdentifiersReadAsMono) {
  TempDir dir;
  std::string bytes = SoundFile(dir);
  sertest::PatchInt32(bytes, 18, 3);
  WriteBytes(dir.File("mono3.ser"), bytes);
  SerReader reader;
  ASSERT_TRUE(Ok(reader.Open({dir.File("mono3.ser")})));
  // Identifier 3 leaves both the colour flag and debayering off.
  EXPECT_FALSE(reader.Info().colour);
  EXPECT_FALSE(reader.debayer);
}

}  // namespace
}  // namespace kalvinor
