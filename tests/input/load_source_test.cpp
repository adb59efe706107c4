// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/form_settings.h"
#include "common/session.h"
#include "input/load_source.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Writes n grey PNG frames (or colour with `colour`) with ImageMagick, named in reverse.
std::vector<std::string> MakePngs(const TempDir& dir, int n, const std::string& size,
                                  bool colour = false) {
  // Creates f0.png to f(n-1).png, each a gradient made with ImageMagick; grey images also get
  // -colorspace Gray. A failing convert is reported, but the loop goes on.
  std::vector<std::string> files;
  for (int i = 0; i < n; ++i) {
    const std::string path = dir.File("f" + std::to_string(i) + ".png");
    const std::string fill = colour ? "gradient:red-blue" : "gradient:white-black";
    EXPECT_EQ(RunCommand("convert -size " + size + " " + fill +
                         (colour ? "" : " -colorspace Gray") + " " + path),
              0);
    files.push_back(path);
  }
  return files;
}

// Three 64 × 48 grey frames open as a PNG sequence at the source-opened step, with alignment as
// the furthest page. Status panel 3 shows the count and size, and the caption names the first
// file.
TEST(LoadSource, SeriesOpensAtFrameZeroWithPlanesAndStatus) {
  TempDir dir;
  const auto files = MakePngs(dir, 3, "64x48");
  Session s;
  FormSettings settings;
  ScriptedUi ui;
  ASSERT_TRUE(LoadSource(s, settings, ui, files, SourceOrigin::Dialog));
  EXPECT_TRUE(s.Source.SourceOpen);
  EXPECT_EQ(s.Source.InputType, InputKind::PNG);
  EXPECT_TRUE(s.Source.IsSequence);
  EXPECT_EQ(s.Source.FrameCount, 3);
  EXPECT_EQ(s.Source.FrameFileNames[2], files[2]);
  EXPECT_EQ(s.Geometry.ImageWidth, 64);
  EXPECT_EQ(s.Geometry.AllocHeight, 48);
  EXPECT_EQ(s.Progress.Step, WorkflowStep::SourceOpened);
  EXPECT_EQ(s.Progress.PageLimit, kAlignPage);
  EXPECT_EQ(s.Frame.WorkingBitmap.Width(), 64);
  EXPECT_EQ(ui.Status(3), "Frames : 3 Imagesize : 64x48");
  EXPECT_EQ(ui.Caption(), "Kalvinor processing PNG: " + files[0]);
  EXPECT_TRUE(ui.Messages().empty());  // grey frames, mono mode: nothing to ask
}

// The first load answers Yes with the second flag set. After that colour stacking and automatic
// colour detection are both on, and the next load asks nothing.
TEST(LoadSource, ColourQuestionSwitchesColourAndCanStopAsking) {
  TempDir dir;
  const auto files = MakePngs(dir, 2, "32x32", true);
  Session s;
  FormSettings settings;
  ScriptedUi ui;
  ui.QueueAnswer(mrYes, true);
  ASSERT_TRUE(LoadSource(s, settings, ui, files, SourceOrigin::Dialog));
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].title, "Ахтунг!    ");
  EXPECT_EQ(ui.Messages()[0].text, "Кадр кажется цветной, работать в цвете?         ");
  EXPECT_TRUE(settings.Colourstack_Checked);
  EXPECT_TRUE(settings.AutoDetectColour_Checked);

  // Now detected silently; a mono source switches colour off without a question.
  ScriptedUi quiet;
  const auto grey = MakePngs(dir, 1, "32x32");
  // One grey file given twice is detected silently and turns colour stacking off.
  ASSERT_TRUE(LoadSource(s, settings, quiet, {grey[0], grey[0]}, SourceOrigin::Dialog));
  EXPECT_TRUE(quiet.Messages().empty());
  EXPECT_FALSE(settings.Colourstack_Checked);
}

// A single 40 × 30 still becomes two frames and goes straight to LimitSet. The align centre is the
// image centre, 40 / 2 = 20 and 30 / 2 = 15, and rank 1 points at frame 0 with quality 1.
TEST(LoadSource, OneStillImageServesAsTwoFramesAndSkipsAlignment) {
  TempDir dir;
  const auto files = MakePngs(dir, 1, "40x30");
  Session s;
  FormSettings settings;
  ScriptedUi ui;
  ASSERT_TRUE(LoadSource(s, settings, ui, files, SourceOrigin::Dialog));
  EXPECT_TRUE(s.Source.SingleImage);
  EXPECT_EQ(s.Progress.Step, WorkflowStep::LimitSet);
  EXPECT_EQ(s.Source.FrameCount, 2);
  EXPECT_EQ(s.Geometry.AlignCentreX, 20);
  EXPECT_EQ(s.Geometry.AlignCentreY, 15);
  EXPECT_EQ(s.Tables.Ranks[1].Frame, 0);
  EXPECT_FLOAT_EQ(s.Tables.Ranks[1].Value, 1.0f);
}

