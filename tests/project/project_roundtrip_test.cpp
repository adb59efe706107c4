// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <filesystem>
#include <locale>
#include <regex>

#include "project_test_support.h"
#include "support/status_assert.h"

namespace kalvinor::testing {
namespace {

constexpr int kFrames = 10;

// A project of every status, for a series of 16-bit PNG frames and for a SER file.
struct RoundTripCase {
  const char* format;
  int status;
};

class ProjectRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// From status 2 up the project is saved through the click with page 3. Earlier statuses are
// refused, so the project is written directly from CaptureProject in the multi-point layout with
// page 1. Either way the load must restore the same state.
TEST_P(ProjectRoundTrip, ReloadsTheSameSession) {
  const RoundTripCase& p = GetParam();
  TempDir dir;
  const std::vector<std::string> files = MakeSource(dir, p.format, kFrames);
  ProjectBench saved;
  ASSERT_TRUE(saved.Open(files));
  ASSERT_TRUE(saved.Advance(p.status));
  saved.settings.Compresfactor_Value = 77;  // a setting that must travel with the project
  const std::string path = dir.File("session.ksp");
  if (p.status >= 2) {
    // The third argument is the page stored with the project, which the load hands back through
    // page.
    ASSERT_TRUE(Ok(SaveProjectClick(saved.parts, path, 3)));
  } else {
    // Saving needs an aligned session; earlier projects are still read.
    ASSERT_FALSE(Ok(SaveProjectClick(saved.parts, path)));
    // A refused save shows kProjectNotSaved as its last message.
    EXPECT_EQ(saved.ui.Messages().back().text, kProjectNotSaved);
    IniFile ini(path);
    // Here CaptureProject takes the layout and page 1, and ini.Save writes to the path given to
    // IniFile.
    WriteProject(CaptureProject(saved.parts, ProjectLayout::MultiPoint, 1), ini);
    ASSERT_TRUE(Ok(ini.Save()));
  }

  ProjectBench loaded;
  // Starting at -1 shows that the load set the page.
  int page = -1;
  ASSERT_TRUE(Ok(LoadProjectClick(loaded.parts, path, &page)));
  ExpectSameProjectState(saved, loaded, p.status >= 2);
  EXPECT_EQ(page, p.status >= 2 ? 3 : 1);
  // The page limit follows the stored status and page as ProjectPageLimit computes it; for
  // example, status 4 with page 3 gives 5.
  EXPECT_EQ(loaded.session.Progress.PageLimit, ProjectPageLimit(p.status, page));
  if (p.status >= 1) {
    EXPECT_EQ(loaded.align.ReferenceSize, 128) << "reference spectrum rebuilt";
  }
  // At status 4 the wavelet settings and the processed image come back. The image is compared byte
  // for byte over Stride x Height, padding included.
  if (p.status == 4) {
    EXPECT_EQ(loaded.waveletControls.Layerslider, saved.waveletControls.Layerslider);
    EXPECT_EQ(loaded.waveletControls.ContrastSlider, 300);
    const Bitmap24& a = saved.session.Wavelets.ProcessImage;
    const Bitmap24& b = loaded.session.Wavelets.ProcessImage;
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    EXPECT_TRUE(std::equal(a.Data(), a.Data() + a.Stride() * a.Height(), b.Data()))
        << "the stack and its processing are rebuilt";
  }
  // A SER source is stored under filetype "SER" and reopens by its full path.
  if (std::string(p.format) == "ser") {
    IniFile ini(path);
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.ReadString("Input", "filetype", ""), "SER");
    EXPECT_EQ(loaded.session.Source.SerFileName, files[0]);
  }
}

// Each case is named by format and status, such as "png16_status3"; SER is checked only at
// statuses 2 and 4.
INSTANTIATE_TEST_SUITE_P(EveryStatus, ProjectRoundTrip,
                         ::testing::Values(RoundTripCase{"png16", 0}, RoundTripCase{"png16", 1},
                                           RoundTripCase{"png16", 2}, RoundTripCase{"png16", 3},
                                           RoundTripCase{"png16", 4}, RoundTripCase{"ser", 2},
                                           RoundTripCase{"ser", 4}),
                         [](const auto& info) {
                           return std::string(info.param.format) + "_status" +
                                  std::to_string(info.param.status);
                         });

// Three points are added to the aligned session, and entries 1 to 3 get values that differ per
// frame and point. Point 2 keeps zero fractions.
TEST(ProjectLayouts, SeveralPointsKeepEveryEntryAndEntryZeroFollowsPointOne) {
  TempDir dir;
  ProjectBench saved;
  ASSERT_TRUE(saved.Open(MakeSource(dir, "png16", kFrames)));
  ASSERT_TRUE(saved.Advance(2));
  saved.points.Add(96, 80, 64);
  saved.points.Add(60, 50, 32);
  saved.points.Add(120, 90, 128);
  for (int i = 0; i < kFrames; ++i)
    for (int k = 1; k <= 3; ++k)
      saved.session.Tables.Frames[i].Entries[k] = {i + k,
                                                   -k,
                                                   0.25f * i + k,
                                                   1000.5f - i,
                                                   0,
                                                   0,
                                                   0,
                                                   0,
                                                   k == 2 ? 0.f : 0.125f * k,
                                                   k == 2 ? 0.f : -0.0625f * i};
  const std::string path = dir.File("points.ksp");
  ASSERT_TRUE(Ok(SaveProjectClick(saved.parts, path)));
  IniFile ini(path);
  ASSERT_TRUE(ini.Load());
  // One Shifts section is written per point, so Shifts3 exists and Shifts4 does not.
  EXPECT_TRUE(ini.HasSection("Shifts3"));
  EXPECT_FALSE(ini.HasSection("Shifts4"));
  // Each point's fractions, where it has any.
  EXPECT_TRUE(ini.HasSection("Fractions1"));
  // Fractions2 is absent because point 2's fractions are all zero.
  EXPECT_FALSE(ini.HasSection("Fractions2"));
  EXPECT_TRUE(ini.HasSection("Fractions3"));
  EXPECT_EQ(ini.ReadString("Input", "Alignpoints", ""), "3");

  ProjectBench loaded;
  ASSERT_TRUE(Ok(LoadProjectClick(loaded.parts, path)));
  ASSERT_EQ(loaded.points.Count(), 3);
  // Points are numbered from 1. The third, with a 128 box, reads back with box index 2.
  EXPECT_EQ(loaded.points.Point(3).PointX, 120);
  EXPECT_EQ(loaded.points.Point(3).PointBoxIndex, 2);
  // Several points on load select the several-points method, and the alignment centre takes point
  // 1's x of 96.
  EXPECT_EQ(loaded.ranking.Alignmethod_ItemIndex, kSeveralPointsMethod);
  EXPECT_EQ(loaded.session.Geometry.AlignCentreX, 96);
  for (int i = 0; i < kFrames; ++i) {
    const FrameRecord& r = loaded.session.Tables.Frames[i];
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(r.Entries[k].X, i + k);
      EXPECT_EQ(r.Entries[k].RegY, -k);
      EXPECT_EQ(r.Entries[k].Q, 0.25f * i + k);
      EXPECT_EQ(r.Entries[k].D, 1000.5f - i);
      EXPECT_EQ(r.Entries[k].XF, k == 2 ? 0.f : 0.125f * k);
      EXPECT_EQ(r.Entries[k].YF, k == 2 ? 0.f : -0.0625f * i);
    }
    // Entry 0 takes point 1's grades too, so the ranking reads them.
    EXPECT_EQ(r.Entries[0].Q, r.Entries[1].Q);
    EXPECT_EQ(r.Entries[0].D, r.Entries[1].D);
    // Each rank's value equals its frame's entry 0 quality, so the ranking reads point 1's grades.
    EXPECT_EQ(loaded.session.Tables.Ranks[i].Value,
              loaded.session.Tables.Frames[loaded.session.Tables.Ranks[i].Frame].Entries[0].Q);
  }
}

