// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/memory_status.h"
#include "common/session.h"
#include "support/scripted_ui.h"

namespace kalvinor {
namespace {

TEST(Session, TablesAreSizedForTenThousandAndOneFrames) {
  Session s;
  // Both tables hold 10001 records, so index 10000 is valid. Each frame has 100 entries and starts
  // with an Improvement of 100.
  EXPECT_EQ(s.Tables.Frames.size(), 10001u);
  EXPECT_EQ(s.Tables.Ranks.size(), 10001u);
  EXPECT_EQ(s.Tables.Frames[10000].Entries.size(), 100u);
  EXPECT_EQ(s.Tables.Frames[0].Improvement, 100.f);
}

TEST(Session, ClearTablesForgetsEveryFieldOfThePreviousSource) {
  Session s;
  FrameRecord& r = s.Tables.Frames[42];
  // Sets entry 0 in full, a field of a later entry and the frame-level flags, so ClearTables must
  // reset whole records and not just the first entry.
  r.Entries[0] = {3, -4, 1.5f, 2.5f, 3, -4, 0.9f, 120.f};
  r.Entries[57].X = 9;
  r.Entries[0].XF = 0.4f;
  r.FramePeak = 12.f;  // a rotation angle once points were aligned
  r.Improvement = 7.f;
  r.Ex = r.Dropped = true;
  s.Tables.Ranks[3] = {42, 1.5f, 1.5f};
  s.ClearTables();
  EXPECT_EQ(s.Tables.Frames[42].Entries[0].X, 0);
  EXPECT_EQ(s.Tables.Frames[42].Entries[57].X, 0);
  EXPECT_EQ(s.Tables.Frames[42].Entries[0].XF, 0.f);
  EXPECT_EQ(s.Tables.Frames[42].FramePeak, 0.f);
  // Improvement returns to 100, the value a new Session starts with, rather than to 0.
  EXPECT_EQ(s.Tables.Frames[42].Improvement, 100.f);
  EXPECT_FALSE(s.Tables.Frames[42].Ex);
  EXPECT_FALSE(s.Tables.Frames[42].Dropped);
  EXPECT_EQ(s.Tables.Ranks[3].Frame, 0);
  EXPECT_EQ(s.Tables.Ranks[3].SavedValue, 0.f);
}

TEST(FrameTable, AverageDSkipsSentinels) {
  FrameTable t(6);
  // Of the three named constants only kDReference counts toward the average, so four of the six
  // values are averaged over the range 0..5.
  const float d[] = {10.f, kDFreeBox, 20.f, kDReset, kDReference, 30.f};
  for (int i = 0; i < 6; ++i) t[i].Entries[0].D = d[i];
  // 65535 (reference made) is a real value; 1e7 and 1e8 are not.
  EXPECT_FLOAT_EQ(AverageD(t, 0, 5), (10.f + 20.f + 65535.f + 30.f) / 4.f);
  // Frame 1 holds only a skipped sentinel, so nothing is averaged and the result is 0.
  EXPECT_FLOAT_EQ(AverageD(t, 1, 1), 0.f);
  // Bounds outside 0..5 are held to the table, which gives the same result as the full range.
  EXPECT_FLOAT_EQ(AverageD(t, -5, 100), AverageD(t, 0, 5));
}

TEST(ProcessingArea, CentredAndClampedToTheImage) {
  struct Case {
    int width, height, size;
    ProcessingArea expected;
  } cases[] = {
      {640, 480, 512, {64, 0, 512, 480}},
      {512, 512, 512, {0, 0, 512, 512}},
      {100, 3000, 256, {0, 1372, 100, 256}},
      {4096, 4096, 2048, {1024, 1024, 2048, 2048}},
      {2, 2, 512, {0, 0, 2, 2}},
  };
  // Each expected area is centred and clamped. For 640×480 with size 512, left = (640 − 512) / 2 =
  // 64, and the height is clamped to 480 with top 0. For a height of 3000 with size 256, top =
  // (3000 − 256) / 2 = 1372. A size larger than both sides gives the whole image.
  for (const Case& c : cases) {
    const ProcessingArea a = ComputeProcessingArea(c.width, c.height, c.size);
    EXPECT_EQ(a.Left, c.expected.Left) << c.width << "x" << c.height;
    EXPECT_EQ(a.Top, c.expected.Top);
    EXPECT_EQ(a.Width, c.expected.Width);
    EXPECT_EQ(a.Height, c.expected.Height);
  }
}

TEST(SetupImageData, AllocatesPlanesWithMarginAndCentresTheArea) {
  Session s;
  ScriptedUi ui;
  // For 640×480 the stack planes gain 10 columns and 10 rows (650×490), and the 24-bit images gain
  // one of each (641×481). The zero checked in row 480 is the last byte of the extra pixel, which
  // must start cleared.
  s.SetupImageData(640, 480, &ui);
  EXPECT_EQ(s.Geometry.AllocWidth, 640);
  EXPECT_EQ(s.Stack.StackSum[2].Columns(), 650);
  EXPECT_EQ(s.Stack.StackSum[2].Rows(), 490);
  EXPECT_EQ(s.Stack.StackWeight.Columns(), 650);
  EXPECT_EQ(s.Wavelets.HiBitImage.Width(), 641);
  EXPECT_EQ(s.Wavelets.HiBitImage.Height(), 481);
  EXPECT_EQ(s.Wavelets.HiBitImage.Row(480)[640 * 3 + 2], 0);
  EXPECT_EQ(s.Stack.HiBitStack.Width(), 641);
  EXPECT_EQ(s.Geometry.AreaLeft, 64);
  EXPECT_EQ(s.Geometry.AreaTop, 0);
  EXPECT_EQ(s.Geometry.AreaWidth, 512);
  EXPECT_EQ(s.Geometry.AreaHeight, 480);
  // A real allocation reports this text in status slot 3 of the UI.
  EXPECT_EQ(ui.Status(3), "Setup new Image datasection");
}

TEST(SetupImageData, SameSizeKeepsThePlanesButRecentresTheArea) {
  Session s;
  // The UI argument can be left out.
  s.SetupImageData(640, 480);
  s.Stack.StackSum[0][5][7] = 3.f;
  s.Geometry.AreaLeft = s.Geometry.AreaTop = 0;  // what the session reset leaves
  ScriptedUi ui;
  // Called again with the same size, the planes must be kept, yet the area must still be computed
  // again from the reset position.
  s.SetupImageData(640, 480, &ui);
  EXPECT_EQ(s.Stack.StackSum[0][5][7], 3.f);  // no reallocation
  EXPECT_EQ(ui.Status(3), "");                // and no status text
  EXPECT_EQ(s.Geometry.AreaLeft, 64);
}

TEST(SetupImageData, ProcessingAreaChangeRecentresAndResizesWaveletPlanes) {
  Session s;
  s.SetupImageData(640, 480);
  // For 640×480 at size 256 the area moves to left (640 − 256) / 2 = 192 and top (480 − 256) / 2 =
  // 112. The wavelet planes become 256 + 5 = 261 columns wide.
  s.ChangeProcessingArea(3);  // "256"
  EXPECT_EQ(s.Geometry.ProcessingAreaSize, 256);
  EXPECT_EQ(s.Geometry.AreaLeft, 192);
  EXPECT_EQ(s.Geometry.AreaTop, 112);
  EXPECT_EQ(s.Wavelets.WaveletPlanes[6][2].Columns(), 261);
  // An index with no matching item gives a size of 512.
  s.ChangeProcessingArea(9);  // no such item
  EXPECT_EQ(s.Geometry.ProcessingAreaSize, 512);
}

TEST(T2dArrays, IndexedByColumnThenRowOverContiguousRows) {
  T2dArrays p(4, 3);
  // Cells are indexed [column][row], while Row(y) gives one contiguous row, so p[1][2] and
  // Row(2)[1] are the same cell.
  EXPECT_EQ(p[3][2], 0.f);  // zero on creation
  p[1][2] = 5.f;
  EXPECT_EQ(p.Row(2)[1], 5.f);
  p.Row(0)[3] = 2.f;
  EXPECT_EQ(p[3][0], 2.f);
  p.Clear();
  EXPECT_EQ(p[1][2], 0.f);
}

TEST(MemoryStatus, FiveLinesWithThousandsSeparators) {
  SystemMemory m;
  m.totalBytes = 16.0 * 1024 * 1024 * 1024;
  m.availableBytes = 12.0 * 1024 * 1024 * 1024;
  m.swapTotalBytes = 2.0 * 1024 * 1024 * 1024;
  m.swapFreeBytes = 1.5 * 1024 * 1024 * 1024;
  m.processVirtualBytes = 300.25 * 1024 * 1024;
  // Load is (16 − 12) / 16 = 25%, and free memory is 12 × 1024 = 12,288.0 MB. Used paging memory
  // is swap total minus swap free, 2 − 1.5 GB = 512.0 MB. Virtual memory of 300.25 MB prints with
  // one decimal as 300.2.
  const auto lines = MemoryStatusLines(m);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Current memory load: 25%");
  EXPECT_EQ(lines[1], "Free physical memory: 12,288.0 Mbytes");
  EXPECT_EQ(lines[2], "Used physical memory: 4,096.0 Mbytes");
  EXPECT_EQ(lines[3], "Used paging file memory:  512.0 Mbytes");
  EXPECT_EQ(lines[4], "Used virtual memory:  300.2 Mbytes");
  EXPECT_GT(MemoryUsedMegabytes(), 0);
  // The text is the given megabyte count, placed straight after the colon.
  EXPECT_EQ(MemoryUsedText(12), "Memory used :12MB");
}

}  // namespace
}  // namespace kalvinor
