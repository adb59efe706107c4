// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "calibrate/sigma_events.h"
#include "support/status_assert.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Checks the sigma event INI file, its per-result copy and the event box file, each in a temporary
// folder. WriteSigmaEvents and ReadSigmaEvents are first tested as a round trip against exact
// bytes. ReadSigmaEvents is then fed malformed text, where it must still succeed and keep only
// what parses. The writer turns frame 2 of kEvents into section [Frame3] and a sigma of 3.25 into
// 325, so the reader must undo both to return equal values.
const std::vector<FrameEvents> kEvents = {
    {2, {{120, 88, 240, 180, 3.25f}, {7, 9, 255, 200, 12.5f}}},
    {41, {{0, 1, 101, 100, 0.5f}}},
};

TEST(SigmaEventFile, WritesOneSectionPerFrameWithEvents) {
  TempDir dir;
  const std::string path = dir.File("events.ini");
  ASSERT_TRUE(WriteSigmaEvents(path, kEvents).ok());
  // Each section ends with HiSigma, the largest written sigma of its frame (12.5 becomes 1250),
  // followed by a blank line.
  EXPECT_EQ(ReadBytes(path),
            "[Frame3]\nEvents=2\n"
            "X1=120\nY1=88\nPixval1=240\nHival1=180\nSigma1=325\n"
            "X2=7\nY2=9\nPixval2=255\nHival2=200\nSigma2=1250\n"
            "HiSigma=1250\n\n"
            "[Frame42]\nEvents=1\nX1=0\nY1=1\nPixval1=101\nHival1=100\nSigma1=50\nHiSigma=50\n\n");
  std::vector<FrameEvents> read;
  {
    const Status got = ReadSigmaEvents(path, read);
    ASSERT_TRUE(got.ok()) << got.reason();
  }
  ASSERT_EQ(read.size(), kEvents.size());
  for (size_t f = 0; f < read.size(); ++f) {
    EXPECT_EQ(read[f].frame, kEvents[f].frame);
    ASSERT_EQ(read[f].events.size(), kEvents[f].events.size());
    for (size_t k = 0; k < read[f].events.size(); ++k) {
      const SigmaEvent &a = read[f].events[k], &b = kEvents[f].events[k];
      EXPECT_EQ(a.x, b.x);
      EXPECT_EQ(a.y, b.y);
      EXPECT_EQ(a.value, b.value);
      EXPECT_EQ(a.limit, b.limit);
      EXPECT_FLOAT_EQ(a.sigmas, b.sigmas);
    }
  }
  EXPECT_EQ(HiSigma(read[0]), 1250);
  // An empty frame has no sigma to take the largest of, yet HiSigma still gives 1.
  EXPECT_EQ(HiSigma(FrameEvents{}), 1) << "at least 1";
}

TEST(SigmaEventFile, LivesInTheUsersDataFolder) {
  TempDir dir;
  ::setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
  // With XDG_DATA_HOME pointing at the temporary folder, the path is built under it. The variable
  // is removed at the end because the expectations are non-fatal, so it never leaks into later
  // tests.
  EXPECT_EQ(SigmaEventFilePath(), dir.Path() + "/kalvinor/Sigmaini.ini");
  EXPECT_TRUE(WriteSigmaEvents(SigmaEventFilePath(), kEvents).ok())
      << "the folder is made when missing";
  ::unsetenv("XDG_DATA_HOME");
}

struct HostileEvents {
  const char* name;
  const char* text;
  size_t frames;
  size_t eventsOfFirst;
};

class SigmaEventFileHostile : public ::testing::TestWithParam<HostileEvents> {};

// Every hostile text must still read without error; only the frame count and the event count of
// the first frame are compared.
TEST_P(SigmaEventFileHostile, GivesWhatItHolds) {
  TempDir dir;
  const std::string path = dir.File("Sigmaini.ini");
  WriteBytes(path, GetParam().text);
  std::vector<FrameEvents> read;
  {
    const Status got = ReadSigmaEvents(path, read);
    ASSERT_TRUE(got.ok()) << got.reason();
  }
  ASSERT_EQ(read.size(), GetParam().frames);
  if (!read.empty()) {
    EXPECT_EQ(read[0].events.size(), GetParam().eventsOfFirst);
  }
}

