// SPDX-License-Identifier: GPL-3.0-or-later
// The stack with a dark frame and flat field, and the two-pass sigma-clipped stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "calibrate/sigma_events.h"
#include "stack/stack_engine.h"
#include "stack_test_support.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

using testing::GreyFrame;
using testing::StackBench;

// A 6 x 4 frame keeps the hand-worked means small.
constexpr int kW = 6, kH = 4;
constexpr int kX = 3, kY = 2;  // the pixel the cases look at

// Frames of value `rest` everywhere but (kX, kY), which takes the listed values in turn.
std::vector<samples::SampleFrame> FramesAt(const std::vector<int>& values, int rest = 50) {
  std::vector<samples::SampleFrame> frames;
  for (int v : values) {
    // Rows are indexed [y][x]. Only (kX, kY) differs from `rest` in each frame.
    std::vector<std::vector<int>> rows(kH, std::vector<int>(kW, rest));
    rows[kY][kX] = v;
    frames.push_back(GreyFrame(rows));
  }
  return frames;
}

// Three planes of one size, filled with `value`. The tests use them as darks and flats.
ColourPlanes Planes(int w, int h, float value) {
  ColourPlanes planes;
  for (T2dArrays& p : planes) {
    p.Create(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p[x][y] = value;
  }
  return planes;
}

// The slider is set to n - 1 so all n frames are stacked.
StackOptions AllFrames(int n) {
  StackOptions options;
  options.StackSlider_Value = n - 1;
  return options;
}

// After a completed stack, this plane holds the average at the watched pixel. For example, two
// frames of 120 give 120, not 240.
float Stacked(const StackBench& bench) {
  return bench.session.Stack.StackSum[1][kX][kY];
}

TEST(CalibratedStack, TakesTheDarkThenDividesByTheFlatAtEachSourcePixel) {
  const struct Case {
    const char* name;
    bool hiBit, dark, flat;
    float expected;
  } cases[] = {
      {"dark", false, true, false, 120 - 20},
      {"flat", false, false, true, 120 / 2.f},
      {"dark then flat", false, true, true, (120 - 20) / 2.f},
      {"16-bit frames", true, true, true, (120 - 20) / 2.f},
  };
  for (const Case& c : cases) {
    // The inner loop's `c` below is the channel and shadows the case. `c.name` and the flags are
    // read outside that loop.
    StackBench bench(FramesAt({120, 120}), c.hiBit);
    // Dark 0 and flat 1 everywhere except at (kX, kY), so every other pixel must stay at the
    // frames' 50.
    bench.session.Calibration.dark = Planes(kW, kH, 0);
    bench.session.Calibration.flat = Planes(kW, kH, 1);
    for (int c = 0; c < 3; ++c) {
      bench.session.Calibration.dark[c][kX][kY] = 20 * 257.f;  // 20 on the 8-bit scale
      bench.session.Calibration.flat[c][kX][kY] = 2;
    }
    StackOptions options = AllFrames(2);
    options.Usedarkframe_Checked = c.dark;
    options.UseFlatfield_Checked = c.flat;
    // Expected values: dark 120 - 20 = 100, flat 120 / 2 = 60, and both (120 - 20) / 2 = 50. The
    // 16-bit case must give the same 50.
    ASSERT_EQ(StackButtonClick(bench.session, bench.settings, options, bench.ui).status,
              StackStatus::Completed)
        << c.name;
    EXPECT_NEAR(Stacked(bench), c.expected, 1e-3) << c.name;
    EXPECT_NEAR(bench.session.Stack.StackSum[1][0][0], 50, 1e-3) << c.name << ": elsewhere 0 and 1";
  }
}

TEST(CalibratedStack, AColourStackCorrectsEachChannelByItsOwnPlanes) {
  StackBench bench(FramesAt({120, 120}));
  bench.settings.Colourstack_Checked = true;
  bench.session.Calibration.dark = Planes(kW, kH, 0);
  bench.session.Calibration.flat = Planes(kW, kH, 1);
  // Per channel: (120 - 10) / 1 = 110, (120 - 20) / 2 = 50 and (120 - 30) / 4 = 22.5. A shared
  // plane would give one value for all three channels.
  const float dark[3] = {10, 20, 30}, flat[3] = {1, 2, 4};
  for (int c = 0; c < 3; ++c) {
    // The dark is stored on the 16-bit scale, 257 times its 8-bit level.
    bench.session.Calibration.dark[c][kX][kY] = dark[c] * 257;
    bench.session.Calibration.flat[c][kX][kY] = flat[c];
  }
  StackOptions options = AllFrames(2);
  options.Usedarkframe_Checked = options.UseFlatfield_Checked = true;
  ASSERT_EQ(StackButtonClick(bench.session, bench.settings, options, bench.ui).status,
            StackStatus::Completed);
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(bench.session.Stack.StackSum[c][kX][kY], (120 - dark[c]) / flat[c], 1e-3)
        << "channel " << c;
}

TEST(CalibratedStack, ADarkOrFlatOfAnotherSizeIsRefusedBeforeAnyFrameIsRead) {
  // The case is run twice: a dark one column too wide, then a flat one column too wide.
  for (const bool dark : {true, false}) {
    StackBench bench(FramesAt({120, 120}));
    (dark ? bench.session.Calibration.dark : bench.session.Calibration.flat) =
        Planes(kW + 1, kH, 1);
    StackOptions options = AllFrames(2);
    (dark ? options.Usedarkframe_Checked : options.UseFlatfield_Checked) = true;
    int added = 0;
    StackHooks hooks;
    // Counts finished frames. A count of 0 shows the size check comes before any frame is stacked.
    hooks.frameDone = [&](int) { ++added; };
    EXPECT_EQ(StackButtonClick(bench.session, bench.settings, options, bench.ui, hooks).status,
              StackStatus::CalibrationMismatch);
    EXPECT_EQ(added, 0);
    ASSERT_FALSE(bench.ui.Messages().empty());
    EXPECT_EQ(bench.ui.Messages().back().title, "Imagesize error");
    EXPECT_EQ(bench.ui.Messages().back().text, dark
                                                   ? " darkframe size does not match imagesize !!"
                                                   : " flatfield size does not match imagesize !!");
    // After a refusal, no run may be left marked active.
    EXPECT_FALSE(bench.session.Run.StackingActive);
  }
}

// Values 10, 11, 12, 13, 200 at a pixel: mean 49.2, σ ≈ 75.407, so k = 2 reaches ≈ 200.013.
TEST(SigmaClippedStack, KeepsOnlyValuesStrictlyInsideTheLimits) {
  const struct Case {
    const char* name;
    double k;
    bool rejectMax, high;
    float expected;
  } cases[] = {
      {"k 2 keeps the 200", 2, false, true, 49.2f},
      {"k 1.9 drops it", 1.9, false, true, 11.5f},
      {"RejectMax drops the largest", 2, true, true, 11.5f},
      {"no upper limit keeps it", 1.9, true, false, 49.2f},
  };
  for (const Case& c : cases) {
    StackBench bench(FramesAt({10, 11, 12, 13, 200}));
    StackOptions options = AllFrames(5);
    options.Statistical_Checked = true;
    options.Sigma.k = c.k;
    options.Sigma.rejectMax = c.rejectMax;
    options.Sigma.high = c.high;
    std::vector<int> added;
    StackHooks hooks;
    hooks.frameDone = [&](int frame) { added.push_back(frame); };
    const StackResult result =
        StackButtonClick(bench.session, bench.settings, options, bench.ui, hooks);
    ASSERT_EQ(result.status, StackStatus::Completed) << c.name;
    EXPECT_NEAR(Stacked(bench), c.expected, 1e-3) << c.name;
    // At an unchanging pixel σ is 0 and both limits are 50, yet the 50s must still be kept.
    EXPECT_NEAR(bench.session.Stack.StackSum[1][0][0], 50, 1e-4)
        << c.name << ": equal values all pass";
    // Five frames stacked twice, yet each frame is reported only once, in order.
    EXPECT_EQ(added, (std::vector<int>{0, 1, 2, 3, 4}))
        << c.name << ": the second pass alone reports frames";
    EXPECT_EQ(result.stacked, 5) << c.name;
  }
}

TEST(SigmaClippedStack, RecordsTheRejectedBrightValuesAsEvents) {
  TempDir dir;
  ::setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
  StackBench bench(FramesAt({10, 11, 12, 13, 200}));
  StackOptions options = AllFrames(5);
  options.Statistical_Checked = true;
  options.Sigma.k = 1.9;
  options.SigmaEvents.record = true;
  // The whole frame is boxed, and only the 200 in frame 4 is expected to be recorded.
  options.SigmaEvents.lowLevel = 100;
  options.SigmaEvents.box = {0, 0, kW, kH, false};
  const StackResult result = StackButtonClick(bench.session, bench.settings, options, bench.ui);
  ASSERT_EQ(result.status, StackStatus::Completed);
  EXPECT_EQ(result.eventFrames, 1);
  std::vector<FrameEvents> events;
  const Status read = ReadSigmaEvents(SigmaEventFilePath(), events);
  ::unsetenv("XDG_DATA_HOME");
  ASSERT_TRUE(read.ok()) << read.reason();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].frame, 4);
  ASSERT_EQ(events[0].events.size(), 1u);
  EXPECT_EQ(events[0].events[0].x, kX);
  EXPECT_EQ(events[0].events[0].y, kY);
  EXPECT_EQ(events[0].events[0].value, 200);
}

