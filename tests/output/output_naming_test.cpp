// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/output_naming.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <filesystem>

#include "support/status_assert.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Each case pins one rule of NormaliseSaveName. Only the last suffix of the file part is replaced,
// so "/d/a.b.c" as TIF gives "/d/a.b.tif", and a dot in the folder, as in "/d.x/jup", is no
// suffix. An empty stem becomes "default" for Wavelet and Final, with no suffix added for FIT, but
// "/d/.bmp" stays as chosen for Stack. "sat.FIT" keeps its case, while "rel.BMP" comes out lower
// case.
TEST(OutputNaming, SaveNamesPerTypeAndAction) {
  struct Case {
    const char* chosen;
    SaveType type;
    SaveAction action;
    const char* expected;
  };
  const Case cases[] = {
      {"/d/jup.png", SaveType::BMP, SaveAction::Stack, "/d/jup.bmp"},
      {"/d/jup", SaveType::JPG, SaveAction::Wavelet, "/d/jup.jpg"},
      {"/d/a.b.c", SaveType::TIF, SaveAction::Final, "/d/a.b.tif"},
      {"/d.x/jup", SaveType::PNG, SaveAction::Stack, "/d.x/jup.png"},
      {"/d/sat.FIT", SaveType::FIT, SaveAction::Wavelet, "/d/sat.FIT"},
      {"/d/.bmp", SaveType::BMP, SaveAction::Wavelet, "/d/default.bmp"},
      {"/d/", SaveType::JPG, SaveAction::Final, "/d/default.jpg"},
      {"/d/.hidden", SaveType::FIT, SaveAction::Final, "/d/default"},
      {"/d/.bmp", SaveType::BMP, SaveAction::Stack, "/d/.bmp"},
      {"rel.BMP", SaveType::BMP, SaveAction::Stack, "rel.bmp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormaliseSaveName(c.chosen, c.type, c.action), c.expected) << c.chosen;
  }
}

// Stack items 1 to 7 give BMP, JPG, three FIT items that differ only in fitsDepth, then TIF and
// PNG; item 0 gives BMP. Wavelet items 1 to 5 give BMP, JPG, FIT, TIF and PNG, items 0 and 6 give
// BMP, and every wavelet item carries Bits16.
TEST(OutputNaming, DialogFiltersAndTypeNames) {
  const SaveFilter stack[] = {StackSaveFilter(1), StackSaveFilter(2), StackSaveFilter(3),
                              StackSaveFilter(4), StackSaveFilter(5), StackSaveFilter(6),
                              StackSaveFilter(7), StackSaveFilter(0)};
  const char* stackTypes[] = {"BMP", "JPG", "FIT", "FIT", "FIT", "TIF", "PNG", "BMP"};
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(SaveTypeName(stack[i].type), stackTypes[i]) << i;
  EXPECT_EQ(stack[2].fitsDepth, FitsDepth::Bits16);
  EXPECT_EQ(stack[3].fitsDepth, FitsDepth::Bits32);
  EXPECT_EQ(stack[4].fitsDepth, FitsDepth::Special);
  const char* waveletTypes[] = {"BMP", "BMP", "JPG", "FIT", "TIF", "PNG", "BMP"};
  for (int i = 0; i <= 6; ++i) {
    EXPECT_STREQ(SaveTypeName(WaveletSaveFilter(i).type), waveletTypes[i]) << i;
    EXPECT_EQ(WaveletSaveFilter(i).fitsDepth, FitsDepth::Bits16);
  }
}

// The object name and the date time are joined by "_", and each Show flag that is set adds its own
// tagged field.
TEST(OutputNaming, OutputNameFromTheImageInformation) {
  ImageInfo base;
  base.Objectname = "jup";
  base.Datetime = "20040512_221530";
  base.LayerValues = {10, 10, 10, 10, 10, 10};
  base.Contrast = 250;

  ImageInfo golden = base;
  // With DyadicScheme set the scheme prints as "WSD"; contrast 250 times 0.4 gives 100 and the
  // zero brightness gives 0, hence "CB100_0".
  golden.ShowWaveletscheme = golden.Showwaveletvalues = golden.Showcontrastbrightness = true;
  golden.DyadicScheme = true;

  ImageInfo everything = base;
  everything.Showstacksize = everything.ShowWaveletscheme = everything.Showwaveletvalues = true;
  everything.Showcontrastbrightness = everything.Showgamma = true;
  everything.StackSlider = 120.5;  // halves go to the even neighbour
  // The expected "WSL3_3G" holds LevelStep 2.6 rounded to 3, the Multiplicant 3 and a G for the
  // Gaussian filter.
  everything.LevelStep = 2.6;
  everything.Multiplicant = 3;
  everything.GaussianFilter = true;
  everything.LayerValues = {1, 2, 3, 4, 5, 6};
  // A disabled layer prints "X" in place of its value: "WV1_X_3_4_5_X".
  everything.LayerEnabled = {true, false, true, true, true, false};
  everything.Contrast = 130;    // x 0.4 = 52
  everything.Brightness = -10;  // x 0.25 = -2.5 -> -2
  // Gamma 0.85 prints as whole hundredths, "GA85".
  everything.Gamma1spin = 0.85;

  ImageInfo unsafe = base;
  // The name holds a slash, a backslash and a tab. Each becomes "_" while the dots stay, giving
  // ".._sat_n_x_".
  unsafe.Objectname = "../sat\\n/x\t";

  const std::pair<ImageInfo, const char*> cases[] = {
      {base, "jup_20040512_221530"},
      {golden, "jup_20040512_221530_WSD_WV10_10_10_10_10_10_CB100_0"},
      {everything, "jup_20040512_221530_ST120_WSL3_3G_WV1_X_3_4_5_X_CB52_-2_GA85"},
      {unsafe, ".._sat_n_x__20040512_221530"},
  };
  for (const auto& [info, expected] : cases) EXPECT_EQ(BuildOutputName(info), expected);
}

// Only the last suffix is dropped from the object name. The modification time prints as
// YYYYMMDD_HHMMSS, and a missing file gives "".
TEST(OutputNaming, SourceNameAndModificationTime) {
  TempDir dir;
  const std::string file = dir.File("jupiter.2004.avi");
  WriteBytes(file, "x");
  std::tm when{};
  // tm_year counts from 1900 and tm_mon from 0, which the expected text reflects; tm_isdst -1 lets
  // mktime settle daylight saving.
  when.tm_year = 104, when.tm_mon = 4, when.tm_mday = 12, when.tm_hour = 22, when.tm_min = 15,
  when.tm_sec = 30, when.tm_isdst = -1;
  const timeval times[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
  ASSERT_EQ(::utimes(file.c_str(), times), 0);
  EXPECT_EQ(SourceObjectName(file), "jupiter.2004");
  EXPECT_EQ(SourceDateTimeText(file), "20040512_221530");
  EXPECT_EQ(SourceDateTimeText(dir.File("none.avi")), "");
}

// With the flag off the name is ignored and the source folder itself comes back. With it on, a
// nested folder is created. Absolute names and names that climb above the source are refused and
// leave folder empty.
TEST(OutputNaming, SaveDirectoryIsCreatedInsideTheSourceFolder) {
  TempDir dir;
  std::string folder;
  ASSERT_TRUE(Ok(PrepareSaveDirectory(dir.Path(), false, "processed", folder)));
  EXPECT_EQ(folder, dir.Path());
  ASSERT_TRUE(Ok(PrepareSaveDirectory(dir.Path(), true, "out/deep", folder)));
  EXPECT_EQ(folder, dir.File("out/deep"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("out/deep")));
  for (const char* bad : {"../escape", "/tmp/abs", "a/../../b"}) {
    EXPECT_EQ(PrepareSaveDirectory(dir.Path(), true, bad, folder).reason(),
              "the save folder name \"" + std::string(bad) + "\" must name a folder inside " +
                  dir.Path());
    EXPECT_EQ(folder, "") << bad;
  }
  WriteBytes(dir.File("file"), "x");
  const std::string error = PrepareSaveDirectory(dir.Path(), true, "file", folder).reason();
  // rfind at 0 tests for a prefix, so the system's error text after ": " is not pinned.
  EXPECT_EQ(error.rfind("cannot create the folder " + dir.File("file") + ": ", 0), 0u) << error;
  EXPECT_EQ(folder, "");
}

// The canvas keeps the width and adds 100 black rows, turning 400 x 300 into 400 x 400. Byte 1199
// is the last of a 400-pixel row of three bytes and still holds 200.
TEST(OutputNaming, StampAddsAHundredRowsAndFourLines) {
  Bitmap24 image(400, 300);
  image.Fill(200);
  const Bitmap24 canvas = StampCanvas(image);
  ASSERT_EQ(canvas.Width(), 400);
  ASSERT_EQ(canvas.Height(), 400);
  EXPECT_EQ(canvas.Row(299)[1199], 200);
  EXPECT_EQ(canvas.Row(300)[0], 0);
  ImageInfo info;
  info.Objectname = "jup";
  info.Datetime = "20040512_221530";
  info.StackSlider = 250;
  info.LevelStep = 2;
  info.Multiplicant = 1.4;
  info.LayerValues = {1, 2, 3, 4, 5, 6};
  // The lines sit at x 5, starting at y 305 = 300 + 5 and stepping by 20. "WScheme 2_1" shows the
  // Multiplicant 1.4 rounded to 1.
  const std::vector<StampLine> lines = StampLines(info, 300);
  ASSERT_EQ(lines.size(), 4u);
  const std::pair<int, const char*> expected[] = {{305, "Name  jup_20040512_221530"},
                                                  {325, "Stack 250"},
                                                  {345, "WScheme 2_1"},
                                                  {365, "Wvalues1_2_3_4_5_6"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i].x, 5);
    EXPECT_EQ(lines[i].y, expected[i].first);
    EXPECT_EQ(lines[i].text, expected[i].second);
  }
}

}  // namespace
}  // namespace kalvinor
