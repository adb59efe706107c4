// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <regex>

#include "project_test_support.h"
#include "support/status_assert.h"

namespace kalvinor::testing {
namespace {

constexpr int kFrames = 8;

// A good project of an aligned PNG series, and a session (another source, also aligned) that
// every refused load must leave exactly as it was.
class HostileProject : public ::testing::Test {
 protected:
  // good_ keeps the text of a valid project of 8 PNG frames at status 2, and each test rewrites
  // path_ from it.
  void SetUp() override {
    ProjectBench saved;
    ASSERT_TRUE(saved.Open(MakeSource(dir_, "png16", kFrames)));
    ASSERT_TRUE(saved.Advance(2));
    ASSERT_TRUE(Ok(SaveProjectClick(saved.parts, path_)));
    good_ = ReadBytes(path_);

    // The target has 6 frames of another series and a compresfactor of 33, so any load that took
    // effect would show in it.
    ASSERT_TRUE(target_.Open(MakeSource(dir_, "png16", 6, "other")));
    ASSERT_TRUE(target_.Advance(2));
    target_.settings.Compresfactor_Value = 33;
    before_.session.Source.FrameCount = target_.session.Source.FrameCount;
    before_.settings = target_.settings;
    before_.align.FeatureFrame = target_.align.FeatureFrame;
    CopyTables(target_, before_);
  }

  // before_ opens no source, so only these table, progress, geometry and source-type fields are
  // copied into it for the comparison.
  static void CopyTables(const ProjectBench& from, ProjectBench& to) {
    Session& t = to.session;
    const Session& f = from.session;
    t.Tables.Frames = f.Tables.Frames;
    t.Tables.Ranks = f.Tables.Ranks;
    t.Progress.Status = f.Progress.Status;
    t.Tables.IncludedCount = f.Tables.IncludedCount;
    t.Geometry.AlignCentreX = f.Geometry.AlignCentreX;
    t.Geometry.AlignCentreY = f.Geometry.AlignCentreY;
    t.Source.InputType = f.Source.InputType;
  }

  // Loads `text` as a project into the target and checks it was refused without a change.
  void ExpectRefused(const std::string& text, const std::string& why) {
    WriteBytes(path_, text);
    // The reader's address is kept so the check can show the refused load left the open source in
    // place.
    const FrameReader* reader = target_.session.Source.Reader.get();
    const std::string reason = LoadProjectClick(target_.parts, path_).reason();
    EXPECT_NE(reason, "") << why;
    // The refusal's reason must also be the last message shown.
    ASSERT_FALSE(target_.ui.Messages().empty()) << why;
    EXPECT_EQ(target_.ui.Messages().back().text, reason) << why;
    EXPECT_EQ(target_.session.Source.Reader.get(), reader) << why;
    ExpectSameProjectState(before_, target_);
  }

  std::string Replace(const std::string& line, const std::string& with) const {
    // The pattern matches a whole line: from the start or a newline up to an optional CR and a
    // newline, in any letter case. "$1" and "$2" put the line ends back, and only the first match
    // is replaced.
    const std::regex pattern("(^|\n)" + line + "(\r?\n)", std::regex::icase);
    std::string text = std::regex_replace(good_, pattern, "$1" + with + "$2",
                                          std::regex_constants::format_first_only);
    // A pattern that matched nothing would test the untouched project, which loads.
    EXPECT_NE(text, good_) << line;
    return text;
  }

