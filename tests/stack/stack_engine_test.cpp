// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "align/rank_table.h"
#include "input/load_source.h"
#include "samples/sequence.h"
#include "stack/stack_engine.h"
#include "stack_test_support.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

using testing::GreyFrame;
using testing::StackBench;

// Frame f is uniformly 10 f, so the mean at any pixel tells which frames went in: frames 2, 5 and
// 7 give (20 + 50 + 70) / 3.
std::vector<samples::SampleFrame> UniformFrames(int n, int w, int h) {
  std::vector<samples::SampleFrame> frames;
  for (int f = 0; f < n; ++f)
    frames.push_back(GreyFrame(std::vector<std::vector<int>>(h, std::vector<int>(w, 10 * f))));
  return frames;
}

TEST(StackEngine, ListInQualityOrderIsReadInFrameOrder) {
  StackBench bench(UniformFrames(8, 6, 4));
  const int order[] = {7, 2, 5, 0, 1, 3, 4, 6};
  // Rank r points at frame order[r]; a slider value of 2 takes ranks 0..2, which are frames 7, 2
  // and 5, and they are stacked in frame order, 2, 5, 7.
  for (int r = 0; r < 8; ++r) bench.session.Tables.Ranks[r].Frame = order[r];
  std::vector<int> seen;
  StackHooks hooks;
  hooks.frameDone = [&](int frame) { seen.push_back(frame); };
  StackOptions options;
  options.StackSlider_Value = 2;
  const StackResult result =
      StackButtonClick(bench.session, bench.settings, options, bench.ui, hooks);
  ASSERT_EQ(result.status, StackStatus::Completed);
  EXPECT_EQ(seen, (std::vector<int>{2, 5, 7}));
  EXPECT_EQ(result.stacked, 3);
  EXPECT_EQ(result.lastRank, 2);
  EXPECT_EQ(bench.ui.Status(3), "Stack size (n=3) - (6x4)");
  // The value at x 3, y 2 is the mean of the three frames, not their sum.
  EXPECT_FLOAT_EQ(bench.session.Stack.StackSum[1][3][2], (20 + 50 + 70) / 3.0f);
  EXPECT_EQ(bench.session.Progress.Status, ProgStatus::Stacked);
  EXPECT_FALSE(bench.session.Run.StackingActive);
}

TEST(StackEngine, QualityWeightedStackCountsEachFrameByItsGradeSquared) {
  StackBench bench(UniformFrames(4, 6, 4));  // frame f: value 10 f, grade 4 - f
  StackOptions options;
  options.StackSlider_Value = 2;
  const struct Case {
    bool weighted;
    float expected;
  } cases[] = {{false, (0 + 10 + 20) / 3.f},
               {true, (0 * 1.f + 10 * 0.5625f + 20 * 0.25f) / (1 + 0.5625f + 0.25f)}};
  for (const Case& c : cases) {
    // The same session is stacked again for each case, and only the result of the latest click is
    // checked.
    options.QualityWeighted_Checked = c.weighted;
    ASSERT_EQ(StackButtonClick(bench.session, bench.settings, options, bench.ui, {}).status,
              StackStatus::Completed);
    EXPECT_NEAR(bench.session.Stack.StackSum[1][3][2], c.expected, 1e-3)
        << (c.weighted ? "weighted" : "equal");
  }
}

