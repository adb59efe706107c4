// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli_test_support.h"
#include "samples/sequence.h"
#include "support/temp_dir.h"

namespace kalvinor {
namespace {

// Every run test uses a 192x160 sequence with noise 4. Only the frame count varies, and all other
// fields keep the defaults of SequenceSpec.
samples::SequenceSpec Spec(int frames) {
  samples::SequenceSpec spec;
  spec.width = 192;
  spec.height = 160;
  spec.frames = frames;
  spec.noise = 4;
  return spec;
}

TEST(RunCommand, WholeChainWithDefaultsWritesBesideTheSource) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(samples::WriteSampleSequence(Spec(12), *samples::FindSampleFormat("ser"), 16,
                                           dir.Path(), error))
      << error;
  std::string output;
  // The feature defaults to the image centre, the output to the source's name with .png.
  ASSERT_EQ(
      RunCli("run " + dir.File("sequence.ser") + " --box 128 --keep 6 --reference 3", &output), 0)
      << output;
  // No -o was given, so the output takes the source's base name with .png, in the source's folder.
  EXPECT_TRUE(std::filesystem::exists(dir.File("sequence.png")));
  EXPECT_NE(output.find("reference: "), std::string::npos) << output;
  // The summary gives the kept count of the total, so --keep 6 of 12 frames reads "6 of 12",
  // followed by the path that was written.
  EXPECT_NE(output.find("run: 6 of 12 frames stacked, written to " + dir.File("sequence.png")),
            std::string::npos)
      << output;
}

TEST(RunCommand, PointsFileDrivesMultiPointStacking) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(samples::WriteSampleSequence(Spec(8), *samples::FindSampleFormat("png16"), 16,
                                           dir.Path(), error))
      << error;
  // Number says 3, but only points 1 and 2 have X, Y and FFT entries, and the run is expected to
  // report 2 alignment points.
  WriteBytes(dir.File("disc.kap"),
             "[Points]\nNumber=3\nX1=80\nY1=80\nFFT1=64\nX2=112\nY2=80\nFFT2=64\n");
  std::string frames;
  // Builds " frame_0000.png" through " frame_0007.png". The fixed "000" before a single digit
  // gives four-digit names only while n stays below 10.
  for (int n = 0; n < 8; ++n) frames += " " + dir.File("frame_000" + std::to_string(n) + ".png");
  std::string output;
  ASSERT_EQ(
      RunCli("run" + frames + " --points " + dir.File("disc.kap") + " -o " + dir.File("out.tif"),
             &output),
      0)
      << output;
  EXPECT_NE(output.find("stacked on 2 alignment points (smooth warp)"), std::string::npos)
      << output;
  EXPECT_TRUE(std::filesystem::exists(dir.File("out.tif")));
}

TEST(RunCommand, FailsWithOneLineReasons) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(samples::WriteSampleSequence(Spec(3), *samples::FindSampleFormat("ser"), 8,
                                           dir.Path(), error))
      << error;
  const std::string ser = " " + dir.File("sequence.ser");
  struct Case {
    std::string args;
    int status;
    std::string reason;
  };
  // Status 2 is for bad command lines and 1 for files that cannot be opened. The file cases only
  // need the missing name to appear in the reason.
  const Case cases[] = {
      {"run", 2, "no source given"},
      {"run" + ser + " --reference 1", 2, "--reference must be at least 2"},
      {"run" + ser + " --x 5", 2, "--x and --y go together"},
      {"run" + ser + " --optimize", 2, "unknown option --optimize"},
      {"run" + ser + " -o x.gif", 2, "-o must end in"},
      {"run" + ser + " --points " + dir.File("none.kap"), 1, "none.kap"},
      {"run " + dir.File("gone.avi"), 1, "gone.avi"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(RunCli(c.args, &output), c.status) << c.args << "\n" << output;
    // When no "kalvinor-cli: run: " line exists, rfind returns npos and min clamps it to
    // output.size(). substr then yields an empty string and the newline check fails, where substr
    // would throw on npos.
    const std::string last =
        output.substr(std::min(output.rfind("kalvinor-cli: run: "), output.size()));
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1) << c.args << "\n" << output;
    EXPECT_NE(last.find(c.reason), std::string::npos) << c.args << "\n" << output;
  }
}

}  // namespace
}  // namespace kalvinor