  TempDir dir_;
  std::string path_ = dir_.File("p.ksp");
  std::string good_;
  ProjectBench target_, before_;
};

TEST_F(HostileProject, TheUntouchedProjectLoads) {
  EXPECT_TRUE(Ok(LoadProjectClick(target_.parts, path_)));
  EXPECT_EQ(target_.session.Source.FrameCount, kFrames);
  EXPECT_NE(target_.settings.Compresfactor_Value, 33);
}

TEST_F(HostileProject, OutOfRangeValuesAreRefused) {
  struct Case {
    const char* line;  // regular expression of the line to replace
    const char* with;
  };
  // Each case alters one line: counts and indices out of range for the 8 frames, words in number
  // fields, non-finite or huge reals, a blanked D4 line, an empty im3, FFT sizes of 48 and 1024, a
  // point box leaving the frame and a renamed [Form] section. The activepage case adds a second
  // line.
  const Case cases[] = {
      {"sequencelength=8", "sequencelength=20000"},
      {"sequencelength=8", "sequencelength=0"},
      {"sequencelength=8", "sequencelength=6"},  // the source holds 8
      {"sequencelength=8", "sequencelength=eight"},
      {"progstatus=2", "progstatus=5"},
      {"progstatus=2", "progstatus=-1"},
      {"usedframes=\\d+", "usedframes=9"},
      {"refframe=0", "refframe=8"},
      {"usedframes=\\d+", "usedframes=7\nactivepage=6"},
      {"Alignpoints=1", "Alignpoints=100"},
      {"Alignpoints=1", "Alignpoints=0"},
      {"hotFFT1=128", "hotFFT1=48"},
      {"hotFFT1=128", "hotFFT1=1024"},
      {"hotx1=96", "hotx1=20"},  // the box leaves the frame
      {"hoty1=80", "hoty1=5000"},
      {"Rank0=\\d+", "Rank0=8"},
      {"Rank0=\\d+", "Rank0=-1"},
      {"Ex3=0", "Ex3=maybe"},
      {"X2=-?\\d+", "X2=100000"},
      {"Q4=[^\n]*", "Q4=nan"},
      {"D4=[^\n]*", "D4=1e300"},
      {"D4=[^\n]*", ""},
      {"im3=[^\n]*", "im3= "},
      {"resampled=no", "resampled=maybe"},
      {"resamplevalue=\\d", "resamplevalue=9"},
      {"FFTsizeGroup_ItemIndex=2", "FFTsizeGroup_ItemIndex=7"},
      {"XF2=[^\n]*", "XF2=5"},  // a fraction beyond a pixel
      {"YF6=[^\n]*", "YF6=inf"},
      {"XF0=[^\n]*", "XF0=a third"},
      {"\\[Form\\]", "[NotForm]"},
  };
  // The replacement text labels the failing case.
  for (const Case& c : cases) ExpectRefused(Replace(c.line, c.with), c.with);
}

TEST_F(HostileProject, DuplicateRankIsRefused) {
  // Rank1 names the frame Rank0 names: not a permutation.
  const std::regex rank0("\nRank0=(\\d+)\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(good_, m, rank0));
  ExpectRefused(Replace("Rank1=\\d+", "Rank1=" + m[1].str()), "duplicate rank");
}

TEST_F(HostileProject, TruncatedProjectsAreRefused) {
  // Fraction 0 leaves an empty file; the other fractions cut mid-line.
  for (const double fraction : {0.0, 0.1, 0.5, 0.9, 0.999})
    ExpectRefused(good_.substr(0, static_cast<size_t>(good_.size() * fraction)),
                  "cut at " + std::to_string(fraction));
  // Cut at a line end before the settings: every line whole, the rest missing.
  ExpectRefused(good_.substr(0, good_.find("[Info1]")), "cut before Info1");
}

TEST_F(HostileProject, MissingSourceFileIsNamed) {
  // Frame 3 is removed from the source folder and from beside the project, so neither place can
  // supply it.
  std::filesystem::remove(dir_.File("src/frame_0003.png"));
  std::filesystem::remove(dir_.File("frame_0003.png"));
  WriteBytes(path_, good_);
  EXPECT_FALSE(Ok(LoadProjectClick(target_.parts, path_)));
  const Message& m = target_.ui.Messages().back();
  EXPECT_EQ(m.title, kMissingFileTitle);
  EXPECT_EQ(m.text, "Error : Bitmapfile frame_0003.png missing, project not loaded");
  ExpectSameProjectState(before_, target_);
}

TEST_F(HostileProject, AMovedProjectFindsItsFramesBesideIt) {
  // Source folder gone, frames beside the project: they are found there.
  std::filesystem::rename(dir_.File("src"), dir_.File("moved"));
  std::filesystem::rename(path_, dir_.File("moved/p.ksp"));
  EXPECT_TRUE(Ok(LoadProjectClick(target_.parts, dir_.File("moved/p.ksp"))));
  // The frame is now found in the project's own folder, so index 2 names the moved path.
  EXPECT_EQ(target_.session.Source.FrameFileNames[2], dir_.File("moved/frame_0002.png"));
}

}  // namespace
}  // namespace kalvinor::testing
