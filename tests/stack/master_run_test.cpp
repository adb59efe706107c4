// SPDX-License-Identifier: GPL-3.0-or-later
// The create run of a master frame, as the window and the master commands make it.
#include <gtest/gtest.h>

#include <cmath>

#include "calibrate/master_frames.h"
#include "stack/master_run.h"
#include "stack_test_support.h"

namespace kalvinor {
namespace {

using testing::StackBench;

constexpr int kW = 40, kH = 30;

// The sensor's own signal on the 16-bit scale: a level of 6 grey steps and a hot pixel every
// 7 columns and 5 rows.
float DarkAt(int x, int y) {
  return 257.f * (6 + (x % 7 == 3 && y % 5 == 2 ? 150 : 0));
}

// A flat series of even light (20000, a little noise frame to frame) on that sensor.
std::vector<samples::SampleFrame> FlatSeries(int count) {
  std::vector<samples::SampleFrame> frames;
  for (int n = 0; n < count; ++n) {
    samples::SampleFrame f{kW, kH, 1, {}};
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        f.samples.push_back(
            static_cast<uint16_t>(20000 + DarkAt(x, y) + ((x * 3 + y * 5 + n * 7) % 9) - 4));
    frames.push_back(f);
  }
  return frames;
}

ColourPlanes SensorDark(int width = kW, int height = kH) {
  ColourPlanes dark;
  for (T2dArrays& p : dark) {
    p.Create(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) p[x][y] = DarkAt(x, y);
  }
  return dark;
}

// Largest departure from 1 of the flat as loading leaves it (divided by its mean).
float Unevenness(ColourPlanes flat) {
  EXPECT_TRUE(MakeMasterFlat(flat, nullptr).ok());
  float worst = 0;
  for (const T2dArrays& p : flat)
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) worst = std::max(worst, std::fabs(p[x][y] - 1));
  return worst;
}

TEST(MasterRun, AFlatLosesTheDarkInUseAndComesOutFlat) {
  StackBench bench(FlatSeries(6), true);
  const ColourPlanes dark = SensorDark();
  ColourPlanes withDark, without;
  ASSERT_TRUE(
      MakeMasterFrame(bench.session, bench.ui, CalibrationRole::Flat, std::nullopt, &dark, withDark)
          .ok());
  ASSERT_TRUE(MakeMasterFrame(bench.session, bench.ui, CalibrationRole::Flat, std::nullopt, nullptr,
                              without)
                  .ok());
  // The master keeps the flats' scale, less the dark: the light alone.
  EXPECT_NEAR(withDark[1][3][2], 20000, 4);
  EXPECT_NEAR(without[1][3][2], 20000 + DarkAt(3, 2), 4);
  EXPECT_LT(Unevenness(withDark), 3e-4f);
  EXPECT_GT(Unevenness(without), 0.5f) << "the hot pixels stay in a flat made without the dark";
}

// The memory reader, telling whether it was asked to take a dark off the mosaic.
class RawDarkWatch : public testing::SampleMemoryReader {
 public:
  RawDarkWatch(std::vector<samples::SampleFrame> frames, int& asked)
      : SampleMemoryReader(std::move(frames), true), asked_(asked) {}
  Status Read(int n, const ReadOptions& options, FrameBuffers& out, FrameResult& result) override {
    asked_ += options.rawDark != nullptr;
    return SampleMemoryReader::Read(n, options, out, result);
  }

 private:
  int& asked_;
};

TEST(MasterRun, ADarkIsNeverMadeLessADark) {
  for (const bool raw : {false, true}) {
    StackBench bench(FlatSeries(3), true);
    int asked = 0;
    bench.session.Source.Reader = std::make_shared<RawDarkWatch>(FlatSeries(3), asked);
    bench.session.Calibration.dark = SensorDark();
    bench.session.Calibration.Rawdark_Checked = raw;
    ColourPlanes master;
    ASSERT_TRUE(MakeMasterFrame(bench.session, bench.ui, CalibrationRole::Dark, std::nullopt,
                                &bench.session.Calibration.dark, master)
                    .ok());
    EXPECT_NEAR(master[1][3][2], 20000 + DarkAt(3, 2), 4) << raw;
    EXPECT_EQ(asked, 0) << "no frame of a dark series loses the raw dark";
    EXPECT_EQ(bench.session.Calibration.Rawdark_Checked, raw) << "Raw is back as it was";
  }
}

TEST(MasterRun, ADarkOfAnotherSizeIsRefusedBeforeAnyFrameIsRead) {
  StackBench bench(FlatSeries(3), true);
  const ColourPlanes dark = SensorDark(kW, kH + 1);
  ColourPlanes master;
  const Status made =
      MakeMasterFrame(bench.session, bench.ui, CalibrationRole::Flat, std::nullopt, &dark, master);
  EXPECT_EQ(made.reason(), "the flat field's dark frame is not 40x30");
  EXPECT_EQ(bench.ui.Pumps(), 0);
  EXPECT_TRUE(master[1].Empty());
}

}  // namespace
}  // namespace kalvinor
