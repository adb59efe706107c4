// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <stdlib.h>

#include "common/ini_file.h"
#include "enhance/wavelet_files.h"
#include "enhance/wavelet_stage.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Every field differs from its default and the sliders include both ends of -50..1000, so a field
// that is dropped or reset on save or load shows up in the comparison.
WaveletControls Unusual() {
  WaveletControls c;
  c.Waveletscheme = 1;
  c.Convolvemethod = 1;
  c.Layercheckbox = {true, false, true, false, true, true};
  c.LevelStep = 3;
  c.Multiplicant = 1.5;
  c.Layerslider = {-50, 0, 10, 20, 999, 1000};
  c.Gausslayer = {0.1, 0.25, 0.5, 1.0, 2.5, 0.0};
  return c;
}

// Gauss widths are compared with a tolerance because the file stores them as whole hundredths
// (0.25 is written as 25) and they are converted back on load.
void ExpectSameScheme(const WaveletControls& a, const WaveletControls& b) {
  EXPECT_EQ(a.Waveletscheme, b.Waveletscheme);
  EXPECT_EQ(a.Convolvemethod, b.Convolvemethod);
  EXPECT_EQ(a.Layercheckbox, b.Layercheckbox);
  EXPECT_EQ(a.LevelStep, b.LevelStep);
  EXPECT_EQ(a.Multiplicant, b.Multiplicant);
  EXPECT_EQ(a.Layerslider, b.Layerslider);
  for (int n = 0; n < kLayerCount; ++n) EXPECT_NEAR(a.Gausslayer[n], b.Gausslayer[n], 1e-9);
}

TEST(WaveletScheme, RoundTripsEveryValue) {
  TempDir dir;
  const WaveletControls saved = Unusual();
  ASSERT_EQ(WriteSchemeFile(dir.File("a.kwv"), saved).reason(), "");
  IniFile ini(dir.File("a.kwv"));
  ASSERT_TRUE(ini.Load());
  EXPECT_EQ(ini.ReadString("scheme", "step", ""), "2");  // whole numbers: 1.5 to even
  EXPECT_EQ(ini.ReadString("checkbox", "layer2", ""), "False");
  EXPECT_EQ(ini.ReadString("Gauss", "layer2", ""), "25");
  WaveletControls loaded;
  ASSERT_EQ(ReadSchemeFile(dir.File("a.kwv"), loaded).reason(), "");
  // Multiplicant comes back as 1.5 although step holds 2, so the loader reads the exact value from
  // the stepvalue key, the same key the StepValue case below refuses when it holds nan.
  ExpectSameScheme(loaded, saved);
}

TEST(WaveletScheme, MissingKeysTakeTheirDefaults) {
  TempDir dir;
  WriteBytes(dir.File("b.kwv"), "[scheme]\nitemindex=1\n");
  // Starting from Unusual shows that a missing key is set to its default rather than left at the
  // value the controls already held.
  WaveletControls loaded = Unusual();
  ASSERT_EQ(ReadSchemeFile(dir.File("b.kwv"), loaded).reason(), "");
  EXPECT_EQ(loaded.Waveletscheme, 1);
  EXPECT_EQ(loaded.Convolvemethod, 0);
  EXPECT_EQ(loaded.LevelStep, 1);
  EXPECT_EQ(loaded.Multiplicant, 0);
  for (int n = 0; n < kLayerCount; ++n) {
    EXPECT_FALSE(loaded.Layercheckbox[n]);
    EXPECT_EQ(loaded.Layerslider[n], 10);
    EXPECT_DOUBLE_EQ(loaded.Gausslayer[n], 0.1);
  }
  // A file written without the exact step still loads the whole-number one.
  WriteBytes(dir.File("c.kwv"), "[scheme]\ninitial=2\nstep=3\n");
  ASSERT_EQ(ReadSchemeFile(dir.File("c.kwv"), loaded).reason(), "");
  EXPECT_EQ(loaded.Multiplicant, 3);
}

// One refused file: its raw bytes and a piece of text the error message must contain.
struct BadFile {
  const char* name;
  std::string bytes;
  const char* reason;  // part of the message
};

class HostileScheme : public ::testing::TestWithParam<BadFile> {};