TEST(StackEngine, NothingToStackAndDeclinedSingleFrameLeaveNoResult) {
  StackBench bench(UniformFrames(3, 6, 4));
  // With every frame excluded nothing is in range, and a single message explains this.
  for (int f = 0; f < 3; ++f) bench.session.Tables.Frames[f].Ex = true;
  StackOptions options;
  options.StackSlider_Value = 2;
  EXPECT_EQ(StackButtonClick(bench.session, bench.settings, options, bench.ui).status,
            StackStatus::NothingToStack);
  ASSERT_EQ(bench.ui.Messages().size(), 1u);
  EXPECT_EQ(bench.ui.Messages()[0].title, "Stacking");
  EXPECT_EQ(bench.ui.Messages()[0].text, "No frames to stack, please change slider(s)");

  bench.session.Tables.Frames[1].Ex = false;
  // The answer is queued before the click, so the single-frame question gets No.
  bench.ui.QueueAnswer(mrNo);
  EXPECT_EQ(StackButtonClick(bench.session, bench.settings, options, bench.ui).status,
            StackStatus::Declined);
  EXPECT_EQ(bench.ui.Messages().back().text, " Only one frame to stack, continue ??? ");
  // No stack has completed on this bench, so the image is still empty after declining.
  EXPECT_TRUE(bench.session.Stack.Stackimage.Empty());
  EXPECT_FALSE(bench.session.Run.StackingActive);
}

TEST(StackEngine, LaterVariantsAreRefusedNotHalfDone) {
  StackBench bench(UniformFrames(2, 6, 4));
  StackOptions options;
  options.StackSlider_Value = 1;
  // Interlaced stacking is refused up front, and StackingActive is still left cleared.
  options.interlaced_Checked = true;
  EXPECT_EQ(StackButtonClick(bench.session, bench.settings, options, bench.ui).status,
            StackStatus::NotAvailable);
  EXPECT_EQ(bench.ui.Messages().back().text, "Interlaced stacking is not available in this version");
  EXPECT_FALSE(bench.session.Run.StackingActive);
}

TEST(StackEngine, CancelKeepsThePreviousResultAndClearsStackingActive) {
  StackBench bench(UniformFrames(40, 6, 4));
  StackOptions options;
  // A full 40-frame stack runs first to give a previous result that must be kept.
  options.StackSlider_Value = 39;
  ASSERT_EQ(StackButtonClick(bench.session, bench.settings, options, bench.ui).status,
            StackStatus::Completed);
  // The 6 by 4 by 3 = 72 bytes are copied before the second click, so they can be checked after
  // the cancel.
  const std::vector<uint8_t> previous(bench.session.Stack.Stackimage.Data(),
                                      bench.session.Stack.Stackimage.Data() + 6 * 4 * 3);
  options.StackSlider_Value = 9;
  // The cancel is armed three pumps past the current count, so it lands inside the second run
  // however many pumps the first one took.
  bench.ui.CancelAfterPumps(bench.ui.Pumps() + 3);
  const StackResult result = StackButtonClick(bench.session, bench.settings, options, bench.ui);
  EXPECT_EQ(result.status, StackStatus::Cancelled);
  // A slider of 9 asks for 10 frames; fewer than that were stacked before the cancel.
  EXPECT_LT(result.stacked, 10);
  EXPECT_FALSE(bench.session.Run.StackingActive);
  EXPECT_FALSE(bench.session.Run.CancelRequested);
  EXPECT_TRUE(std::equal(previous.begin(), previous.end(), bench.session.Stack.Stackimage.Data()));
}

// Two 16-bit frames whose samples lie between 8-bit steps: the result keeps the 16-bit value.
TEST(StackEngine, HighBitFramesStackAtSixteenBits) {
  // Eight samples fill the 4 by 2 frame, and b is the same frame at 1002.
  samples::SampleFrame a{4, 2, 1, std::vector<uint16_t>(8, 1000)}, b = a;
  std::fill(b.samples.begin(), b.samples.end(), 1002);
  StackBench bench({a, b}, true);
  StackOptions options;
  options.StackSlider_Value = 1;
  ASSERT_EQ(StackButtonClick(bench.session, bench.settings, options, bench.ui).status,
            StackStatus::Completed);
  // The mean of 1000 and 1002 is 1001, a value that no 8-bit step can hold.
  EXPECT_EQ(bench.session.Stack.HiBitStack.Row(1)[3 * 2 + 1], 1001);
  EXPECT_EQ(bench.session.Stack.Stackimage.Row(1)[3 * 2 + 1], 4);  // round(1001 / 257)
}