TEST(SigmaClippedStack, CalibratesBothPassesAlike) {
  // Less the dark of 20, these frames become 10, 11, 12, 13, 200, the values of the test above.
  // The 11.5 therefore holds only if the statistics pass and the stacking pass both see
  // dark-corrected values.
  StackBench bench(FramesAt({30, 31, 32, 33, 220}));
  bench.session.Calibration.dark = Planes(kW, kH, 20 * 257.f);
  StackOptions options = AllFrames(5);
  options.Usedarkframe_Checked = true;
  options.Statistical_Checked = true;
  options.Sigma.k = 1.9;
  ASSERT_EQ(StackButtonClick(bench.session, bench.settings, options, bench.ui).status,
            StackStatus::Completed);
  EXPECT_NEAR(Stacked(bench), 11.5f, 1e-3);
}

TEST(SigmaClippedStack, ResamplingOrDrizzleAsksFirst) {
  // Statistics with drizzle first raises "Not available option". Answering no declines the run,
  // and answering yes stacks anyway.
  for (const int answer : {mrNo, mrYes}) {
    StackBench bench(FramesAt({10, 11, 12, 13, 200}));
    StackOptions options = AllFrames(5);
    options.Statistical_Checked = true;
    options.Drizzling_Checked = true;
    // The answer is queued before the run, which asks its question during StackButtonClick.
    bench.ui.QueueAnswer(answer);
    const StackStatus status =
        StackButtonClick(bench.session, bench.settings, options, bench.ui).status;
    ASSERT_FALSE(bench.ui.Messages().empty());
    EXPECT_EQ(bench.ui.Messages().front().title, "Not available option");
    EXPECT_EQ(status, answer == mrYes ? StackStatus::Completed : StackStatus::Declined);
  }
}

