// SPDX-License-Identifier: GPL-3.0-or-later
#include "align/quality_update.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/session.h"

namespace kalvinor {
namespace {

TEST(QualityUpdateTest, TracksTheBestFrame) {
  Session session;
  float best = 0;
  int32_t bestFrame = -1;
  const float grades[] = {0.5f, 2.f, 1.f, 2.f};
  for (int frame = 0; frame < 4; ++frame)
    UpdateQuality(session, {frame, 0, false}, grades[frame], best, bestFrame);
  EXPECT_EQ(best, 2.f);
  EXPECT_EQ(bestFrame, 1);  // a tie does not replace the earlier frame
  EXPECT_EQ(session.Tables.Frames[2].Entries[0].Q, 1.f);
  EXPECT_EQ(session.Tables.Frames[2].Entries[2].Q, 0.f);
}

TEST(QualityUpdateTest, InterlacedFieldsGoToTheirEntries) {
  Session session;
  float best = 0;
  int32_t bestFrame = 0;
  UpdateQuality(session, {7, 0, true}, 3.f, best, bestFrame);
  EXPECT_EQ(session.Tables.Frames[7].Entries[2].Q, 3.f);
  EXPECT_EQ(session.Tables.Frames[7].Entries[0].Q, 0.f);
  UpdateQuality(session, {7, 1, true}, 4.f, best, bestFrame);
  EXPECT_EQ(session.Tables.Frames[7].Entries[0].Q, 4.f);
  EXPECT_EQ(session.Tables.Frames[7].Entries[2].Q, 3.f);

  StoreEstimatorQuality(session, {7, 1, true}, 5.f);
  EXPECT_EQ(session.Tables.Frames[7].Entries[0].Q, 5.f);
  EXPECT_EQ(session.Tables.Frames[7].Entries[2].Q, 5.f);
  StoreEstimatorQuality(session, {8, 0, false}, 6.f);
  EXPECT_EQ(session.Tables.Frames[8].Entries[0].Q, 6.f);
  EXPECT_EQ(session.Tables.Frames[8].Entries[2].Q, 0.f);
  // A frame index outside the table is refused rather than written past its end.
  EXPECT_THROW(StoreEstimatorQuality(session, {kMaxFrames, 0, false}, 1.f), std::out_of_range);
}

TEST(QualityUpdateTest, GraphTitleAndAxis) {
  EXPECT_EQ(QualityGraphTitle(12, 0.123456789), "Frame 12 Quality =0.12346");
  EXPECT_EQ(QualityGraphTitle(3, 1234.56789), "Frame 3 Quality =1234.56800");  // 7 digits kept
  EXPECT_EQ(QualityGraphTitle(0, 0), "Frame 0 Quality =0.00000");
  EXPECT_EQ(QualityGraphTitle(1, 123456789.0), "Frame 1 Quality =1.234568E+08");
  EXPECT_EQ(QualityGraphAxisIncrement(10), 1.0);
  EXPECT_EQ(QualityGraphAxisIncrement(51), 5.1);
}

}  // namespace
}  // namespace kalvinor
