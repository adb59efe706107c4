// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/session.h"
#include "stack/avi_export.h"
#include "stack_test_support.h"
#include "support/status_assert.h"
#include "support/temp_dir.h"
#include "support/written_avi.h"

namespace kalvinor {
namespace {

using testing::GreyFrame;
using testing::StackBench;

// The frames of a written video, top row first, as the file holds them.
std::vector<Bitmap24> ReadVideo(const std::string& path) {
  // An empty vector means the file could not be opened.
  std::vector<Bitmap24> frames;
  AviFileHandle file;
  AviLayout layout;
  if (!OpenWrittenAvi(path, file, layout)) return frames;
  const int w = layout.video.width, h = layout.video.height;
  EXPECT_EQ(layout.video.bitCount, 24);
  // The buffer holds one frame: h rows of AviRowBytes(w) bytes each, so its size also checks each
  // chunk's size.
  std::vector<uint8_t> bytes(AviRowBytes(w) * static_cast<size_t>(h));
  for (const AviChunkRef& chunk : layout.frames) {
    EXPECT_EQ(chunk.size, bytes.size());
    EXPECT_TRUE(file.ReadAt(chunk.offset, bytes.data(), bytes.size()));
    Bitmap24& frame = frames.emplace_back(w, h);
    for (int y = 0; y < h; ++y)
      std::copy_n(bytes.data() + AviRowBytes(w) * static_cast<size_t>(h - 1 - y), frame.Stride(),
                  frame.Row(y));
  }
  return frames;
}

// Records each frame's exclusion flag so that a test can check an export left every flag as it
// was.
std::vector<bool> Exclusions(const Session& s) {
  std::vector<bool> ex;
  for (const FrameRecord& r : s.Tables.Frames) ex.push_back(r.Ex);
  return ex;
}

TEST(AviExport, RegisteredCutGeometry) {
  const struct Case {
    const char* name;
    int area;
    std::vector<std::pair<int, int>> shifts;  // X, Y of the listed frames
    int width, height;                        // of the video
    int firstLeft;                            // where the first listed frame is cut
  } cases[] = {
      // Shifts -3..+5 on 640 columns: 632 wide; X = 5 cut from column 8, X = -3 from 0.
      {"maximum -3..5", kMaximumArea, {{-3, 0}, {5, 0}, {1, 0}}, 632, 480, 0},
      {"maximum shifted right", kMaximumArea, {{5, 0}, {2, 0}}, 637, 480, 3},
      {"maximum in y", kMaximumArea, {{0, -4}, {0, 2}}, 640, 474, 0},
      // The box around the feature at (100, 80), wherever each frame holds it.
      {"feature box", kFeatureBoxArea, {{5, -2}, {-400, 0}}, 64, 64, 73},
  };
  for (const Case& c : cases) {
    FrameTable frames(c.shifts.size());
    std::vector<int> list;
    for (size_t f = 0; f < c.shifts.size(); ++f) {
      frames[f].Entries[0].X = c.shifts[f].first;
      frames[f].Entries[0].Y = c.shifts[f].second;
      list.push_back(static_cast<int>(f));
    }
    FrameGeometry g;
    g.FrameWidth = 640;
    g.FrameHeight = 480;
    // For the feature box, the 64-pixel FFT size around centre x 100 starts at column 68, so the
    // frame shifted by +5 is cut from column 73.
    g.FFTSize = 64;
    g.AlignCentreX = 100;
    g.AlignCentreY = 80;
    RegisteredCut cut;
    ASSERT_TRUE(Ok(PlanRegisteredCut(frames, list, g, c.area, cut))) << c.name;
    EXPECT_EQ(cut.width, c.width) << c.name;
    EXPECT_EQ(cut.height, c.height) << c.name;
    // The first listed frame's cut starts at its shift plus offsetX. In "maximum shifted right",
    // shifts 5 and 2 give offsetX −2, width 637 and a first cut at column 3.
    EXPECT_EQ(c.shifts[0].first + cut.offsetX, c.firstLeft) << c.name;
    // Only the maximum area promises that every cut stays inside the 640 x 480 frame; the feature
    // box may reach past it.
    if (c.area == kMaximumArea)
      for (const auto& [x, y] : c.shifts) {
        EXPECT_GE(x + cut.offsetX, 0) << c.name;
        EXPECT_LE(x + cut.offsetX + cut.width, 640) << c.name;
        EXPECT_GE(y + cut.offsetY, 0) << c.name;
        EXPECT_LE(y + cut.offsetY + cut.height, 480) << c.name;
      }
  }
  // Shifts spanning more than the frame leave no common area: refused, not a negative size.
  FrameTable frames(2);
  frames[0].Entries[0].X = -400;
  frames[1].Entries[0].X = 300;
  FrameGeometry g;
  g.FrameWidth = 640;
  g.FrameHeight = 480;
  RegisteredCut cut;
  // Shifts of −400 and +300 span 700 columns, more than the 640 the frame has, so
  // PlanRegisteredCut must report failure.
  EXPECT_FALSE(Ok(PlanRegisteredCut(frames, {0, 1}, g, kMaximumArea, cut)));
}

TEST(AviExport, CutBeyondTheFrameIsBlack) {
  Bitmap24 frame(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) frame.SetPixel(x, y, uint8_t(10 * x + y + 1), 0, 0);
  Bitmap24 out(3, 3);
  // Output pixel (x, y) reads source (x + 2, y − 1). Row 0 reads source row −1 and column 2 reads
  // source column 4, so both are black. The first value given to SetPixel sits at byte 3x + 2.
  CutFrame(frame, 2, -1, out);
  const int expected[3][3] = {{0, 0, 0}, {21, 31, 0}, {22, 32, 0}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(out.Row(y)[3 * x + 2], expected[y][x]) << x << "," << y;
  // An offset of 10 is past all 4 columns, so all 9 bytes of the row are zero.
  CutFrame(frame, 10, 0, out);  // wholly outside
  for (int x = 0; x < 9; ++x) EXPECT_EQ(out.Row(1)[x], 0);
}

TEST(AviExport, IntegrationGroupsTable) {
  const struct Case {
    int listed, size, method;
    std::vector<std::pair<int, int>> groups;
  } cases[] = {
      {10, 5, kRunningAverage, {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {4, 8}, {5, 9}}},
      {10, 3, kFrameGroups, {{0, 2}, {3, 5}, {6, 8}, {9, 9}}},
      {9, 3, kFrameGroups, {{0, 2}, {3, 5}, {6, 8}}},
      {4, 5, kRunningAverage, {}},
      {4, 5, kFrameGroups, {{0, 3}}},
      {0, 3, kFrameGroups, {}},
  };
  // A running window of 5 over 10 frames slides one frame at a time and gives 6 windows. Groups of
  // 3 over 10 frames end with the short group {9, 9}. Fewer listed frames than the size give no
  // running window but one short group, and zero listed frames give nothing.
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> got;
    for (const FrameGroup& g : IntegrationGroups(c.listed, c.size, c.method))
      got.push_back({g.first, g.last});
    EXPECT_EQ(got, c.groups) << c.listed << " " << c.size << " " << c.method;
  }
}

// Ten uniform grey frames, frame f of value 10 f + 5, ranked 9, 1, 7, 3, 2, 8, 4, 0, 5, 6, with
// frame 2 excluded by the user: ranks 0..6 keep frames 1, 3, 4, 7, 8, 9.
struct KeptBench : StackBench {
  // Ranks 0..6 cover 7 frames; frame 2 is one of them and is excluded, which leaves 6 listed
  // frames.
  static constexpr int kLastRank = 6;
  KeptBench(int w = 6, int h = 4) : StackBench(Frames(w, h)) {
    const int order[] = {9, 1, 7, 3, 2, 8, 4, 0, 5, 6};
    for (int r = 0; r < 10; ++r) session.Tables.Ranks[r].Frame = order[r];
    session.Tables.Frames[2].Ex = true;
  }
  static std::vector<samples::SampleFrame> Frames(int w, int h) {
    std::vector<samples::SampleFrame> frames;
    for (int f = 0; f < 10; ++f)
      frames.push_back(
          GreyFrame(std::vector<std::vector<int>>(h, std::vector<int>(w, 10 * f + 5))));
    return frames;
  }
};

TEST(AviExport, IntegratedGroupsFollowTheKeptListAndLeaveExclusionsAlone) {
  const struct Case {
    int method;
    std::vector<int> values;  // of each video frame: the mean of its group's frames
  } cases[] = {
      {kFrameGroups, {(15 + 35 + 45) / 3, (75 + 85 + 95) / 3}},
      {kRunningAverage, {32, (35 + 45 + 75) / 3, (45 + 75 + 85) / 3, (75 + 85 + 95) / 3}},
  };
  for (const Case& c : cases) {
    KeptBench bench;
    TempDir dir;
    const std::vector<bool> before = Exclusions(bench.session);
    AviExportRequest request;
    request.path = dir.File("integrated.avi");
    request.lastRank = KeptBench::kLastRank;
    request.groupSize = 3;
    request.method = c.method;
    // Frame 1 lies 2 pixels off (columns 0..3 hold every frame of a group): an expanded canvas
    // would be 8 pixels wide for the first group and 6 for the others, so the stacks keep the frame
    // size.
    bench.session.Tables.Frames[1].Entries[0].X = 2;
    StackOptions options;
    options.Expandstack_Checked = true;
    const AviExportResult result =
        WriteIntegratedAvi(bench.session, bench.settings, options, {}, bench.ui, request);
    ASSERT_EQ(result.status, AviExportStatus::Written) << result.reason.reason();
    // listed counts the kept frames in the rank range, and written counts the video frames, one
    // for each group.
    EXPECT_EQ(result.listed, 6);
    EXPECT_EQ(result.written, static_cast<int>(c.values.size()));
    // Stacking the groups must not leave any frame's exclusion changed.
    EXPECT_EQ(Exclusions(bench.session), before);
    EXPECT_EQ(bench.ui.Status(3), "Avi written");
    const std::vector<Bitmap24> video = ReadVideo(request.path);
    ASSERT_EQ(video.size(), c.values.size());
    for (size_t k = 0; k < video.size(); ++k) {
      ASSERT_EQ(video[k].Width(), 6);
      ASSERT_EQ(video[k].Height(), 4);
      // Only the first 12 bytes (four pixels) of row 2 are checked, the columns that every frame
      // of a group covers.
      for (int x = 0; x < 12; ++x) EXPECT_NEAR(video[k].Row(2)[x], c.values[k], 1) << k;
    }
  }
}

TEST(AviExport, RegisteredFramesAreCutAtTheirShiftsInFrameOrder) {
  // Frame f is a ramp along x offset by f, so a cut shows where it was taken.
  std::vector<samples::SampleFrame> frames;
  for (int f = 0; f < 4; ++f) {
    std::vector<std::vector<int>> rows(5, std::vector<int>(12));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 12; ++x) rows[y][x] = 20 * x + y + f;
    frames.push_back(GreyFrame(rows));
  }
  StackBench bench(frames);
  Session& s = bench.session;
  const int shifts[4] = {2, -1, 0, 3};
  for (int f = 0; f < 4; ++f) s.Tables.Frames[f].Entries[0].X = shifts[f];
  // The rank order differs from frame order; the video must still follow frame order.
  s.Tables.Ranks[0].Frame = 3;  // ranks 3, 0, 2, 1
  s.Tables.Ranks[1].Frame = 0;
  s.Tables.Ranks[2].Frame = 2;
  s.Tables.Ranks[3].Frame = 1;
  // With frame 2 excluded and lastRank 3 listing all four ranks, frames 0, 1 and 3 are written.
  s.Tables.Frames[2].Ex = true;
  s.Stack.Stackimage = Bitmap24(2, 2);
  s.Stack.Stackimage.Fill(77);
  TempDir dir;
  AviExportRequest request;
  request.path = dir.File("registered.avi");
  request.lastRank = 3;
  request.area = kMaximumArea;
  // WriteRegisteredAvi takes no settings or stack options.
  const AviExportResult result = WriteRegisteredAvi(s, bench.ui, request);
  ASSERT_EQ(result.status, AviExportStatus::Written) << result.reason.reason();
  // Shifts -1..3 of the frames 0, 1 and 3 leave 12 - 4 = 8 columns.
  EXPECT_EQ(result.width, 8);
  EXPECT_EQ(result.height, 5);
  const std::vector<Bitmap24> video = ReadVideo(request.path);
  const int listed[] = {0, 1, 3};
  ASSERT_EQ(video.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    // The smallest shift, −1, makes offsetX 1, so frame f is cut from column shift + 1. Frame 3
    // starts at column 4, and its pixel (x, y) reads 20(x + 4) + y + 3.
    const int f = listed[k], left = shifts[f] + 1;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(video[k].Row(y)[3 * x + 1], 20 * (x + left) + y + f)
            << k << ": " << x << "," << y;
  }
  EXPECT_EQ(s.Stack.Stackimage.Width(), 2);  // the stack view is left alone
  EXPECT_EQ(s.Stack.Stackimage.Row(0)[0], 77);
  EXPECT_FALSE(s.Run.Busy());
}

TEST(AviExport, CancelKeepsAValidFileWithTheFramesWritten) {
  KeptBench bench;
  TempDir dir;
  AviExportRequest request;
  request.path = dir.File("registered.avi");
  request.lastRank = KeptBench::kLastRank;
  // Cancelling on the third pump leaves 2 frames written, and the file is still readable with
  // exactly those 2.
  bench.ui.CancelAfterPumps(3);
  const AviExportResult registered = WriteRegisteredAvi(bench.session, bench.ui, request);
  EXPECT_EQ(registered.status, AviExportStatus::Cancelled);
  EXPECT_EQ(registered.written, 2);
  EXPECT_EQ(ReadVideo(request.path).size(), 2u);
  // The cancel request is cleared once the export returns.
  EXPECT_FALSE(bench.session.Run.CancelRequested);

  KeptBench integrated;
  const std::vector<bool> before = Exclusions(integrated.session);
  request.path = dir.File("integrated.avi");
  request.groupSize = 3;
  // Five pumps stop the export inside the second group, so only the first group's frame reaches
  // the file.
  integrated.ui.CancelAfterPumps(5);  // during the second stack
  const AviExportResult stacked =
      WriteIntegratedAvi(integrated.session, integrated.settings, {}, {}, integrated.ui, request);
  EXPECT_EQ(stacked.status, AviExportStatus::Cancelled);
  EXPECT_EQ(stacked.written, 1);
  EXPECT_EQ(ReadVideo(request.path).size(), 1u);
  EXPECT_EQ(Exclusions(integrated.session), before);
}

TEST(AviExport, NothingToWriteIsSaidAndNoFileMade) {
  TempDir dir;
  KeptBench registered;
  // With every frame excluded, the rank range lists nothing, and the export ends as Empty with one
  // message.
  for (FrameRecord& r : registered.session.Tables.Frames) r.Ex = true;
  AviExportRequest request;
  request.path = dir.File("none.avi");
  request.lastRank = KeptBench::kLastRank;
  EXPECT_EQ(WriteRegisteredAvi(registered.session, registered.ui, request).status,
            AviExportStatus::Empty);
  ASSERT_EQ(registered.ui.Messages().size(), 1u);
  EXPECT_EQ(registered.ui.Messages()[0].title, "Empty AVI file");
  EXPECT_EQ(registered.ui.Messages()[0].text, "No avi written, zero frames to stack");

  // Six kept frames hold no running window of seven.
  KeptBench integrated;
  request.groupSize = 7;
  EXPECT_EQ(
      WriteIntegratedAvi(integrated.session, integrated.settings, {}, {}, integrated.ui, request)
          .status,
      AviExportStatus::Empty);
  ASSERT_EQ(integrated.ui.Messages().size(), 1u);
  // The integrated path spells its title with a different case from the registered one, and each
  // is matched exactly.
  EXPECT_EQ(integrated.ui.Messages()[0].title, "Empty Avi File");
  EXPECT_EQ(integrated.ui.Messages()[0].text, "No avi written, zero frames to stack");
  // No file is created when the export is Empty.
  EXPECT_FALSE(std::filesystem::exists(request.path));
}

TEST(AviExport, AFolderThatCannotHoldTheFileIsAFailureSaidInTheUsersWords) {
  KeptBench bench;
  TempDir dir;
  AviExportRequest request;
  request.path = dir.File("missing/video.avi");
  request.lastRank = KeptBench::kLastRank;
  const AviExportResult result = WriteRegisteredAvi(bench.session, bench.ui, request);
  EXPECT_EQ(result.status, AviExportStatus::Failed);
  // rfind with position 0 tests for a prefix: the reason must begin with this line and may add
  // more after it.
  EXPECT_EQ(result.reason.reason().rfind("Failed to create AVI file\n", 0), 0u)
      << result.reason.reason();
  // Even a failure must leave the run no longer busy.
  EXPECT_FALSE(bench.session.Run.Busy());
}

TEST(AviExport, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
  const struct Case {
    bool integrated;
    const char* title;
    const char* text;
  } cases[] = {{false, "Ахтунг !!! ", " Переписать файл?         "},
               {true, "File exists", " overwrite existing file ?"}};
  for (const Case& c : cases) {
    // Each answer gets a fresh bench and folder, so the second answer never sees the first one's
    // file.
    for (const int answer : {mrNo, mrYes}) {
      KeptBench bench;
      TempDir dir;
      AviExportRequest request;
      request.path = dir.File("video.avi");
      request.lastRank = KeptBench::kLastRank;
      request.groupSize = 3;
      // The file already exists before the export starts, so the export must ask before replacing
      // it.
      WriteBytes(request.path, "precious");
      // The queued answer is the reply to the overwrite prompt, which must be the first message
      // shown.
      bench.ui.QueueAnswer(answer);
      const AviExportResult result =
          c.integrated
              ? WriteIntegratedAvi(bench.session, bench.settings, {}, {}, bench.ui, request)
              : WriteRegisteredAvi(bench.session, bench.ui, request);
      ASSERT_FALSE(bench.ui.Messages().empty());
      EXPECT_EQ(bench.ui.Messages()[0].title, c.title);
      EXPECT_EQ(bench.ui.Messages()[0].text, c.text);
      if (answer == mrNo) {
        EXPECT_EQ(result.status, AviExportStatus::Declined);
        // Declining leaves the file's bytes untouched.
        EXPECT_EQ(ReadBytes(request.path), "precious");
      } else {
        EXPECT_EQ(result.status, AviExportStatus::Written);
        // Agreeing replaces the file with a video that holds as many frames as the result reports
        // written.
        EXPECT_EQ(ReadVideo(request.path).size(), static_cast<size_t>(result.written));
      }
    }
  }
}

}  // namespace
}  // namespace kalvinor
