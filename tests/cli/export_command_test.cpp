// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "output/avi_writer.h"
#include "samples/sequence.h"
#include "support/status_assert.h"
#include "support/temp_dir.h"
#include "support/written_avi.h"

namespace kalvinor {
namespace {

// width and height come from the AVI's video header. Each frame holds width * height bytes.
struct Video {
  int width = 0, height = 0;
  std::vector<std::vector<uint8_t>> frames;  // green samples, bottom row first
};

Video ReadVideo(const std::string& path) {
  Video video;
  AviFileHandle file;
  AviLayout layout;
  // An AVI that cannot be opened yields an empty Video: zero size and no frames.
  if (!OpenWrittenAvi(path, file, layout)) return video;
  video.width = layout.video.width;
  video.height = layout.video.height;
  // AviRowBytes gives the stored length of one row. Byte 1 of each 3-byte pixel is taken as the
  // green sample, and rows are kept in file order.
  const size_t rowBytes = AviRowBytes(video.width);
  std::vector<uint8_t> bytes(rowBytes * video.height);
  for (const AviChunkRef& chunk : layout.frames) {
    EXPECT_TRUE(file.ReadAt(chunk.offset, bytes.data(), bytes.size()));
    std::vector<uint8_t>& green = video.frames.emplace_back();
    for (int y = 0; y < video.height; ++y)
      for (int x = 0; x < video.width; ++x) green.push_back(bytes[rowBytes * y + 3 * x + 1]);
  }
  return video;
}

// The centre of the pixels brighter than `level`.
std::pair<double, double> Centroid(const std::vector<uint8_t>& grey, int width, int level) {
  // Averages the x and y positions of the pixels brighter than level. With no such pixel, both are
  // 0 / 0, which is NaN, and every EXPECT_NEAR on them fails.
  double sx = 0, sy = 0, n = 0;
  for (size_t i = 0; i < grey.size(); ++i)
    if (grey[i] > level) {
      sx += static_cast<double>(i % width);
      sy += static_cast<double>(i / width);
      ++n;
    }
  return {sx / n, sy / n};
}

class ExportCommand : public ::testing::Test {
 protected:
  // Every test gets a fresh 12-frame, 160x120, 16-bit SER in its own TempDir. dir_ is built with
  // the fixture, before SetUp writes into it.
  void SetUp() override {
    spec_.width = 160;
    spec_.height = 120;
    spec_.frames = 12;
    spec_.blurMax = 0.5;
    std::string error;
    ASSERT_TRUE(samples::WriteSampleSequence(spec_, *samples::FindSampleFormat("ser"), 16,
                                             dir_.Path(), error))
        << error;
  }
  // The alignment point (80, 60) is the centre of the frames.
  std::string Source() const { return dir_.File("sequence.ser") + " --x 80 --y 60"; }

  samples::SequenceSpec spec_;
  TempDir dir_;
};

TEST_F(ExportCommand, RegisteredVideoHoldsTheKeptFramesOnTopOfOneAnother) {
  const std::string out = dir_.File("registered.avi");
  std::string output;
  // Keeps 10 of the 12 frames.
  ASSERT_EQ(RunCli("export-avi " + Source() + " --keep 10 --optimize --area max --quiet -o " + out,
                   &output),
            0)
      << output;
  const Video video = ReadVideo(out);
  ASSERT_EQ(video.frames.size(), 10u);
  // Registration crops to the area every frame shares, so both sides shrink.
  EXPECT_LT(video.width, spec_.width);  // the area every frame shares
  EXPECT_LT(video.height, spec_.height);
  // Uses the centroid of pixels above 60 to track the bright feature. Every kept frame's centroid
  // must lie within half a pixel of the first frame's.
  const auto [x0, y0] = Centroid(video.frames[0], video.width, 60);
  for (size_t k = 1; k < video.frames.size(); ++k) {
    const auto [x, y] = Centroid(video.frames[k], video.width, 60);
    EXPECT_NEAR(x, x0, 0.5) << k;
    EXPECT_NEAR(y, y0, 0.5) << k;
  }
}

TEST_F(ExportCommand, IntegratedVideoHasOneFramePerGroupOfTheFrameSize) {
  const struct Case {
    const char* options;
    size_t frames;
  } cases[] = {{"--integrate 3 --mode grouped", 4},  // 10 kept frames: 3, 3, 3 and 1
               {"--integrate 5", 6}};                // a window of 5 at 6 places
  for (const Case& c : cases) {
    // Every case writes to the same file, replacing the previous case's video.
    const std::string out = dir_.File("integrated.avi");
    std::string output;
    ASSERT_EQ(
        RunCli("export-avi " + Source() + " --keep 10 " + c.options + " --progress plain -o " + out,
               &output),
        0)
        << output;
    EXPECT_NE(output.find("export-avi: " + std::to_string(c.frames) + " video frames of 160x120 " +
                          "from 10 frames written to " + out),
              std::string::npos)
        << output;
    // With --progress plain, the last progress line reports every video frame done.
    EXPECT_NE(output.find("video: " + std::to_string(c.frames) + " of " + std::to_string(c.frames)),
              std::string::npos)
        << output;
    const Video video = ReadVideo(out);
    EXPECT_EQ(video.frames.size(), c.frames) << c.options;
    EXPECT_EQ(video.width, 160);
    EXPECT_EQ(video.height, 120);
  }
}

// Every malformed option is refused while the arguments are read, with exit status 2 and a reason
// in the output.
TEST_F(ExportCommand, MalformedOptionsAreRefusedWithAReason) {
  const std::string out = " -o " + dir_.File("x.avi");
  const struct Case {
    std::string args;
    const char* reason;
  } cases[] = {
      {dir_.File("sequence.ser") + out, "--x and --y are required"},
      {Source() + " -o " + dir_.File("x.png"), "-o must end in .avi"},
      {Source(), "-o is required"},
      {Source() + " --mode running" + out, "--mode goes with --integrate"},
      {Source() + " --integrate 5 --area max" + out, "--area is for the registered video"},
      {Source() + " --integrate 2" + out, "--integrate takes 3..50 frames"},
      {Source() + " --mode sliding --integrate 5" + out, "--mode takes running or grouped"},
      {Source() + " --area all" + out, "--area takes feature or max"},
      {Source() + " --keep 0" + out, "--keep must be at least 1"},
      {Source() + " --keep 5 --keep-percent 20" + out, "exclude each other"},
      {Source() + " --sigma 2" + out, "unknown option --sigma"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(RunCli("export-avi " + c.args, &output), 2) << c.args;
    EXPECT_NE(output.find(c.reason), std::string::npos) << c.args << "\n" << output;
  }
}

}  // namespace
}  // namespace kalvinor
