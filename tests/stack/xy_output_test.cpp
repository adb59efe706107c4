// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/session.h"
#include "stack/xy_output.h"
#include "support/temp_dir.h"
#include "support/status_assert.h"

namespace kalvinor {
namespace {

// Entries[1] carries the first point's shift and the quality. For frame 2, the point (120,88)
// moves by X 2 and Y −2 to 122,86, and 1.23456 prints rounded to four places as 1.2346. Every line
// ends in two spaces and CR LF.
TEST(XYOutput, OneLinePerFrameWithEveryPointPosition) {
  Session s;
  s.Source.FrameCount = 3;
  const float q[3] = {0.8123f, 0.5f, 1.23456f};
  for (int f = 0; f < 3; ++f) {
    s.Tables.Frames[f].Entries[1].Q = q[f];
    s.Tables.Frames[f].Entries[1].X = f;
    s.Tables.Frames[f].Entries[1].Y = -f;
    s.Tables.Frames[f].Entries[2].X = 2 * f;
  }
  s.Tables.Frames[1].Ex = true;  // excluded frames are listed too
  EXPECT_EQ(XYOutputCsv(s, {{120, 88}}),
            "frame ,0, qual ,0.8123,120,88  \r\n"
            "frame ,1, qual ,0.5000,121,87  \r\n"
            "frame ,2, qual ,1.2346,122,86  \r\n");
  // A second point takes its shift from Entries[2], whose Y stays 0, so frame 0 gives 240,95 after
  // the first point's pair.
  const std::string two = XYOutputCsv(s, {{120, 88}, {240, 95}});
  EXPECT_EQ(two.substr(0, two.find('\n') + 1), "frame ,0, qual ,0.8123,120,88,240,95  \r\n");
}

TEST(XYOutput, WithoutPointsTheFrameQualityIsWritten) {
  Session s;
  s.Source.FrameCount = 1;
  s.Tables.Frames[0].Entries[0].Q = 2.5f;
  EXPECT_EQ(XYOutputCsv(s, {}), "frame ,0, qual ,2.5000  \r\n");
}

TEST(XYOutput, SaveReplacesTheFile) {
  TempDir dir;
  Session s;
  s.Source.FrameCount = 2;
  const std::string path = dir.File("XYoutput.csv");
  // Longer old contents show that saving truncates the file rather than writing over its start.
  WriteBytes(path, "old contents that are longer than the new ones ....................");
  EXPECT_TRUE(Ok(SaveXYdata(s, {{1, 2}}, path)));
  EXPECT_EQ(ReadBytes(path), "frame ,0, qual ,0.0000,1,2  \r\nframe ,1, qual ,0.0000,1,2  \r\n");
  EXPECT_FALSE(Ok(SaveXYdata(s, {}, dir.File("missing/XYoutput.csv"))));
}

}  // namespace
}  // namespace kalvinor
