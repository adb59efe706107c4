// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/parallel.h"
#include "optimize/align_points.h"
#include "optimize/auto_points.h"
#include "optimize/optimize_test_support.h"
#include "optimize/point_measure.h"
#include "samples/seeing.h"
#include "stack/stack_engine.h"

namespace kalvinor::testing {
namespace {

constexpr int kWidth = 224, kHeight = 160, kFrames = 10;

// Each of the kFrames frames is frame n of one seeing simulator, shifted by at most three pixels
// and distorted, then passed through GreyBitmap, so every Run measures the same input.
std::vector<Bitmap24> SeeingFrames() {
  samples::SeeingSpec spec;
  spec.width = kWidth;
  spec.height = kHeight;
  spec.frames = kFrames;
  spec.shiftMax = 3;
  spec.distortion = 0.8;
  const samples::SeeingSimulator simulator(spec);
  std::vector<Bitmap24> frames;
  for (int n = 0; n < kFrames; ++n) frames.push_back(GreyBitmap(simulator.Frame(n)));
  return frames;
}

// Everything one multi-point run leaves behind: the measured entries, the per-point cuts and
// the smooth-warp stack's planes.
struct PointRun {
  std::vector<FrameRecord> frames;
  std::vector<AlignPoint> points;
  std::vector<PointCut> cuts;
  std::vector<std::vector<float>> planes;
  std::vector<uint8_t> picture;
};

// Only the first width values of each row are copied, back to back, so whatever a plane holds past
// width in a row never enters the byte comparison.
std::vector<float> PlaneValues(const T2dArrays& plane, int width, int height) {
  std::vector<float> values;
  for (int y = 0; y < height; ++y) values.insert(values.end(), plane.Row(y), plane.Row(y) + width);
  return values;
}

// One bench and one point grid serve every test of the suite; they are built once in
// SetUpTestSuite and deleted in TearDownTestSuite.
class PointThreads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bench_ = new OptimizeBench(SeeingFrames(), 1, kWidth / 2, kHeight / 2);
    // Small boxes, so that the frame holds many points and every thread gets several.
    points_.Points = SuggestPointGrid(bench_->session.Frame.WorkingBitmap, 32);
  }
  static void TearDownTestSuite() {
    delete bench_;
    bench_ = nullptr;
  }
  // Run changes the worker thread count for the whole process, so each test sets it back to 0
  // afterwards rather than leaving its last count to later tests.
  void TearDown() override { SetWorkerThreads(0); }

  // Measures and stacks from the same aligned start with `threads` threads.
  static PointRun Run(int threads) {
    SetWorkerThreads(threads);
    OptimizeBench& b = *bench_;
    // A copy of the aligned frame table, put back at the end, so that each Run measures from the
    // same entries and not from the previous run's results.
    const FrameTable aligned = b.session.Tables.Frames;
    // Each run takes its own copy of the suggested grid, since MeasurePoints works on the set it
    // is given and the next run must start from the untouched points.
    AlignPointSet points = points_;
    StackOptions stack;
    PointRun run;
    // kFrames / 2 is 5 here.
    EXPECT_EQ(MeasurePoints(b.session, points, stack, kFrames / 2, b.ui), MeasureStatus::Completed);
    stack.MultiPointMode = true;
    stack.StackSlider_Value = kFrames - 1;
    const StackResult stacked =
        StackButtonClick(b.session, b.settings, stack, b.ui, {}, points.Points);
    EXPECT_EQ(stacked.status, StackStatus::Completed);
    run.frames.assign(b.session.Tables.Frames.begin(), b.session.Tables.Frames.end());
    run.points = points.Points;
    run.cuts.assign(stack.Points.begin(), stack.Points.end());
    const StackOutput& out = b.session.Stack;
    // One flat vector per sum plane, then the weight plane last, so the plane count and order
    // match between runs.
    for (const T2dArrays& plane : out.StackSum)
      run.planes.push_back(PlaneValues(plane, stacked.width, stacked.height));
    run.planes.push_back(PlaneValues(out.StackWeight, stacked.width, stacked.height));
    // Each row contributes 3 * width bytes: three channels per pixel, nothing past the width.
    for (int y = 0; y < stacked.height; ++y)
      run.picture.insert(run.picture.end(), out.Stackimage.Row(y),
                         out.Stackimage.Row(y) + 3 * stacked.width);
    b.session.Tables.Frames = aligned;
    return run;
  }

  static OptimizeBench* bench_;
  static AlignPointSet points_;
};

OptimizeBench* PointThreads::bench_ = nullptr;
AlignPointSet PointThreads::points_;

// memcmp compares bits, not values: a float that is +0 in one run and -0 in another counts as
// different, which == would miss.
bool SameBytes(const void* a, const void* b, size_t n) {
  return std::memcmp(a, b, n) == 0;
}

TEST_F(PointThreads, MeasureAndWarpStackAreTheSameBytesForAnyThreadCount) {
  ASSERT_TRUE(bench_->aligned);
  // With at least eight points, three threads each get more than two.
  ASSERT_GE(points_.Count(), 8);
  const PointRun one = Run(1);
  // The run did real work: points were measured and kept frames.
  int found = 0;
  for (const FrameRecord& rec : one.frames)
    for (int p = 1; p <= points_.Count(); ++p) found += rec.Entries[p].Q > 0;
  // More than half of all frame-and-point pairs must be found, here more than 5 × Count.
  EXPECT_GT(found, kFrames * points_.Count() / 2);
  for (int threads : {2, 3}) {
    const PointRun many = Run(threads);
    ASSERT_EQ(many.frames.size(), one.frames.size());
    // The loop starts at entry 0, so that entry is compared as well as points 1..Count.
    for (size_t f = 0; f < one.frames.size(); ++f)
      for (int p = 0; p <= points_.Count(); ++p)
        EXPECT_TRUE(
            SameBytes(&one.frames[f].Entries[p], &many.frames[f].Entries[p], sizeof(AlignEntry)))
            << threads << " threads, frame " << f << ", point " << p;
    for (size_t p = 0; p < one.points.size(); ++p) {
      EXPECT_EQ(one.points[p].PointEnabled, many.points[p].PointEnabled) << p;
      // PointBestQuality is a float, compared by its bytes like the rest.
      EXPECT_TRUE(SameBytes(&one.points[p].PointBestQuality, &many.points[p].PointBestQuality,
                            sizeof(float)))
          << p;
    }
    for (size_t p = 0; p < one.cuts.size(); ++p)
      EXPECT_TRUE(SameBytes(&one.cuts[p], &many.cuts[p], sizeof(PointCut))) << p;
    ASSERT_EQ(many.planes.size(), one.planes.size());
    for (size_t k = 0; k < one.planes.size(); ++k) {
      ASSERT_EQ(many.planes[k].size(), one.planes[k].size());
      EXPECT_TRUE(SameBytes(one.planes[k].data(), many.planes[k].data(),
                            one.planes[k].size() * sizeof(float)))
          << threads << " threads, plane " << k;
    }
    // The final picture must match byte for byte as well as the planes it comes from.
    EXPECT_EQ(one.picture, many.picture) << threads << " threads";
  }
}

}  // namespace
}  // namespace kalvinor::testing
