// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "enhance/tone_curve_file.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Two inserted points and a moved first point make a curve that differs from the default in both
// count and values. It serves as round-trip input and as the untouched reference when a load is
// refused.
SplineCurve Edited() {
  SplineCurve curve = MakeTonalCurve();
  curve.Insert(40, 230);
  curve.Insert(200, 20);
  curve.Move(0, 0, 240);
  return curve;
}

// The file holds the point count, then x and y of each point, each number on its own line and
// ending in a newline, with nothing after the last point.
TEST(GammaCurveFile, WritesCountThenPointsOneNumberALine) {
  TempDir dir;
  ASSERT_EQ(WriteGammaCurveFile(dir.File("d.kgs"), MakeTonalCurve()).reason(), "");
  EXPECT_EQ(ReadBytes(dir.File("d.kgs")), "3\n0\n255\n128\n128\n255\n0\n");
}

TEST(GammaCurveFile, RoundTripsAnEditedCurve) {
  TempDir dir;
  ASSERT_EQ(WriteGammaCurveFile(dir.File("e.kgs"), Edited()).reason(), "");
  SplineCurve loaded = MakeTonalCurve();
  ASSERT_EQ(ReadGammaCurveFile(dir.File("e.kgs"), loaded).reason(), "");
  EXPECT_EQ(loaded.Points(), Edited().Points());
}

// The reader accepts CRLF endings, spaces around a number and blank lines after the last point. A
// count of 2 therefore yields exactly (0, 200) and (255, 10).
TEST(GammaCurveFile, ReadsWindowsLineEndsAndTrailingBlankLines) {
  TempDir dir;
  WriteBytes(dir.File("w.kgs"), "2\r\n0\r\n200\r\n 255 \r\n10\r\n\r\n\n");
  SplineCurve curve = MakeTonalCurve();
  ASSERT_EQ(ReadGammaCurveFile(dir.File("w.kgs"), curve).reason(), "");
  EXPECT_EQ(curve.Points(), (std::vector<CurvePoint>{{0, 200}, {255, 10}}));
}

// The name becomes the instance suffix, bytes are the file's content, and reason must appear
// somewhere in the shown message.
struct HostileCase {
  const char* name;
  std::string bytes;
  const char* reason;
};

class GammaCurveFileHostile : public ::testing::TestWithParam<HostileCase> {};

// A refused file leaves the curve exactly as it was (still Edited) and produces one message. That
// message names the file followed by ": " and gives the reason.
TEST_P(GammaCurveFileHostile, IsRefusedWholeWithItsReason) {
  TempDir dir;
  WriteBytes(dir.File("h.kgs"), GetParam().bytes);
  SplineCurve curve = Edited();
  ScriptedUi ui;
  EXPECT_FALSE(LoadgammabuttonClick(ui, dir.File("h.kgs"), curve));
  EXPECT_EQ(curve.Points(), Edited().Points());
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].title, "Gamma curve not loaded");
  EXPECT_NE(ui.Messages()[0].text.find("h.kgs: "), std::string::npos) << ui.Messages()[0].text;
  EXPECT_NE(ui.Messages()[0].text.find(GetParam().reason), std::string::npos)
      << ui.Messages()[0].text;
}

INSTANTIATE_TEST_SUITE_P(
    Files, GammaCurveFileHostile,
    ::testing::Values(
        HostileCase{"Empty", "", "ends at line 0"},
        HostileCase{"CountNotANumber", "three\n0\n255\n", "line 1 (\"three\")"},
        HostileCase{"CountOne", "1\n0\n255\n", "claims 1 points"},
        HostileCase{"CountNegative", "-4\n", "claims -4 points"},
        HostileCase{"CountAbsurd", "4000000000\n0\n0\n", "claims 4000000000 points"},
        HostileCase{"CountOverflows", "99999999999999999999999\n", "is not a whole number"},
        HostileCase{"PointsMissing", "3\n0\n255\n128\n", "ends at line 4"},
        HostileCase{"ExtraLines", "2\n0\n255\n255\n0\n7\n", "more lines than its 2 points"},
        HostileCase{"RealNumber", "2\n0\n12.5\n255\n0\n", "line 3 (\"12.5\")"},
        HostileCase{"Unsorted", "3\n0\n255\n200\n100\n150\n0\n", "point 3 does not lie right"},
        HostileCase{"RepeatedX", "3\n0\n255\n0\n100\n255\n0\n", "point 2 does not lie right"},
        HostileCase{"NoPointAtZero", "2\n3\n255\n255\n0\n", "first point is not at x = 0"},
        HostileCase{"NoPointAtTheEnd", "2\n0\n255\n300\n0\n", "last point"},
        HostileCase{"YBelowTheGraph", "2\n0\n256\n255\n0\n", "point 1 lies above or below"},
        HostileCase{"YAboveTheGraph", "2\n0\n255\n255\n-1\n", "point 2 lies above or below"},
        HostileCase{"Binary", std::string("2\n0\0\n", 5), "not a text file"},
        HostileCase{"Huge", std::string(70000, '7'), "too large"}),
    [](const auto& info) { return std::string(info.param.name); });

// An absent file gives a non-empty reason and leaves the curve unchanged.
TEST(GammaCurveFile, MissingFileIsReported) {
  TempDir dir;
  SplineCurve curve = MakeTonalCurve();
  EXPECT_NE(ReadGammaCurveFile(dir.File("none.kgs"), curve).reason(), "");
  EXPECT_EQ(curve.Points(), MakeTonalCurve().Points());
}

// Answering mrNo refuses the save and keeps the old bytes, after exactly one "File exists"
// question. The queued mrYes then lets the save through, and loading the file back gives Edited's
// points.
TEST(GammaCurveFile, SavingOverAFileAsksFirst) {
  TempDir dir;
  const std::string path = dir.File("s.kgs");
  WriteBytes(path, "keep");
  ScriptedUi ui;
  ui.QueueAnswer(mrNo);
  EXPECT_FALSE(savegammabuttonClick(ui, path, Edited()));
  EXPECT_EQ(ReadBytes(path), "keep");
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].title, "File exists");
  EXPECT_EQ(ui.Messages()[0].text, " overwrite existing file ?");
  ui.QueueAnswer(mrYes);
  EXPECT_TRUE(savegammabuttonClick(ui, path, Edited()));
  SplineCurve loaded = MakeTonalCurve();
  ASSERT_TRUE(LoadgammabuttonClick(ui, path, loaded));
  EXPECT_EQ(loaded.Points(), Edited().Points());
}

}  // namespace
}  // namespace kalvinor