// A refused load returns false, shows exactly one message naming the file followed by ": " and the
// reason, and leaves every control as Unusual set it.
TEST_P(HostileScheme, IsRefusedWithAMessageAndChangesNothing) {
  TempDir dir;
  WriteBytes(dir.File("bad.kwv"), GetParam().bytes);
  WaveletControls controls = Unusual();
  ScriptedUi ui;
  EXPECT_FALSE(loadschemebuttonClick(ui, dir.File("bad.kwv"), controls));
  ExpectSameScheme(controls, Unusual());
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].title, "Wavelet scheme not loaded");
  EXPECT_NE(ui.Messages()[0].text.find("bad.kwv: "), std::string::npos) << ui.Messages()[0].text;
  EXPECT_NE(ui.Messages()[0].text.find(GetParam().reason), std::string::npos)
      << ui.Messages()[0].text;
}

// An empty file and text without keys both count as holding no settings; an empty value such as
// layer2= and a Gauss width of 1e9 both fail the whole-number check, and the 70000-character line
// must be refused with a message containing "too".
INSTANTIATE_TEST_SUITE_P(
    Files, HostileScheme,
    ::testing::Values(BadFile{"Empty", "", "no wavelet settings"},
                      BadFile{"Garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                              "not a text file"},
                      BadFile{"TextWithoutKeys", "hello\nworld\n", "no wavelet settings"},
                      BadFile{"Truncated", "[scheme]\nitemindex=1\n[slider]\nlayer1=10\nlayer2=",
                              "not a whole number"},
                      BadFile{"SliderOutOfRange", "[slider]\nlayer3=5000\n", "outside -50..1000"},
                      BadFile{"SchemeIndex", "[scheme]\nitemindex=2\n", "outside 0..1"},
                      BadFile{"MethodIndex", "[method]\nitemindex=-1\n", "outside 0..1"},
                      BadFile{"InitialZero", "[scheme]\ninitial=0\n", "outside 1..32"},
                      BadFile{"StepValue", "[scheme]\nstepvalue=nan\n", "stepvalue"},
                      BadFile{"Boolean", "[checkbox]\nlayer4=maybe\n", "neither True nor False"},
                      BadFile{"GaussWidth", "[Gauss]\nlayer1=1e9\n", "not a whole number"},
                      BadFile{"Huge", "[slider]\n" + std::string(70000, ';') + "\n", "too"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that does not exist is reported with one message, like a bad one.
TEST(WaveletScheme, MissingFileIsRefused) {
  TempDir dir;
  WaveletControls controls;
  ScriptedUi ui;
  EXPECT_FALSE(loadschemebuttonClick(ui, dir.File("none.kwv"), controls));
  EXPECT_EQ(ui.Messages().size(), 1u);
}

// Answering No leaves the old bytes in place and returns false; the second call, answered Yes,
// overwrites the file, which then loads back as Unusual.
TEST(WaveletScheme, SavingOverAFileAsksFirst) {
  TempDir dir;
  const std::string path = dir.File("s.kwv");
  WriteBytes(path, "keep");
  ScriptedUi ui;
  ui.QueueAnswer(mrNo);
  EXPECT_FALSE(saveschembuttonClick(ui, path, Unusual()));
  EXPECT_EQ(ReadBytes(path), "keep");
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].title, "File exists");
  EXPECT_EQ(ui.Messages()[0].text, " overwrite existing waveletsettings ?");
  ui.QueueAnswer(mrYes);
  EXPECT_TRUE(saveschembuttonClick(ui, path, Unusual()));
  WaveletControls loaded;
  ASSERT_EQ(ReadSchemeFile(path, loaded).reason(), "");
  ExpectSameScheme(loaded, Unusual());
}

// All widths are set to 0.5 so the rebuilt kernel has radius 8, the value the GaussianRadius cases
// give for 0.5; LayersStale is cleared first so the test sees the rebuild set it again.
TEST(WaveletScheme, LoadedMethodRebuildsItsKernel) {
  TempDir dir;
  WaveletControls saved = Unusual();
  saved.Gausslayer.fill(0.5);
  ASSERT_EQ(WriteSchemeFile(dir.File("g.kwv"), saved).reason(), "");
  WaveletControls controls;
  WaveletStage stage;
  stage.LayersStale = false;
  ASSERT_EQ(ReadSchemeFile(dir.File("g.kwv"), controls).reason(), "");
  ASSERT_EQ(stage.RebuildLoadedKernel(controls).reason(), "");
  EXPECT_EQ(stage.Gaussian.Radius[0], 8);
  EXPECT_TRUE(stage.LayersStale);
}

class KernelFile : public ::testing::Test {
 protected:
  // Points the cache directory at the temporary one, so the copy SaveFilterClick keeps is written
  // inside it, which the round-trip test checks through the path prefix.
  void SetUp() override { setenv("XDG_CACHE_HOME", dir.Path().c_str(), 1); }
  TempDir dir;
};

TEST_F(KernelFile, RoundTripsAndKeepsACopy) {
  FilterGrid grid;
  // Values i × 7 − 80 run from -80 to 88 and are all different, so a cell read from the wrong key
  // would not match.
  for (int i = 0; i < 25; ++i) grid.Value[i] = i * 7 - 80;
  ScriptedUi ui;
  ASSERT_TRUE(SaveFilterClick(ui, dir.File("k.ksf"), grid));
  EXPECT_TRUE(ui.Messages().empty());
  IniFile ini(dir.File("k.ksf"));
  ASSERT_TRUE(ini.Load());
  // Filter20_Value holds Cell(2, 0): key names give the column digit first, then the row.
  EXPECT_EQ(ini.ReadInteger("Filterstorage", "Filter20_Value", 0), grid.Cell(2, 0));
  FilterGrid loaded;
  ASSERT_TRUE(LoadFilterClick(ui, dir.File("k.ksf"), loaded));
  EXPECT_EQ(loaded.Value, grid.Value);
  FilterGrid copy;
  ASSERT_EQ(ReadKernelFile(SaveFilterCopyPath(), copy).reason(), "");
  EXPECT_EQ(copy.Value, grid.Value);
  EXPECT_EQ(SaveFilterCopyPath().rfind(dir.Path(), 0), 0u);
}

TEST_F(KernelFile, SavingOverAFileAsksWithItsOwnWords) {
  WriteBytes(dir.File("k.ksf"), "keep");
  ScriptedUi ui;
  ui.QueueAnswer(mrCancel);
  // Cancel keeps the file as No does for schemes; the kernel prompt uses its own title and text
  // rather than the scheme wording.
  EXPECT_FALSE(SaveFilterClick(ui, dir.File("k.ksf"), FilterGrid::Default()));
  EXPECT_EQ(ReadBytes(dir.File("k.ksf")), "keep");
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].title, "           ");
  EXPECT_EQ(ui.Messages()[0].text, " Переписать файл проекта?       ?");
}

