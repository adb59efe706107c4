// SPDX-License-Identifier: GPL-3.0-or-later
// kalvinor-cli info and frame, run as a user would run them.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Paths to the CLI and to the sample maker, taken from macros rather than from cli_test_support.h.
const std::string kCli = KALVINOR_CLI;
const std::string kSamples = KALVINOR_SAMPLE_MAKER;

// Wraps a path in single quotes for the shell. Such a path must itself hold no single quote.
std::string Quote(const std::string& s) {
  return "'" + s + "'";
}

int Cli(const std::string& args, std::string* output = nullptr) {
  return RunCommand(kCli + " " + args, output);
}

// Counts newline characters, so a single line ending in a newline counts as 1.
size_t Lines(const std::string& text) {
  return std::count(text.begin(), text.end(), '\n');
}

struct InfoCase {
  const char* format;
  const char* options;
  const char* file;  // as the sample maker names it
  const char* expected;
};

// For every sample format, makes three 40x30 frames. info must print the expected summary on
// exactly one line.
TEST(CliInfo, DescribesEverySampleFormat) {
  TempDir dir;
  const InfoCase cases[] = {
      {"png16", "--colour", "frame_0000.png", "PNG frames=3 width=40 height=30 bits=16 colour"},
      {"png8", "", "frame_0000.png", "PNG frames=3 width=40 height=30 bits=8 mono"},
      {"tiff16", "", "frame_0000.tif", "TIF frames=3 width=40 height=30 bits=16 mono"},
      {"fits32", "", "frame_0000.fit", "FIT frames=3 width=40 height=30 bits=32 mono"},
      {"bmp", "", "frame_0000.bmp", "BMP frames=3 width=40 height=30 bits=8"},
      {"jpeg", "--colour", "frame_0000.jpg", "JPG frames=3 width=40 height=30 bits=8 colour"},
      {"ser", "--depth 16", "sequence.ser", "SER frames=3 width=40 height=30 bits=16 mono"},
      {"ser-bayer", "--colour", "sequence.ser", "SER frames=3 width=40 height=30 bits=8 colour"},
      {"avi", "--colour", "sequence.avi", "AVI frames=3 width=40 height=30 bits=8 colour"},
  };
  for (const InfoCase& c : cases) {
    const std::string out = dir.File(c.format);
    ASSERT_EQ(
        RunCommand(kSamples + " " + c.format + " " + out + " --frames 3 --size 40x30 " + c.options),
        0)
        << c.format;
    std::string files = Quote(out + "/" + c.file);
    // The per-frame formats get all three files. "frame_0000" is 10 characters, so substr(10)
    // keeps the extension, as in ".png" from "frame_0000.png".
    if (std::string(c.file).rfind("frame_", 0) == 0)
      files = Quote(out + "/frame_0000" + std::string(c.file).substr(10)) + " " +
              Quote(out + "/frame_0001" + std::string(c.file).substr(10)) + " " +
              Quote(out + "/frame_0002" + std::string(c.file).substr(10));
    std::string text;
    ASSERT_EQ(Cli("info " + files, &text), 0) << c.format << ": " << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.format << ": " << text;
    EXPECT_EQ(Lines(text), 1u) << c.format << ": " << text;
  }
}

// A 16-bit SER must yield a 16-bit PNG, and an 8-bit AVI an 8-bit one. identify's %z reports the
// depth.
TEST(CliFrame, WritesSixteenBitWhereTheSourceHasMoreBits) {
  TempDir dir;
  ASSERT_EQ(
      RunCommand(kSamples + " ser " + dir.File("s16") + " --frames 4 --size 40x30 --depth 16"), 0);
  ASSERT_EQ(RunCommand(kSamples + " avi " + dir.File("a8") + " --frames 4 --size 40x30"), 0);
  struct Case {
    std::string source;
    const char* depth;
  } cases[] = {{dir.File("s16/sequence.ser"), "16"}, {dir.File("a8/sequence.avi"), "8"}};
  for (const Case& c : cases) {
    const std::string png = dir.File("out.png");
    // Index 3 asks for the fourth and last of the four frames.
    ASSERT_EQ(Cli(Quote(c.source).insert(0, "frame ") + " 3 " + png), 0) << c.source;
    std::string identify;
    ASSERT_EQ(RunCommand("identify -format '%w %h %z' " + png, &identify), 0);
    EXPECT_EQ(identify, std::string("40 30 ") + c.depth) << c.source;
  }
}

// The same 16-bit file is given twice, and frame 1 is the second copy. The MD5 of the raw 16-bit
// samples must match, so no step is rounded.
TEST(CliFrame, SixteenBitSamplesSurviveExactly) {
  TempDir dir;
  const std::string source = dir.File("in.png");
  ASSERT_EQ(
      RunCommand("convert -size 16x4 gradient:black-white -depth 16 -colorspace Gray " + source),
      0);
  const std::string out = dir.File("out.png");
  ASSERT_EQ(Cli("frame " + source + " " + source + " 1 " + out), 0);
  std::string a, b;
  ASSERT_EQ(RunCommand("convert " + source + " -depth 16 gray:- | md5sum", &a), 0);
  ASSERT_EQ(RunCommand("convert " + out + " -depth 16 gray:- | md5sum", &b), 0);
  EXPECT_EQ(a, b);
}

TEST(CliErrors, OneLineReasonAndNonZeroExit) {
  TempDir dir;
  WriteBytes(dir.File("empty.ser"), "");
  // A RIFF header declaring a 16-byte body, of which only the AVI form type follows.
  WriteBytes(dir.File("short.avi"),
             "RIFF\x10\x00\x00\x00"
             "AVI ");
  // One FITS-sized block of 2880 bytes, all spaces, with no valid header card.
  WriteBytes(dir.File("bad.fit"), std::string(2880, ' '));
  WriteBytes(dir.File("notes.txt"), "text");
  ASSERT_EQ(RunCommand(kSamples + " png8 " + dir.File("p") + " --frames 2 --size 8x8"), 0);
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {"info " + dir.File("empty.ser"), 1},
      {"info " + dir.File("short.avi"), 1},
      {"info " + dir.File("bad.fit"), 1},
      {"info " + dir.File("notes.txt"), 1},
      {"info " + dir.File("missing.png"), 1},
      {"info", 1},
      {"frame " + dir.File("p/frame_0000.png") + " 5 " + dir.File("o.png"), 1},
      {"frame " + dir.File("p/frame_0000.png") + " x " + dir.File("o.png"), 1},
      {"frame " + dir.File("p/frame_0000.png") + " 0 " + dir.File("no/such/dir/o.png"), 1},
      {"frame " + dir.File("p/frame_0000.png"), 1},
      {"unknown", 2},
  };
  // Every failure must print exactly one line starting with "kalvinor-cli: ". Exit status is 1 for
  // a bad file or frame argument and 2 for an unknown command.
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(Cli(c.args, &text), c.status) << c.args;
    EXPECT_EQ(Lines(text), 1u) << c.args << ": " << text;
    EXPECT_EQ(text.rfind("kalvinor-cli: ", 0), 0u) << text;
  }
  std::string help;
  // --help exits with 0 and lists the info FILE... usage.
  EXPECT_EQ(Cli("--help", &help), 0);
  EXPECT_NE(help.find("info FILE..."), std::string::npos);
}

}  // namespace
}  // namespace kalvinor
