// SPDX-License-Identifier: GPL-3.0-or-later
// The dark frame and flat field a project names, written, read and loaded again.
#include "calibrate/calibration_files.h"
#include "project_test_support.h"
#include "support/status_assert.h"

namespace kalvinor::testing {
namespace {

// A minimal project that writes and reads without a source: two SER frames, one point with a 64
// box, one row of entries per frame, no frame excluded and the ranking in order.
ProjectData SmallProject() {
  ProjectData d;
  d.Type = InputKind::SER;
  d.FileName = "moon.ser";
  d.FrameCount = 2;
  d.Points = {{10, 10, 64}};
  d.Entries.assign(1, std::vector<ProjectEntry>(2));
  d.Ex = {0, 0};
  d.Ranking = {0, 1};
  return d;
}

// Keys are written only for a frame that has a path. The dark-only case writes darkfile but no
// flatfiletype, and an empty source reads back with an empty path and its default type.
TEST(ProjectCalibrationKeys, NameTheFramesInUseAndNothingElse) {
  const struct Case {
    const char* name;
    CalibrationSource dark, flat;
  } cases[] = {
      {"both", {"/data/dark.fit", 3}, {"flat.fitk", 2}},
      {"dark only", {"/data/dark.bmp", 1}, {}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    ProjectData d = SmallProject();
    d.Dark = c.dark;
    d.Flat = c.flat;
    IniFile ini;
    WriteProject(d, ini);
    EXPECT_EQ(ini.HasKey("Input", "darkfile"), !c.dark.path.empty()) << c.name;
    EXPECT_EQ(ini.HasKey("Input", "flatfiletype"), !c.flat.path.empty()) << c.name;
    ProjectData back;
    ASSERT_TRUE(Ok(ReadProject(ini, FormSettings{}, back))) << c.name;
    EXPECT_EQ(back.Dark.path, c.dark.path) << c.name;
    EXPECT_EQ(back.Dark.type, c.dark.type) << c.name;
    EXPECT_EQ(back.Flat.path, c.flat.path) << c.name;
    EXPECT_EQ(back.Flat.type, c.flat.type) << c.name;
  }
}

// A darkfile of "xxx" with type -1 reads as no dark and the read still succeeds. A flatfiletype of
// 9 under a real name fails the whole read.
TEST(ProjectCalibrationKeys, TheMarksOfNoFrameReadAsNoneAndABadTypeIsRefused) {
  IniFile ini;
  WriteProject(SmallProject(), ini);
  ini.WriteString("Input", "darkfile", "xxx");
  ini.WriteInteger("Input", "darkfiletype", -1);
  ProjectData back;
  ASSERT_TRUE(Ok(ReadProject(ini, FormSettings{}, back)));
  EXPECT_TRUE(back.Dark.path.empty());
  ini.WriteString("Input", "flatfile", "flat.fit");
  ini.WriteInteger("Input", "flatfiletype", 9);
  EXPECT_FALSE(Ok(ReadProject(ini, FormSettings{}, back)));
}

// A project saved with a dark and a flat loads both again; one that no longer fits the frames
// is left off after its message.
TEST(ProjectCalibrationKeys, LoadingAProjectLoadsItsDarkAndFlatAgain) {
  TempDir dir;
  const std::vector<std::string> files = MakeSource(dir, "ser", 8);
  ProjectBench saved;
  ASSERT_TRUE(saved.Open(files));
  const int w = saved.session.Geometry.FrameWidth, h = saved.session.Geometry.FrameHeight;
  ColourPlanes dark, smallFlat;
  for (T2dArrays& p : dark) {
    p.Create(w, h);
    // One marked sample lets the reload prove the dark's data was read again, not only its path.
    p[7][9] = 1234;
  }
  for (T2dArrays& p : smallFlat) {
    // At half the frame width the flat no longer fits the frames when the project loads.
    p.Create(w / 2, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w / 2; ++x) p[x][y] = 1000;
  }
  ASSERT_TRUE(Ok(WriteMaster(dir.File("dark.fit"), dark, false, MasterFormat::Float)));
  ASSERT_TRUE(Ok(WriteMaster(dir.File("flat.fit"), smallFlat, false, MasterFormat::Float)));
  ASSERT_TRUE(LoadCalibration(saved.session.Calibration, dir.File("dark.fit"),
                              CalibrationFileType::Fits, CalibrationRole::Dark)
                  .Usable());
  ASSERT_TRUE(LoadCalibration(saved.session.Calibration, dir.File("flat.fit"),
                              CalibrationFileType::Fits, CalibrationRole::Flat)
                  .Usable());
  saved.stack.Usedarkframe_Checked = saved.align.Controls.Usedarkframe_Checked = true;
  saved.stack.UseFlatfield_Checked = true;  // for the save: the stack would refuse it
  // Saving needs an aligned session, which status 2 gives.
  ASSERT_TRUE(saved.Advance(2));
  ASSERT_TRUE(Ok(SaveProjectClick(saved.parts, dir.File("session.ksp"))));

  ProjectBench loaded;
  ASSERT_TRUE(Ok(LoadProjectClick(loaded.parts, dir.File("session.ksp"))));
  EXPECT_TRUE(loaded.stack.Usedarkframe_Checked);
  EXPECT_TRUE(loaded.align.Controls.Usedarkframe_Checked);
  // Index 1 picks one colour plane; the marked sample came back from the file.
  EXPECT_EQ(loaded.session.Calibration.dark[1][7][9], 1234);
  EXPECT_EQ(loaded.session.Calibration.darkFile.path, dir.File("dark.fit"));
  // The mismatched flat is left off and its checkbox cleared, and the size message is the last one
  // shown.
  EXPECT_FALSE(loaded.stack.UseFlatfield_Checked);
  ASSERT_FALSE(loaded.ui.Messages().empty());
  EXPECT_EQ(loaded.ui.Messages().back().text, " flatfield size does not match imagesize !!");
}

}  // namespace
}  // namespace kalvinor::testing