// The broken PNG is only a signature followed by two bytes. Each failure must leave no open source
// and no reader, and its last message must carry the expected title, whether the file came from
// the dialog or from a drop.
TEST(LoadSource, FailuresLeaveNoSourceAndSayWhy) {
  TempDir dir;
  WriteBytes(dir.File("broken.png"), "\x89PNG\r\n\x1a\nxx");
  WriteBytes(dir.File("notes.txt"), "hello");
  struct Case {
    std::vector<std::string> files;
    SourceOrigin origin;
    const char* title;
  } cases[] = {
      {{dir.File("missing.png")}, SourceOrigin::Dialog, "Missing file"},
      {{dir.File("broken.png")}, SourceOrigin::Dialog, "File error"},
      {{dir.File("notes.txt")}, SourceOrigin::Dialog, "Warning"},
      {{dir.File("broken.png")}, SourceOrigin::Drop, "File error"},
  };
  for (const Case& c : cases) {
    Session s;
    FormSettings settings;
    ScriptedUi ui;
    EXPECT_FALSE(LoadSource(s, settings, ui, c.files, c.origin)) << c.files[0];
    EXPECT_FALSE(s.Source.SourceOpen);
    EXPECT_FALSE(s.Source.Reader);
    ASSERT_FALSE(ui.Messages().empty()) << c.files[0];
    EXPECT_EQ(ui.Messages().back().title, c.title);
  }
}

// A 16-bit TIFF given twice raises the stretch question. A No with the flag set clears TiffStretch
// and stores choice 2, so the second load asks nothing.
TEST(LoadSource, StretchQuestionIsRememberedWhenAsked) {
  TempDir dir;
  const std::string tif = dir.File("a.tif");
  ASSERT_EQ(RunCommand("convert -size 16x8 gradient: -depth 16 " + tif), 0);
  Session s;
  FormSettings settings;
  ScriptedUi ui;
  ui.QueueAnswer(mrNo, true);
  ASSERT_TRUE(LoadSource(s, settings, ui, {tif, tif}, SourceOrigin::Dialog));
  ASSERT_FALSE(ui.Messages().empty());
  EXPECT_EQ(ui.Messages()[0].title, "Tiff format");
  EXPECT_EQ(ui.Messages()[0].text, "Stretch intensity-levels ");
  EXPECT_FALSE(s.Source.TiffStretch);
  EXPECT_EQ(settings.Fittifstretch_ItemIndex, 2);
  ScriptedUi second;
  ASSERT_TRUE(LoadSource(s, settings, second, {tif, tif}, SourceOrigin::Dialog));
  EXPECT_TRUE(second.Messages().empty());
}

}  // namespace
}  // namespace kalvinor

namespace kalvinor {
namespace {

// A 5000 × 3000 frame is cut to 4096 wide, and its height of 3000 is kept because it is within the
// limit. The source width still reports 5000.
TEST(LoadSource, FramesBeyond4096AreWarnedAndCut) {
  TempDir dir;
  const std::string big = dir.File("big.png");
  ASSERT_EQ(RunCommand("convert -size 5000x3000 xc:gray50 " + big), 0);
  Session s;
  FormSettings settings;
  ScriptedUi ui;
  ASSERT_TRUE(LoadSource(s, settings, ui, {big, big}, SourceOrigin::Dialog));
  ASSERT_FALSE(ui.Messages().empty());
  EXPECT_EQ(ui.Messages()[0].title, "File warning");
  EXPECT_EQ(ui.Messages()[0].text, "AVI or BMP frames too large (max 4096x4096 !!!");
  EXPECT_EQ(s.Source.SourceWidth, 5000);
  EXPECT_EQ(s.Geometry.FrameWidth, 4096);
  EXPECT_EQ(s.Geometry.FrameHeight, 3000);
  EXPECT_EQ(s.Frame.WorkingBitmap.Width(), 4096);  // the reader never delivers more
}

}  // namespace
}  // namespace kalvinor