// Peak signal-to-noise ratio from the mean squared error against a peak of 255; identical inputs
// give infinity, and empty ones give NaN.
double Psnr(const std::vector<double>& a, const std::vector<double>& b) {
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) se += (a[i] - b[i]) * (a[i] - b[i]);
  return 10 * std::log10(255.0 * 255.0 / (se / a.size()));
}

// A planet sequence with known shifts, blur and noise: the stack of the sharpest quarter,
// shifted by the true shifts, is closer to the scene than the sharpest single frame and than
// the unaligned mean of every frame.
TEST(StackEngine, BestFramesStackBeatsBestFrameAndUnalignedMean) {
  samples::SequenceSpec spec;
  spec.scene = samples::SceneKind::Planet;
  spec.width = 160;
  spec.height = 120;
  spec.frames = 48;
  spec.blurMax = 3.0;
  spec.noise = 10.0;
  std::vector<samples::SampleFrame> frames;
  for (int n = 0; n < spec.frames; ++n) frames.push_back(samples::MakeSequenceFrame(spec, n));
  const samples::SampleFrame truth = samples::MakeTruthFrame(spec);
  StackBench bench(frames);
  Session& s = bench.session;
  for (int n = 0; n < spec.frames; ++n) {
    const samples::FrameTruth t = samples::SequenceTruth(spec, n);
    s.Tables.Frames[n].Entries[0].X = t.dx;
    s.Tables.Frames[n].Entries[0].Y = t.dy;
    // Quality and rank value are both the negated blur, so a sharper frame has a larger value; the
    // table is then sorted.
    s.Tables.Frames[n].Entries[0].Q = s.Tables.Ranks[n].Value = static_cast<float>(-t.blur);
    s.Tables.Ranks[n].Frame = n;
  }
  SortRankTable(std::span<RankEntry>(s.Tables.Ranks.data(), spec.frames));
  StackOptions options;
  // Slider n takes n + 1 ranks, as the first test shows, so 48 / 4 - 1 = 11 takes 12 frames.
  options.StackSlider_Value = spec.frames / 4 - 1;
  ASSERT_EQ(StackButtonClick(s, bench.settings, options, bench.ui).status, StackStatus::Completed);

  // Compared inside the border that some shifted frames do not reach.
  const int m = 8;
  std::vector<double> want, stacked, best, mean;
  const int bestFrame = s.Tables.Ranks[0].Frame;
  const samples::FrameTruth bt = samples::SequenceTruth(spec, bestFrame);
  for (int y = m; y < spec.height - m; ++y)
    for (int x = m; x < spec.width - m; ++x) {
      // The truth is divided by 257 so it can be compared on the 0..255 scale of the stack.
      want.push_back(truth.At(x, y) / 257.0);
      stacked.push_back(s.Stack.StackSum[1][x][y]);
      // The best frame is read at its true shift, so it is compared aligned; the mean reads every
      // frame unshifted.
      best.push_back(frames[bestFrame].At(x + bt.dx, y + bt.dy) / 257);
      double sum = 0;
      for (const auto& f : frames) sum += f.At(x, y) / 257;
      mean.push_back(sum / frames.size());
    }
  const double pStack = Psnr(want, stacked), pBest = Psnr(want, best), pMean = Psnr(want, mean);
  const std::string figures = "PSNR stack " + std::to_string(pStack) + " dB, best frame " +
                              std::to_string(pBest) + " dB, unaligned mean " +
                              std::to_string(pMean) + " dB";
  // Each comparison must be won by more than 3 dB.
  EXPECT_GT(pStack, pBest + 3.0) << figures;
  EXPECT_GT(pStack, pMean + 3.0) << figures;
  // The figures are printed even when the test passes.
  std::printf("%s\n", figures.c_str());
}