TEST_F(KernelFile, BadFilesAreRefused) {
  FilterGrid good;
  ASSERT_EQ(WriteKernelFile(dir.File("good.ksf"), FilterGrid::Default()).reason(), "");
  const std::string text = ReadBytes(dir.File("good.ksf"));
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  // Each case pairs file bytes with part of the expected message: an empty file fails on the first
  // key, Filter00; half the text loses some later key; the default grid's 50 at Filter22 and 6 at
  // Filter13 are edited or removed; NUL bytes are not text.
  const std::pair<std::string, std::string> cases[] = {
      {"", "Filter00_Value is missing"},
      {text.substr(0, text.size() / 2), "is missing"},
      {replaced("Filter22_Value=50", "Filter22_Value=5x"), "not a whole number"},
      {replaced("Filter22_Value=50", "Filter22_Value=100001"), "outside"},
      {replaced("Filter13_Value=6\n", ""), "Filter13_Value is missing"},
      {std::string("\0\0\0\0", 4), "not a text file"},
  };
  for (const auto& [bytes, reason] : cases) {
    WriteBytes(dir.File("bad.ksf"), bytes);
    // Cell(0, 0) is set to 3 as a marker, so a refused load that still wrote into the grid would
    // show.
    FilterGrid grid = FilterGrid::Default();
    grid.Cell(0, 0) = 3;
    ScriptedUi ui;
    EXPECT_FALSE(LoadFilterClick(ui, dir.File("bad.ksf"), grid));
    EXPECT_EQ(grid.Cell(0, 0), 3);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].title, "Wavelet filter not loaded");
    EXPECT_NE(ui.Messages()[0].text.find(reason), std::string::npos) << ui.Messages()[0].text;
  }
}

}  // namespace
}  // namespace kalvinor