// A Save As of an AVI source renames the video in the source folder to the project's stem. It
// writes the single-point layout: hotx rather than Alignpoints, with Shifts and Ishifts sections.
TEST(ProjectLayouts, SaveAsRenamesTheVideoAndWritesTheSinglePointLayout) {
  TempDir dir;
  ProjectBench saved;
  const std::vector<std::string> files = MakeSource(dir, "avi", kFrames);
  ASSERT_TRUE(saved.Open(files));
  ASSERT_TRUE(saved.Advance(2));
  saved.align.Controls.interlaced_Checked = true;
  for (int i = 0; i < kFrames; ++i)
    saved.session.Tables.Frames[i].Entries[2] = {i, 2 * i, 0.5f, 7, 0, 0, 0, 0};
  // Before the rename, the proposed project name contains "sequence_".
  EXPECT_NE(ProposedProjectName(saved.session).find("sequence_"), std::string::npos);

  const std::string path = dir.File("jupiter.ksp");
  ASSERT_TRUE(Ok(ProjectSaveAsClick(saved.parts, path)));
  const std::string renamed = dir.File("src/jupiter.avi");
  EXPECT_TRUE(std::filesystem::exists(renamed));
  // The old video name is gone, so the file was renamed rather than copied.
  EXPECT_FALSE(std::filesystem::exists(files[0]));
  EXPECT_EQ(saved.session.Source.AviFileName, "jupiter.avi");
  IniFile ini(path);
  ASSERT_TRUE(ini.Load());
  EXPECT_FALSE(ini.HasKey("Input", "Alignpoints"));
  EXPECT_EQ(ini.ReadString("Input", "hotx", ""), "96");
  EXPECT_EQ(ini.ReadString("Input", "filename", ""), "jupiter.avi");
  EXPECT_TRUE(ini.HasSection("Shifts"));
  EXPECT_TRUE(ini.HasKey("Ishifts", "Xa3"));

  ProjectBench loaded;
  ASSERT_TRUE(Ok(LoadProjectClick(loaded.parts, path)));
  ExpectSameProjectState(saved, loaded);
  EXPECT_EQ(loaded.points.Count(), 0);
  EXPECT_TRUE(loaded.align.Controls.interlaced_Checked);
  // Entry 2 of frame 4 was set with Y = 2 x 4 = 8. After the load, entry 0's RegX equals its X.
  EXPECT_EQ(loaded.session.Tables.Frames[4].Entries[2].Y, 8);
  EXPECT_EQ(loaded.session.Tables.Frames[4].Entries[0].RegX,
            loaded.session.Tables.Frames[4].Entries[0].X);
}