// Sources read from files: AVI frames come through the AVI loop, FITS frames as real samples.
struct FileCase {
  const char* format;
  int depth;
  // The range the stack is expected to end with; png16 is written at 16 bits yet expects 255.
  float rangeMax;
};

TEST(StackEngine, StacksAviSerAndFitsSources) {
  const FileCase cases[] = {
      {"avi", 8, 255}, {"ser", 16, 65535}, {"fits16", 16, 65535}, {"png16", 16, 255}};
  for (const FileCase& c : cases) {
    TempDir dir;
    samples::SequenceSpec spec;
    spec.width = 48;
    spec.height = 32;
    spec.frames = 6;
    spec.noise = 0;
    spec.blurMax = 0;
    std::string error;
    ASSERT_TRUE(samples::WriteSampleSequence(spec, *samples::FindSampleFormat(c.format), c.depth,
                                             dir.Path(), error))
        << error;
    std::vector<std::string> files;
    for (int n = 0; n < spec.frames; ++n) {
      // AVI and SER write one container file, so the loop stops on its first pass; other formats
      // give one file per frame, frame_0000 plus the format's extension, and so on.
      const std::string name = std::string(c.format) == "avi"   ? "sequence.avi"
                               : std::string(c.format) == "ser" ? "sequence.ser"
                                                                : "";
      if (!name.empty()) {
        files = {dir.File(name)};
        break;
      }
      char file[32];
      std::snprintf(file, sizeof file, "frame_%04d%s", n,
                    samples::FindSampleFormat(c.format)->extension);
      files.push_back(dir.File(file));
    }
    Session s;
    FormSettings settings;
    settings.Fittifstretch_ItemIndex = 2;
    ScriptedUi ui;
    ASSERT_TRUE(LoadSource(s, settings, ui, files, SourceOrigin::Dialog)) << c.format;
    ASSERT_EQ(s.Source.FrameCount, spec.frames) << c.format;
    for (int n = 0; n < spec.frames; ++n) {
      const samples::FrameTruth t = samples::SequenceTruth(spec, n);
      s.Tables.Frames[n].Entries[0].X = t.dx;
      s.Tables.Frames[n].Entries[0].Y = t.dy;
      s.Tables.Ranks[n].Frame = n;
    }
    std::vector<int> seen;
    StackHooks hooks;
    hooks.frameDone = [&](int frame) { seen.push_back(frame); };
    StackOptions options;
    options.StackSlider_Value = 4;
    // Slider 4 takes ranks 0..4, which are frames 0..4; frame 2 is excluded, leaving 0, 1, 3 and
    // 4.
    s.Tables.Frames[2].Ex = true;
    const StackResult result = StackButtonClick(s, settings, options, ui, hooks);
    ASSERT_EQ(result.status, StackStatus::Completed) << c.format;
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 3, 4})) << c.format;
    EXPECT_EQ(s.Stack.StackRangeMax, c.rangeMax) << c.format;
    // Noise-free frames with true shifts: the centre of the stack is the scene itself.
    const samples::SampleFrame truth = samples::MakeTruthFrame(spec);
    // For a 255 range the stack is on the 8-bit scale, so the truth is divided by 257; the
    // tolerance is 1 there and 1.5 for the 16-bit ranges.
    const double scale = c.rangeMax == 255 ? 1.0 / 257 : 1.0;
    // A central window, x 16..31 and y 12..19, stays away from the border that shifted frames do
    // not reach.
    for (int y = 12; y < 20; ++y)
      for (int x = 16; x < 32; ++x)
        ASSERT_NEAR(s.Stack.StackSum[1][x][y], truth.At(x, y) * scale,
                    c.rangeMax == 255 ? 1.0 : 1.5)
            << c.format << " at " << x << "," << y;
  }
}

}  // namespace
}  // namespace kalvinor
