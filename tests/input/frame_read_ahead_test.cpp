// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/frame_read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/parallel.h"

namespace kalvinor {
namespace {

// Frame n is n + 1 pixels wide, every byte n; frame 3 cannot be read and frame 5 throws.
class CountingReader : public FrameReader {
 public:
  // Open always succeeds and Info is fixed, so only Read varies from frame to frame.
  Status Open(const std::vector<std::string>&) override { return {}; }
  SourceInfo Info() const override { return {"SER", 10, 10, 1, 8, false, ""}; }
  // Every call is counted, failures included. Frame 3 returns an error status, frame 5 throws, and
  // any other frame n fills a one-row bitmap n + 1 pixels wide with the byte n; only frame 2 is
  // marked dropped.
  Status Read(int frame, const ReadOptions&, FrameBuffers& out, FrameResult& result) override {
    ++reads;
    if (frame == 3) return "frame 3 is damaged";
    if (frame == 5) throw std::runtime_error("out of memory");
    out.bitmap.Resize(frame + 1, 1);
    for (int x = 0; x <= frame; ++x)
      for (int c = 0; c < 3; ++c) out.bitmap.Row(0)[3 * x + c] = static_cast<uint8_t>(frame);
    result.width = frame + 1;
    result.height = 1;
    result.dropped = frame == 2;
    return {};
  }
  // Atomic, because Read may run on the read-ahead thread while the test reads the count.
  std::atomic<int> reads{0};
};

class FrameReadAheadTest : public ::testing::TestWithParam<int> {
 protected:
  // Runs each test with one and with two worker threads, and TearDown puts the setting back to 0.
  void SetUp() override { SetWorkerThreads(GetParam()); }
  void TearDown() override { SetWorkerThreads(0); }
  Bitmap24 bitmap_;
  TTIFFBitMap hiBit_;
  T2dArrays real_;
  // Declared after the three buffers it refers to, so those are constructed before it.
  FrameBuffers out_{bitmap_, hiBit_, real_};
};

// The list repeats 7 and goes back to 1, so order is checked against the list rather than against
// frame numbers. A throw must come back as a "Failed to read frame 5" status, and after the last
// entry Next returns nothing.
TEST_P(FrameReadAheadTest, DeliversTheListInOrderWithEachFramesOwnSamples) {
  CountingReader reader;
  const std::vector<int> list{0, 2, 3, 5, 7, 7, 1};
  FrameReadAhead ahead(reader, {}, list);
  for (const int frame : list) {
    const auto got = ahead.Next(out_);
    ASSERT_TRUE(got.has_value()) << frame;
    EXPECT_EQ(got->frame, frame);
    if (frame == 3) {
      EXPECT_EQ(got->status.reason(), "frame 3 is damaged");
      continue;
    }
    if (frame == 5) {
      EXPECT_EQ(got->status.reason(), "Failed to read frame 5: out of memory");
      continue;
    }
    ASSERT_TRUE(got->status.ok()) << got->status.reason();
    EXPECT_EQ(got->result.width, frame + 1);
    EXPECT_EQ(got->result.dropped, frame == 2);
    ASSERT_EQ(bitmap_.Width(), frame + 1);
    for (int x = 0; x <= frame; ++x) EXPECT_EQ(bitmap_.Row(0)[3 * x], frame) << frame;
  }
  EXPECT_FALSE(ahead.Next(out_).has_value());
  // Exactly one read per entry means no frame was read twice or read beyond the list.
  EXPECT_EQ(reader.reads, static_cast<int>(list.size()));
}

// After one Next the reader is destroyed with 399 entries left; at most four reads may have
// happened by then.
TEST_P(FrameReadAheadTest, LeftEarlyItStopsReading) {
  CountingReader reader;
  std::vector<int> list(400, 7);
  {
    FrameReadAhead ahead(reader, {}, list);
    ASSERT_TRUE(ahead.Next(out_).has_value());
  }  // the loop stopped (a cancel): the reading thread ends without reading the rest
  EXPECT_LE(reader.reads, 4);
  // With an empty list, Next returns nothing on its first call.
  FrameReadAhead none(reader, {}, {});
  EXPECT_FALSE(none.Next(out_).has_value());
}

INSTANTIATE_TEST_SUITE_P(Threads, FrameReadAheadTest, ::testing::Values(1, 2));

}  // namespace
}  // namespace kalvinor
