// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "project/project_data.h"
#include "support/status_assert.h"

namespace kalvinor::testing {
namespace {

// A project at the frame limit with two points, written and read back without a source.
ProjectData LargestProject() {
  ProjectData d;
  d.Type = InputKind::AVI;
  d.FileName = "moon.avi";
  d.FrameCount = kMaxFrames;
  d.ProgStatus = 3;
  d.UsedFrames = 5000;
  d.RefFrame = 17;
  d.Points = {{100, 120, 64}, {300, 200, 128}};
  // X runs from -20 to 19, Y from k - 8 to k, D is a large 1e8 and Q has fractions, so signed
  // integers and float precision both pass through the text.
  d.Entries.assign(2, std::vector<ProjectEntry>(kMaxFrames));
  for (int i = 0; i < kMaxFrames; ++i) {
    d.Ex.push_back(i % 7 == 0);
    d.Ranking.push_back(kMaxFrames - 1 - i);
    for (int k = 0; k < 2; ++k) d.Entries[k][i] = {i % 40 - 20, k - i % 9, 1e8f, 0.1f * i + k};
  }
  return d;
}

TEST(ProjectData, TheLargestProjectReadsBackUnchanged) {
  const ProjectData d = LargestProject();
  IniFile ini;
  WriteProject(d, ini);
  IniFile read;
  // Parsing the serialised text makes the read go through the written form, not the in-memory
  // keys.
  read.Parse(ini.Serialize());
  ProjectData back;
  ASSERT_TRUE(Ok(ReadProject(read, FormSettings{}, back)));
  EXPECT_EQ(back.FrameCount, kMaxFrames);
  // Two points make the reader choose the multi-point layout.
  EXPECT_EQ(back.Layout, ProjectLayout::MultiPoint);
  EXPECT_EQ(back.Ranking, d.Ranking);
  EXPECT_EQ(back.Ex, d.Ex);
  ASSERT_EQ(back.Entries.size(), 2u);
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < kMaxFrames; i += 97) {
      EXPECT_EQ(back.Entries[k][i].X, d.Entries[k][i].X);
      EXPECT_EQ(back.Entries[k][i].Y, d.Entries[k][i].Y);
      EXPECT_EQ(back.Entries[k][i].D, d.Entries[k][i].D);
      EXPECT_EQ(back.Entries[k][i].Q, d.Entries[k][i].Q);
    }
  EXPECT_EQ(back.Points[1].fft, 128);
}

// Status 0 and 1 give 0 whatever the page, status 2 clamps the page to 2, status 3 gives 2 and
// status 4 gives 5.
TEST(ProjectData, PageLimitFollowsTheStatus) {
  const struct {
    int status, page, limit;
  } cases[] = {{0, 5, 0}, {1, 3, 0}, {2, 0, 0}, {2, 2, 2},
               {2, 5, 2}, {3, 0, 2}, {4, 0, 5}, {4, 3, 5}};
  for (const auto& c : cases)
    EXPECT_EQ(ProjectPageLimit(c.status, c.page), c.limit) << c.status << " " << c.page;
}

}  // namespace
}  // namespace kalvinor::testing