TEST(SigmaClippedStack, ACancelInEitherPassLeavesThePreviousResult) {
  for (const int pumps : {2, 7}) {  // inside the first pass, inside the second
    StackBench bench(FramesAt({10, 11, 12, 13, 200}));
    StackOptions options = AllFrames(5);
    // A first, completed plain stack gives the picture that the cancelled run must leave
    // untouched.
    ASSERT_EQ(StackButtonClick(bench.session, bench.settings, options, bench.ui).status,
              StackStatus::Completed);
    const Bitmap24& image = bench.session.Stack.Stackimage;
    // The bytes are copied, since `image` refers to the session's own bitmap, which the second run
    // could overwrite.
    const std::vector<uint8_t> previous(image.Data(), image.Data() + kW * kH * 3);
    options.Statistical_Checked = true;
    // The cancel is timed relative to the pumps already used, so it falls the same distance into
    // the new run.
    bench.ui.CancelAfterPumps(bench.ui.Pumps() + pumps);
    EXPECT_EQ(StackButtonClick(bench.session, bench.settings, options, bench.ui).status,
              StackStatus::Cancelled)
        << pumps;
    EXPECT_FALSE(bench.session.Run.StackingActive);
    EXPECT_TRUE(std::equal(previous.begin(), previous.end(), image.Data()))
        << pumps << ": the picture of the last completed stack stays";
  }
}

}  // namespace
}  // namespace kalvinor
