// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "batch/command_line.h"
#include "support/temp_dir.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

using Kind = StartArguments::Kind;

TEST(CommandLine, KindOfStart) {
  struct Case {
    std::vector<std::string> args;
    Kind kind;
  };
  const Case cases[] = {
      {{}, Kind::Window},
      {{"night.KSP"}, Kind::Project},
      {{"frames.kfl"}, Kind::Project},
      {{"moon.avi"}, Kind::OpenSources},
      {{"a.png", "b.png"}, Kind::OpenSources},
      {{"moon.avi", "-EX"}, Kind::Sequence},
      {{"night.ksp", "-EX"}, Kind::Sequence},  // with switches even a project name is a source
  };
  for (const Case& c : cases) {
    StartArguments start;
    EXPECT_TRUE(Ok(ParseStartArguments(c.args, start)));
    EXPECT_EQ(start.kind, c.kind) << (c.args.empty() ? "" : c.args.front());
  }
}

TEST(CommandLine, SwitchesFillThePlan) {
  StartArguments start;
  ASSERT_TRUE(Ok(ParseStartArguments(
      {"/data/jup.avi", "-xp120", "-YP80", "-NF100", "-cr20", "-fw7", "-bf3", "-ef9", "-AS", "-EX"},
      start)));
  const UnattendedPlan& p = start.plan;
  EXPECT_EQ(p.sources, std::vector<std::string>{"/data/jup.avi"});
  EXPECT_EQ(p.x, 120);
  EXPECT_EQ(p.y, 80);
  EXPECT_EQ(p.keep, 100);
  EXPECT_TRUE(p.reference);
  EXPECT_EQ(p.refFrames, 20);
  EXPECT_EQ(p.seamWidth, 7);
  EXPECT_EQ(p.output, "/data/jup.bmp");  // "-AS" without a type saves a BMP under the source's name
  EXPECT_TRUE(start.exitAtEnd);
  EXPECT_TRUE(p.optimize && p.process);
  EXPECT_FALSE(p.autoKeep);
}

TEST(CommandLine, AutomaticPointsAndStackSize) {
  StartArguments start;
  ASSERT_TRUE(Ok(ParseStartArguments({"/data/moon.ser", "-NFauto", "-MAauto"}, start)));
  EXPECT_TRUE(start.plan.autoKeep);
  EXPECT_EQ(start.plan.keep, 0);
  EXPECT_TRUE(start.plan.autoPoints);
}

TEST(CommandLine, OutputFolderTypeAndScheme) {
  TempDir dir;
  WriteBytes(dir.File("points.kap"), "[Points]\nNumber=1\n");
  StartArguments start;
  ASSERT_TRUE(Ok(ParseStartArguments({"/data/jup.ser", "-DI" + dir.Path(), "-asPNG",
                                      "-WS" + dir.File("s.kwv"), "-MA" + dir.File("points.kap")},
                                     start)));
  EXPECT_EQ(start.plan.output, dir.File("jup.png"));
  EXPECT_EQ(start.plan.scheme, dir.File("s.kwv"));
  EXPECT_EQ(start.plan.pointsFile, dir.File("points.kap"));
  EXPECT_FALSE(start.exitAtEnd);
  // A points file that does not exist leaves single-point alignment.
  ASSERT_TRUE(Ok(ParseStartArguments({"jup.ser", "-MA" + dir.File("none.kap")}, start)));
  EXPECT_EQ(start.plan.pointsFile, "");
  EXPECT_FALSE(start.plan.autoPoints);
  // So does a name longer than the system takes, and a scheme of that name is looked for in
  // vain rather than ending the program.
  const std::string overlong(5000, 'a');
  ASSERT_TRUE(Ok(ParseStartArguments({"jup.ser", "-MA" + overlong, "-WS" + overlong}, start)));
  EXPECT_EQ(start.plan.pointsFile, "");
  // -MAauto places the points over the object.
  ASSERT_TRUE(Ok(ParseStartArguments({"jup.ser", "-MAauto"}, start)));
  EXPECT_TRUE(start.plan.autoPoints);
  EXPECT_EQ(start.plan.pointsFile, "");
  // A scheme named without a folder is looked up in the scheme folders, never the working one.
  ASSERT_TRUE(Ok(ParseStartArguments({"jup.ser", "-WSsharp.kwv"}, start)));
  EXPECT_NE(start.plan.scheme.find("/schemes/sharp.kwv"), std::string::npos) << start.plan.scheme;
}

TEST(CommandLine, BadSwitchesAreReported) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{"moon.avi", "-NFten"}, "-NFten: 'ten' is not a whole number"},
      {{"moon.avi", "-XP1.5"}, "is not a whole number"},
      {{"moon.avi", "-ASgif"}, "the type must be bmp, jpg, fit, tif or png"},
      {{"moon.avi", "-QQ"}, "unknown switch -QQ"},
      {{"-EX", "-NF3"}, "the source must come before the switches"},
      {{"missing.kco"}, "cannot read the command file missing.kco"},
  };
  for (const Case& c : cases) {
    StartArguments start;
    EXPECT_NE(ParseStartArguments(c.args, start).reason().find(c.reason), std::string::npos)
        << c.reason;
  }
}

TEST(CommandLine, CommandFileLinesAreTheSlots) {
  TempDir dir;
  WriteBytes(dir.File("run.kco"), "/data/moon.ser\r\n-NF40\r\n-ASjpg\r\n-EX\r\n");
  StartArguments start;
  ASSERT_TRUE(Ok(ParseStartArguments({dir.File("run.kco")}, start)));
  EXPECT_EQ(start.kind, Kind::Sequence);
  EXPECT_EQ(start.plan.sources.front(), "/data/moon.ser");
  EXPECT_EQ(start.plan.keep, 40);
  EXPECT_EQ(start.plan.output, "/data/moon.jpg");
  EXPECT_TRUE(start.exitAtEnd);
  // One line: the source alone runs the sequence without switches.
  WriteBytes(dir.File("one.kco"), "/data/moon.ser\n");
  ASSERT_TRUE(Ok(ParseStartArguments({dir.File("one.kco")}, start)));
  EXPECT_EQ(start.kind, Kind::Sequence);
  EXPECT_EQ(start.plan.output, "");
  EXPECT_FALSE(start.exitAtEnd);
}

}  // namespace
}  // namespace kalvinor