// When the renamed video's name is already taken, Save As stops with kAviExists: both videos stay
// as they were and no project is written.
TEST(ProjectLayouts, SaveAsNeverReplacesAVideoOrStillSources) {
  TempDir dir;
  ProjectBench avi;
  const std::vector<std::string> files = MakeSource(dir, "avi", kFrames);
  ASSERT_TRUE(avi.Open(files));
  ASSERT_TRUE(avi.Advance(2));
  WriteBytes(dir.File("src/taken.avi"), "someone else's video");
  EXPECT_EQ(ProjectSaveAsClick(avi.parts, dir.File("taken.ksp")).reason(), kAviExists);
  EXPECT_EQ(ReadBytes(dir.File("src/taken.avi")), "someone else's video");
  EXPECT_TRUE(std::filesystem::exists(files[0]));
  EXPECT_FALSE(std::filesystem::exists(dir.File("taken.ksp")));

  // The user declines replacing an existing project: nothing is renamed or written.
  WriteBytes(dir.File("old.ksp"), "kept");
  // The queued mrNo answers the question about replacing old.ksp.
  avi.ui.QueueAnswer(mrNo);
  EXPECT_FALSE(Ok(ProjectSaveAsClick(avi.parts, dir.File("old.ksp"))));
  EXPECT_EQ(avi.ui.Messages().back().text, kOverwriteProjectAs);
  EXPECT_EQ(ReadBytes(dir.File("old.ksp")), "kept");
  EXPECT_TRUE(std::filesystem::exists(files[0]));

  ProjectBench stills;
  ASSERT_TRUE(stills.Open(MakeSource(dir, "png16", kFrames, "png")));
  ASSERT_TRUE(stills.Advance(2));
  // Still frames are refused by Save As, with the Save As title on the message.
  EXPECT_EQ(ProjectSaveAsClick(stills.parts, dir.File("p.ksp")).reason(), kSaveAsAviOnly);
  EXPECT_EQ(stills.ui.Messages().back().title, kSaveAsTitle);
}

// Every "." between two digits becomes ",". Finding more than 10 shows the reals were reached, and
// the load must read them as before.
TEST(ProjectNumbers, CommaDecimalsAreRead) {
  TempDir dir;
  ProjectBench saved;
  ASSERT_TRUE(saved.Open(MakeSource(dir, "png16", kFrames)));
  ASSERT_TRUE(saved.Advance(2));
  const std::string path = dir.File("a.ksp");
  ASSERT_TRUE(Ok(SaveProjectClick(saved.parts, path)));
  std::string text = ReadBytes(path);
  // As a writer under a comma locale would have put every real.
  size_t commas = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '.' && std::isdigit(static_cast<unsigned char>(text[i + 1])) && i > 0 &&
        std::isdigit(static_cast<unsigned char>(text[i - 1]))) {
      text[i] = ',';
      ++commas;
    }
  ASSERT_GT(commas, 10u);
  WriteBytes(path, text);
  ProjectBench loaded;
  ASSERT_TRUE(Ok(LoadProjectClick(loaded.parts, path)));
  ExpectSameProjectState(saved, loaded);
}

