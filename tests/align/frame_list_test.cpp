// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "align/frame_list.h"
#include "common/form_settings.h"
#include "common/session.h"
#include "support/scripted_ui.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Saving writes the name of each frame whose Ex flag is clear, one per line and each ended by a
// newline, in frame order. With frame 1 excluded, the file holds f0 and f2 only.
TEST(FrameList, SavesTheIncludedFramesInOrderAndAsksBeforeReplacing) {
  TempDir dir;
  Session s;
  s.Source.IsSequence = true;
  s.Source.InputType = InputKind::BMP;
  s.Source.FrameCount = 3;
  for (int i = 0; i < 3; ++i) s.Source.FrameFileNames[i] = "/frames/f" + std::to_string(i) + ".bmp";
  // Ex marks frame 1 as excluded, so its name must be missing from the saved file.
  s.Tables.Frames[1].Ex = true;
  ScriptedUi ui;
  const std::string path = dir.File("list.kfl");
  ASSERT_TRUE(SaveFramelist(s, ui, path));
  EXPECT_EQ(ReadBytes(path), "/frames/f0.bmp\n/frames/f2.bmp\n");

  // The file now exists, so saving asks before overwriting it. The queued No answer makes
  // SaveFramelist return false and keep the earlier contents, even though frame 1 is included
  // again.
  ui.QueueAnswer(mrNo);
  s.Tables.Frames[1].Ex = false;
  EXPECT_FALSE(SaveFramelist(s, ui, path));
  EXPECT_EQ(ui.Messages().back().title, "Ахтунг !!! ");
  EXPECT_EQ(ReadBytes(path), "/frames/f0.bmp\n/frames/f2.bmp\n");  // kept

  // With every frame excluded there is nothing to list, so the save fails with its own title and
  // text.
  for (int i = 0; i < 3; ++i) s.Tables.Frames[i].Ex = true;
  EXPECT_FALSE(SaveFramelist(s, ui, dir.File("empty.kfl")));
  EXPECT_EQ(ui.Messages().back().title, "Empty framelist");
  EXPECT_EQ(ui.Messages().back().text, "Empty list cannot be saved");
}

// Each case writes a file and compares the reason carried by ReadFrameList's result. An empty
// reason means the read succeeded and the three paths came back.
TEST(FrameList, ReadingRefusesWhatIsNotAList) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string contents;
    std::string reason;  // empty: read
  } cases[] = {
      {"plain.kfl", "/a/1.bmp\r\n/a/2.bmp\n\n/a/3.bmp", ""},
      {"empty.kfl", "", dir.File("empty.kfl") + " names no frames"},
      {"binary.kfl", std::string("/a/1.bmp\n\0\x01\x02", 12),
       dir.File("binary.kfl") + " is not a frame list"},
      {"long.kfl", std::string(5000, 'x') + "\n",
       dir.File("long.kfl") + ": line 1 is too long for a path"},
  };
  // The plain case mixes CRLF and LF endings, has a blank line and ends without a newline. It must
  // still yield exactly three paths, so line ends are stripped and the empty line is dropped.
  for (const Case& c : cases) {
    WriteBytes(dir.File(c.name), c.contents);
    std::vector<std::string> files;
    // Streaming c.name into the expectation tags a failure with the case that caused it.
    EXPECT_EQ(ReadFrameList(dir.File(c.name), files).reason(), c.reason) << c.name;
    if (c.reason.empty()) {
      EXPECT_EQ(files, (std::vector<std::string>{"/a/1.bmp", "/a/2.bmp", "/a/3.bmp"}));
    }
  }
  // A missing file reports the system's error text after the path.
  std::vector<std::string> files;
  EXPECT_EQ(ReadFrameList(dir.File("absent.kfl"), files).reason(),
            "cannot open " + dir.File("absent.kfl") + ": No such file or directory");
}

TEST(FrameList, LoadOpensTheListedFramesAndTheLastLineDecidesTheType) {
  TempDir dir;
  std::string list;
  for (int i = 0; i < 3; ++i) {
    const std::string path = dir.File("f" + std::to_string(i) + ".png");
    // Real 24x16 grey PNGs are made with an external convert command, so the test depends on that
    // tool; a non-zero exit stops the test.
    ASSERT_EQ(RunCommand("convert -size 24x16 gradient: -colorspace Gray " + path), 0);
    list += path + "\n";
  }
  WriteBytes(dir.File("frames.kfl"), list);
  Session s;
  FormSettings settings;
  ScriptedUi ui;
  // Loading fills the source from the list: three frames, their names in list order, a PNG input
  // type, and the workflow step set to SourceOpened.
  ASSERT_TRUE(LoadFramelist(s, settings, ui, dir.File("frames.kfl")));
  EXPECT_EQ(s.Source.InputType, InputKind::PNG);
  EXPECT_EQ(s.Source.FrameCount, 3);
  EXPECT_EQ(s.Source.FrameFileNames[2], dir.File("f2.png"));
  EXPECT_EQ(s.Progress.Step, WorkflowStep::SourceOpened);
}

TEST(FrameList, SortIgnoresCase) {
  Session s;
  s.Source.IsSequence = true;
  s.Source.InputType = InputKind::BMP;
  s.Source.FrameCount = 3;
  s.Source.FrameFileNames[0] = "b.bmp";
  s.Source.FrameFileNames[1] = "A.bmp";
  s.Source.FrameFileNames[2] = "c.BMP";
  s.Tables.Frames[2].Ex = true;
  s.Tables.RankedView = true;
  // Names are ordered without regard to case, so "A.bmp" comes before "b.bmp" and "c.BMP" stays
  // last.
  SortFramelist(s);
  EXPECT_EQ(s.Source.FrameFileNames[0], "A.bmp");
  EXPECT_EQ(s.Source.FrameFileNames[1], "b.bmp");
  EXPECT_EQ(s.Source.FrameFileNames[2], "c.BMP");
  // Sorting also clears the exclusion flag that was set on frame 2 and turns off RankedView.
  EXPECT_FALSE(s.Tables.Frames[2].Ex);
  EXPECT_FALSE(s.Tables.RankedView);
}

}  // namespace
}  // namespace kalvinor