// Events=N gives N events even when the keys behind them are missing or unreadable, capped at
// kMaxEventsPerFrame and floored at zero. In NoFrameNamed the only Events=0 section, [Frame10001],
// is the one kept. RepeatedSection shows that section names match regardless of case and that the
// later section replaces the earlier one. "[Frame2" without a closing bracket is no section.
INSTANTIATE_TEST_SUITE_P(
    Cases, SigmaEventFileHostile,
    ::testing::Values(
        HostileEvents{"Empty", "", 0, 0},
        HostileEvents{"AbsurdCount", "[Frame1]\nEvents=2147483647\nX1=5\n", 1, kMaxEventsPerFrame},
        HostileEvents{"NegativeCount", "[Frame1]\nEvents=-4\n", 1, 0},
        HostileEvents{"BadNumbers", "[Frame1]\nEvents=1\nX1=1e999\nY1=--3\nPixval1=abc\n", 1, 1},
        HostileEvents{
            "NoFrameNamed",
            "[Frame0]\nEvents=1\n[Framex]\nEvents=1\n[Frame99999]\nEvents=1\n[Edges]\nType=1\n"
            "[Frame10002]\nEvents=1\n[Frame10001]\nEvents=0\n",
            1, 0},
        HostileEvents{"RepeatedSection", "[Frame5]\nEvents=1\n[frame5]\nEvents=2\n", 1, 2},
        HostileEvents{"Binary", "\x01\xff[\x02]=\n\n[Frame2\nEvents=3\n", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SigmaEventFile, AMissingFileIsAnError) {
  // The vector starts full so the test can see that a failed read clears it instead of leaving old
  // frames.
  std::vector<FrameEvents> read = kEvents;
  EXPECT_FALSE(ReadSigmaEvents("/nonexistent/Sigmaini.ini", read).ok());
  EXPECT_TRUE(read.empty());
}

TEST(EventCopy, KeptBesideTheResultAndReplacedOnlyWhenAsked) {
  TempDir dir;
  // The copy's name is the result file's whole name, extension included, with .KEL appended.
  EXPECT_EQ(EventCopyPath(dir.File("jup_0512.bmp")), dir.File("jup_0512.bmp.KEL"));
  const std::string from = dir.File("Sigmaini.ini"), to = EventCopyPath(dir.File("jup.bmp"));
  WriteBytes(from, "[Frame1]\nEvents=0\n");
  EXPECT_TRUE(Ok(CopyEventFile(from, to, false)));
  EXPECT_EQ(ReadBytes(to), "[Frame1]\nEvents=0\n");
  // Without the replace flag an existing copy stays as it was, even though the source has changed.
  WriteBytes(from, "[Frame2]\nEvents=0\n");
  EXPECT_TRUE(Ok(CopyEventFile(from, to, false)));  // kept
  EXPECT_EQ(ReadBytes(to), "[Frame1]\nEvents=0\n");
  EXPECT_TRUE(Ok(CopyEventFile(from, to, true)));
  EXPECT_EQ(ReadBytes(to), "[Frame2]\nEvents=0\n");
  // A missing source reports the open error and creates no destination file.
  const Status missing = CopyEventFile(dir.File("none.ini"), dir.File("x.KEL"), true);
  EXPECT_EQ(missing.reason(),
            "cannot open " + dir.File("none.ini") + ": No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.KEL")));
}

TEST(EventBoxFile, RoundTripsAndFallsBackToTheWholeImage) {
  TempDir dir;
  const std::string path = dir.File("box.ksb");
  const EventBox box{10, 20, 630, 460, true};
  ASSERT_TRUE(WriteEventBox(path, box).ok());
  // With exclude set, Type is written as 1, and the keys follow in the order top, bottom, left,
  // right.
  EXPECT_EQ(ReadBytes(path), "[Edges]\nType=1\nTop=20\nBottom=460\nLeft=10\nRight=630\n\n");
  const EventBox read = ReadEventBox(path, 640, 480);
  EXPECT_EQ(read.left, 10);
  EXPECT_EQ(read.top, 20);
  EXPECT_EQ(read.right, 630);
  EXPECT_EQ(read.bottom, 460);
  EXPECT_TRUE(read.exclude);

  // Empty text, an unknown Type with an unreadable value, and binary noise each give the whole
  // 640x480 image with exclude off.
  for (const char* text : {"", "[Edges]\nType=7\nTop=x\n", "\xff\xfe garbage"}) {
    WriteBytes(path, text);
    const EventBox whole = ReadEventBox(path, 640, 480);
    EXPECT_EQ(whole.left, 0);
    EXPECT_EQ(whole.top, 0);
    EXPECT_EQ(whole.right, 640);
    EXPECT_EQ(whole.bottom, 480);
    EXPECT_FALSE(whole.exclude);
  }
  // EdgeBox(10, 640, 480) keeps a border of 10 on each side and treats the limits as outside: x=10
  // and y=470 (480 minus 10) do not count, while x=11 does.
  const EventBox edge = EdgeBox(10, 640, 480);
  EXPECT_FALSE(edge.Counts(10, 240)) << "on the edge is outside";
  EXPECT_TRUE(edge.Counts(11, 240));
  EXPECT_FALSE(edge.Counts(320, 470));
}

}  // namespace
}  // namespace kalvinor