// [Fractions] and the Subpixel line are removed, as an older writer would have left them. The load
// must turn subpixel off and zero every fraction.
TEST(ProjectNumbers, AProjectFromBeforeSubPixelStackingLoadsWithWholeShifts) {
  TempDir dir;
  ProjectBench saved;
  ASSERT_TRUE(saved.Open(MakeSource(dir, "png16", kFrames)));
  ASSERT_TRUE(saved.Advance(2));
  const std::string path = dir.File("a.ksp");
  ASSERT_TRUE(Ok(SaveProjectClick(saved.parts, path)));
  std::string text = ReadBytes(path);
  ASSERT_NE(text.find("[Fractions]"), std::string::npos);  // registration leaves fractions
  ASSERT_NE(text.find("Subpixel_Checked=True"), std::string::npos) << "on by default";
  // As an older version wrote it: no fractions, no setting.
  const size_t from = text.find("[Fractions]"), to = text.find("\n[", from + 1);
  // to points at the newline before the next header, so erasing to + 1 - from characters keeps
  // that header.
  text.erase(from, to + 1 - from);
  text = std::regex_replace(text, std::regex("Subpixel_Checked=True\r?\n"), "");
  WriteBytes(path, text);
  ProjectBench loaded;
  ASSERT_TRUE(Ok(LoadProjectClick(loaded.parts, path)));
  EXPECT_FALSE(loaded.settings.Subpixel_Checked);
  for (int i = 0; i < kFrames; ++i) {
    EXPECT_EQ(loaded.session.Tables.Frames[i].Entries[0].XF, 0.f) << i;
    EXPECT_EQ(loaded.session.Tables.Frames[i].Entries[0].YF, 0.f) << i;
  }
}

// A locale whose decimal separator is a comma.
struct CommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(ProjectNumbers, WrittenWithPointsWhateverTheLocale) {
  TempDir dir;
  ProjectBench saved;
  ASSERT_TRUE(saved.Open(MakeSource(dir, "png16", kFrames)));
  ASSERT_TRUE(saved.Advance(2));
  saved.session.Tables.Frames[1].Entries[0].Q = 1.5f;
  // The comma locale is global only around the save and is restored before the assertion, so a
  // failed save cannot leave it behind.
  const std::locale before =
      std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  const std::string path = dir.File("a.ksp");
  const Status result = SaveProjectClick(saved.parts, path);
  std::locale::global(before);
  ASSERT_TRUE(Ok(result));
  IniFile ini(path);
  ASSERT_TRUE(ini.Load());
  // Info1's Q1 holds frame 1's quality of 1.5, written with a point. A whole value such as the
  // LevelStep of 1 is written with no decimals.
  EXPECT_EQ(ini.ReadString("Info1", "Q1", ""), "1.5");
  EXPECT_EQ(ini.ReadString("Form", "LevelStep_Value", ""), "1");
  // No key of Info1 may contain a comma.
  for (const std::string& key : ini.Keys("Info1"))
    EXPECT_EQ(ini.ReadString("Info1", key, "").find(','), std::string::npos) << key;
}

// A .KFL file lists frame paths one per line. Loading it opens those 4 frames as a new source at
// status Nothing.
TEST(ProjectFiles, AFrameListOpensAsANewSource) {
  TempDir dir;
  const std::vector<std::string> files = MakeSource(dir, "png16", kFrames);
  std::string list;
  for (int i = 0; i < 4; ++i) list += files[i] + "\n";
  WriteBytes(dir.File("four.KFL"), list);
  ProjectBench bench;
  ASSERT_TRUE(Ok(LoadProjectClick(bench.parts, dir.File("four.KFL"))));
  EXPECT_EQ(bench.session.Source.FrameCount, 4);
  EXPECT_EQ(bench.session.Progress.Status, ProgStatus::Nothing);
}

// Replacing an existing project asks first: mrNo fails and keeps "old", while mrYes writes a
// project with its [Ranking] section.
TEST(ProjectFiles, ReplacingAProjectAsksAndNoKeepsIt) {
  TempDir dir;
  ProjectBench saved;
  ASSERT_TRUE(saved.Open(MakeSource(dir, "png16", kFrames)));
  ASSERT_TRUE(saved.Advance(2));
  const std::string path = dir.File("a.ksp");
  WriteBytes(path, "old");
  saved.ui.QueueAnswer(mrNo);
  EXPECT_FALSE(Ok(SaveProjectClick(saved.parts, path)));
  EXPECT_EQ(saved.ui.Messages().back().text, kOverwriteProject);
  EXPECT_EQ(ReadBytes(path), "old");
  saved.ui.QueueAnswer(mrYes);
  EXPECT_TRUE(Ok(SaveProjectClick(saved.parts, path)));
  EXPECT_NE(ReadBytes(path).find("[Ranking]"), std::string::npos);
}

}  // namespace
}  // namespace kalvinor::testing
